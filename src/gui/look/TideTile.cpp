/*
 * Draws the tide source: a one-cycle preview from the TideGenerator, shaped by the shape, slope
 * and smoothing proportions and tiled one to six times by the rate. paint refreshes the preview
 * before drawing. A new render happens only when a proportion differs from the values cached at
 * the last render.
 */
#include "engine/modules/TideGenerator.h"
#include "gui/look/Palette.h"
#include "gui/look/SourceTiles.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kTideCurvePoints = 161;
} // namespace

TideTile::TideTile (juce::AudioProcessorValueTreeState& state, const char* rateId, const char* syncId, const char* shapeId,
                    const char* slopeId, const char* smoothId, const char* const* divisionTexts, int count)
    : SourceTile (state, rateId, syncId, divisionTexts, count),
      shapeLink (state, shapeId, *this),
      slopeLink (state, slopeId, *this),
      smoothLink (state, smoothId, *this),
      generator (std::make_unique<velmora::TideGenerator>())
{
}

TideTile::~TideTile() = default;

void TideTile::updatePreview()
{
    const float shape = shapeLink.getProportion(), slope = slopeLink.getProportion(), smooth = smoothLink.getProportion();
    // The caches start at -1, so the first call renders for any proportion in 0..1.
    if (shape == previewShape && slope == previewSlope && smooth == previewSmooth)
        return;
    previewShape = shape;
    previewSlope = slope;
    previewSmooth = smooth;
    generator->renderPreview ({0.5f, shape, slope, smooth}, preview.data(), kPreviewPoints);
    ++previewRenders;
}

float TideTile::curveValue (const std::array<float, kPreviewPoints>& values, float rate, float d)
{
    // Rate 0 gives one cycle and rate 1 gives six. Rate 0.2 gives 2 cycles, so d 0.7 has phase 0.4
    // and reads sample 51.
    const float cycles = rate * 5.0f + 1.0f;
    const float phase = d * cycles - std::floor (d * cycles);
    const float value = values[(size_t) std::clamp ((int) (phase * (float) kPreviewPoints), 0, kPreviewPoints - 1)];
    // A non-finite preview sample draws at the zero line.
    return std::isfinite (value) ? value : 0.0f;
}

void TideTile::paint (juce::Graphics& g)
{
    updatePreview();
    const Geometry geometry (getWidth(), getHeight());
    const float rate = rateProportion();
    const auto curve = curvePath (geometry, kTideCurvePoints, [this, rate] (float d) { return curveValue (preview, rate, d); });
    paintScreen (g, curve, velmora::scheme::sourceColour (4), "TIDE");
    paintRoundedSyncBadge (g, "drag: rate", 80);
}
