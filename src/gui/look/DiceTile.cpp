/*
 * Draws the dice source's preview curve from twelve fixed random values. The values are scaled by
 * spread, offset by bias and eased by smoothing, all read from three linked parameters each time
 * the tile paints.
 */
#include "gui/look/Palette.h"
#include "gui/look/SourceTiles.h"

#include <algorithm>
#include <cmath>

namespace
{
// One fixed roll, so the picture shows what spread, bias and smoothing do rather than chance.
constexpr float kDiceRoll[12] = {0.937450f, 0.808793f,  0.328003f, -0.155236f, 0.412305f,  -0.683876f,
                                 -0.042088f, 0.202648f, -0.637241f, -0.403210f, 0.045031f, -0.800325f};

float finiteProportion (float p)
{
    // NaN or infinity from a parameter counts as 0.
    return std::isfinite (p) ? p : 0.0f;
}
} // namespace

DiceTile::DiceTile (juce::AudioProcessorValueTreeState& state, const char* rateId, const char* syncId, const char* spreadId,
                    const char* biasId, const char* smoothId, const char* const* divisionTexts, int count)
    : SourceTile (state, rateId, syncId, divisionTexts, count),
      spreadLink (state, spreadId, *this),
      biasLink (state, biasId, *this),
      smoothLink (state, smoothId, *this)
{
}

std::array<float, DiceTile::kCurvePoints> DiceTile::curve (float spread, float bias, float smooth)
{
    spread = finiteProportion (spread);
    bias = finiteProportion (bias);
    smooth = finiteProportion (smooth);
    // Below 0.01 there is no easing and each point jumps to its target. Otherwise the step falls
    // as smoothing rises: smooth 0.5 gives 0.05 / 0.5 = 0.1, and anything up to 0.05 still gives a
    // full step of 1.
    const float step = smooth < 0.01f ? 1.0f : std::min (0.05f / std::max (smooth, 0.02f), 1.0f);
    std::array<float, kCurvePoints> values{};
    float y = 0.0f;
    for (int i = 0; i < kCurvePoints; ++i)
    {
        const float d = (float) i / (float) (kCurvePoints - 1);
        // Splits the width into twelve equal steps; the min keeps d = 1 on the last roll instead
        // of reading past it.
        const int k = std::min ((int) (d * 12.0f), 11);
        // Bias 0.5 centres the curve, bias 0 shifts it down by 1 and bias 1 up by 1; with spread 1
        // and bias 0.5 the first step targets 0.93745.
        const float target = std::clamp (spread * kDiceRoll[k] + (2.0f * bias - 1.0f), -1.0f, 1.0f);
        // One-pole easing that starts from 0, so a smoothed curve begins at the centre line and
        // lags behind each new roll.
        y += (target - y) * step;
        values[(size_t) i] = y;
    }
    return values;
}

void DiceTile::paint (juce::Graphics& g)
{
    const Geometry geometry (getWidth(), getHeight());
    const auto values = curve (spreadLink.getProportion(), biasLink.getProportion(), smoothLink.getProportion());
    const auto path = curvePath (geometry, kCurvePoints, [&values] (float d)
                                 { return values[(size_t) std::clamp (juce::roundToInt (d * (float) (kCurvePoints - 1)), 0, kCurvePoints - 1)]; });
    paintScreen (g, path, velmora::scheme::sourceColour (5), "DICE");
    paintRoundedSyncBadge (g, "a new roll every step", 120);
}
