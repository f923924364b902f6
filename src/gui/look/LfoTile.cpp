/*
 * Draws an LFO tile: a preview curve of the chosen shape at the current rate, a sync badge and a
 * shape badge, and turns mouse input into parameter changes. The shape parameter has its own
 * gesture attachment, which repaints the tile on every change, while rate and sync go through
 * SourceTile. paint records the shape badge's bounds, and mouseDown hit-tests against them, so
 * clicks depend on an earlier paint.
 */
#include "gui/look/Fonts.h"
#include "gui/look/MotionLcd.h"
#include "gui/look/Palette.h"
#include "gui/look/SourceTiles.h"

#include <algorithm>
#include <cmath>

using velmora::scheme::Palette;

namespace
{
constexpr int kLfoShapes = 5;
constexpr int kLfoCurvePoints = 121;
// Horizontal drag distance that moves the rate proportion by a full 1.0. A 100 px drag adds 0.5,
// or 0.05 with Shift held.
constexpr float kLfoDragSpanPx = 200.0f;
} // namespace

LfoTile::LfoTile (juce::AudioProcessorValueTreeState& state, const char* rateId, const char* shapeId, const char* syncId,
                  const char* const* divisionTexts, int count)
    : SourceTile (state, rateId, syncId, divisionTexts, count),
      shapeParameter (*state.getParameter (shapeId))
{
    shapeAttachment = std::make_unique<velmora::GestureAttachment> (shapeParameter, [this] (float) { repaint(); }, state.undoManager);
}

float LfoTile::curveValue (int shape, float rate, float d)
{
    // A rate proportion of 0 gives 1 cycle, 1 gives 6 cycles and 0.5 gives 3.5 cycles as d runs
    // from 0 to 1.
    const float cycles = rate * 5.0f + 1.0f;
    return velmora::lcd::lfoShapeValue (shape, (double) (d * cycles));
}

const char* LfoTile::shapeName (int shape)
{
    static const char* const names[kLfoShapes] = {"SINE", "TRI", "SAW", "SQUARE", "S&H"};
    return names[std::clamp (shape, 0, kLfoShapes - 1)];
}

int LfoTile::shapeChoice() const
{
    const float value = shapeParameter.convertFrom0to1 (shapeParameter.getValue());
    // A non-finite value falls back to shape 0, and shapeName clamps any out-of-range choice.
    return std::isfinite (value) ? juce::roundToInt (value) : 0;
}

juce::String LfoTile::syncBadgeText()
{
    return syncChoice() != 0 ? "SYNC " + valueText() : juce::String ("SYNC");
}

void LfoTile::paint (juce::Graphics& g)
{
    const Geometry geometry (getWidth(), getHeight());
    const int shape = shapeChoice();
    const float rate = rateProportion();
    const auto curve = curvePath (geometry, kLfoCurvePoints, [shape, rate] (float d) { return curveValue (shape, rate, d); });
    paintScreen (g, curve, Palette::lime, title);

    const int choice = syncChoice();
    g.setColour (choice != 0 ? Palette::purple : Palette::control);
    g.fillRect (syncBadge);
    g.setColour (Palette::text);
    g.setFont (quorin::sansFont (10.0f, juce::Font::bold));
    g.drawText (syncBadgeText(), syncBadge, juce::Justification::centred, false);

    // Stored here because mouseDown hit-tests clicks against this rectangle.
    shapeBadge = {5, getHeight() - 17, 52, 13};
    g.setColour (Palette::control);
    g.fillRect (shapeBadge);
    g.setColour (Palette::text);
    g.drawText (shapeName (shape), shapeBadge, juce::Justification::centred, false);
}

void LfoTile::mouseDown (const juce::MouseEvent& e)
{
    if (!e.mods.isRightButtonDown() && shapeBadge.contains (e.getPosition()))
    {
        const int shape = shapeChoice();
        // Steps to the next shape and wraps 4 back to 0. The inner modulo plus kLfoShapes keeps a
        // negative choice from giving a negative result: -1 becomes 0.
        shapeAttachment->setValueAsCompleteGesture ((float) (((shape % kLfoShapes) + kLfoShapes + 1) % kLfoShapes));
        return;
    }
    if (handleBadgeOrMenuPress (e))
        return;
    beginRateDrag();
}

void LfoTile::mouseDrag (const juce::MouseEvent& e)
{
    const float fine = e.mods.isShiftDown() ? 0.1f : 1.0f;
    setRateProportion (dragStart + (float) e.getDistanceFromDragStartX() / kLfoDragSpanPx * fine);
}

void LfoTile::mouseUp (const juce::MouseEvent&)
{
    endRateDrag();
}
