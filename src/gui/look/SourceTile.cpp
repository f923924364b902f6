/*
 * Implements the shared behaviour of the modulation source tiles: a division box bound to the sync
 * parameter, a drawn screen, a horizontally dragged rate and a SYNC badge. Sync changes reach the
 * tile through a GestureAttachment callback, which keeps lastDivision and the box selection
 * current and repaints. The box and the badge write back through that same attachment as complete
 * gestures. Rate drags run through rateLink between beginRateDrag and endRateDrag, measured from
 * the proportion at the press. paintScreen records syncBadge, and presses are tested against that
 * rectangle.
 */
#include "gui/look/Drawing.h"
#include "gui/look/Fonts.h"
#include "gui/look/Palette.h"
#include "gui/look/SourceTiles.h"

#include <algorithm>
#include <cmath>

using velmora::scheme::Palette;

namespace
{
// Slowest division first; "Free" (0) is never offered.
constexpr int kDivisionBoxOrder[] = {10, 9, 8, 1, 2, 3, 6, 4, 7, 5};

// Maps the normalised 0..1 value back into the parameter's own range, so a choice parameter yields
// its choice index, e.g. 3.0 for the fourth choice.
float plainValueOf (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getValue());
}

// A null array yields an empty list, and a null entry becomes an empty String, so positions stay
// aligned with choice indexes.
juce::StringArray copyTexts (const char* const* texts, int count)
{
    juce::StringArray copied;
    for (int i = 0; texts != nullptr && i < count; ++i)
        copied.add (texts[i] != nullptr ? juce::String (texts[i]) : juce::String());
    return copied;
}
} // namespace

void fillSyncDivisionBox (juce::ComboBox& box, juce::RangedAudioParameter& syncParameter, velmora::GestureAttachment& syncAttachment,
                          const juce::StringArray& texts, int& lastDivision)
{
    // Cleared without notification, so a refill never fires an onChange already installed by an
    // earlier call.
    box.clear (juce::dontSendNotification);
    for (int index : kDivisionBoxOrder)
        if (index < texts.size() && texts[index].isNotEmpty())
            box.addItem (texts[index], index);

    const float current = plainValueOf (syncParameter);
    // Only a finite positive choice replaces lastDivision. While Free (0) the box keeps showing
    // the last division, e.g. the default 3, which the SYNC badge can return to.
    if (std::isfinite (current) && juce::roundToInt (current) > 0)
        lastDivision = juce::roundToInt (current);
    box.setSelectedId (lastDivision, juce::dontSendNotification);

    // Captures the box and the attachment by reference, so the callback must not outlive either.
    box.onChange = [&box, &syncAttachment]
    {
        // Id 0 means nothing is selected. Every item id is a choice index of at least 1, so any
        // pick writes that division and turns sync on.
        if (box.getSelectedId() >= 1)
            syncAttachment.setValueAsCompleteGesture ((float) box.getSelectedId());
    };
    box.setTooltip ("The division this source locks to when SYNC is on. Picking one turns SYNC on; the SYNC badge toggles "
                    "it against Free, where dragging the screen sets the rate");
}

// c is the screen height below kScreenTop (0 on tiles under 25 px), iw and ih are the inner size
// inside 6 px margins with ih losing 16 px more, and mid is the curve's zero line. For example, a
// tile 200 by 124 gives c 100, iw 188, ih 72 and mid 66, and yAt(1) lies about 30 px above mid.
SourceTile::Geometry::Geometry (int width, int height)
    : w ((float) width),
      h ((float) height),
      c (height < 25 ? 0.0f : (float) (height - kScreenTop)),
      iw (std::max (w - 12.0f, 0.0f)),
      ih (std::max (std::max (c - 12.0f, 0.0f) - 16.0f, 0.0f)),
      mid (ih * 0.5f + 30.0f)
{
}

// syncId must name a parameter of state, because syncParameter binds to it by reference.
SourceTile::SourceTile (juce::AudioProcessorValueTreeState& state, const char* rateId, const char* syncId,
                        const char* const* texts, int count)
    : rateLink (state, rateId, *this),
      syncParameter (*state.getParameter (syncId)),
      divisionTexts (copyTexts (texts, count))
{
    // Runs on sync changes: a finite positive value becomes lastDivision and the box selection
    // without notification, so the box does not echo it back. Free only repaints.
    syncAttachment = std::make_unique<velmora::GestureAttachment> (
        syncParameter,
        [this] (float value)
        {
            if (std::isfinite (value) && juce::roundToInt (value) > 0)
            {
                lastDivision = juce::roundToInt (value);
                divisionBox.setSelectedId (lastDivision, juce::dontSendNotification);
            }
            repaint();
        },
        state.undoManager);
    addAndMakeVisible (divisionBox);
    // Filled only after syncAttachment exists, since the box's onChange captures it.
    fillSyncDivisionBox (divisionBox, syncParameter, *syncAttachment, divisionTexts, lastDivision);
}

SourceTile::~SourceTile()
{
    // Members are destroyed in reverse declaration order, so syncAttachment goes before
    // divisionBox; clearing onChange here leaves the box with no callback into it.
    divisionBox.onChange = nullptr;
}

void SourceTile::resized()
{
    // The box takes the top strip, at most 20 px tall, above the screen that starts at kScreenTop.
    divisionBox.setBounds (0, 0, getWidth(), std::min (getHeight(), 20));
}

int SourceTile::syncChoice() const
{
    const float value = plainValueOf (syncParameter);
    return std::isfinite (value) ? juce::roundToInt (value) : 0;
}

float SourceTile::rateProportion() const
{
    const float p = rateLink.getProportion();
    // A non-finite proportion reads as 0, and any other is clamped to 0..1.
    return std::isfinite (p) ? std::clamp (p, 0.0f, 1.0f) : 0.0f;
}

juce::String SourceTile::valueText()
{
    const int choice = syncChoice();
    // The isEmpty test guards the clamp, whose upper bound would be -1 on an empty list.
    if (choice == 0 || divisionTexts.isEmpty())
        return rateLink.slider.getTextFromValue (rateLink.slider.getValue());
    return divisionTexts[std::clamp (choice, 0, divisionTexts.size() - 1)];
}

juce::Path SourceTile::curvePath (const Geometry& geometry, int points, const std::function<float (float d)>& valueAt)
{
    juce::Path curve;
    // With points of 0 or less the path stays empty.
    for (int i = 0; i < points; ++i)
    {
        // d runs evenly from 0 to 1 inclusive, e.g. i/160 for 161 points. The max keeps a single
        // point from dividing by zero.
        const float d = (float) i / (float) std::max (points - 1, 1);
        const juce::Point<float> p (geometry.xAt (d), geometry.yAt (valueAt (d)));
        if (i == 0)
            curve.startNewSubPath (p);
        else
            curve.lineTo (p);
    }
    return curve;
}

void SourceTile::paintScreen (juce::Graphics& g, const juce::Path& curve, juce::Colour stroke, const juce::String& title)
{
    const Geometry geometry (getWidth(), getHeight());
    // Same top and height as the Geometry uses for the curve.
    quorin::drawScreen (g, {0.0f, (float) kScreenTop, geometry.w, geometry.c});

    g.setColour (Palette::textDim.withAlpha ((juce::uint8) 0x40));
    g.fillRect (6.0f, geometry.mid - 0.5f, geometry.iw, 1.0f);
    g.setColour (stroke);
    g.strokePath (curve, juce::PathStrokeType (1.5f));

    // Title and value share one box, justified to opposite top corners.
    const juce::Rectangle<int> text (5, 26, std::max (getWidth() - 10, 0), std::max (juce::roundToInt (geometry.c) - 4, 0));
    g.setColour (Palette::textDim);
    g.setFont (quorin::sansFont (10.5f, juce::Font::bold));
    g.drawText (title, text, juce::Justification::topLeft, false);
    g.setColour (Palette::screenText);
    g.setFont (quorin::monoFont (11.0f, juce::Font::bold));
    g.drawText (valueText(), text, juce::Justification::topRight, false);

    // A 52 by 13 px rectangle, 5 px from the right and 4 px from the bottom. Before the first
    // paint it is empty, so no press hits it.
    syncBadge = {getWidth() - 57, getHeight() - 17, 52, 13};
}

void SourceTile::paintRoundedSyncBadge (juce::Graphics& g, const char* hint, int hintWidth)
{
    // Purple while synced, the control colour while Free.
    g.setColour (syncChoice() != 0 ? Palette::purple.withAlpha ((juce::uint8) 0xcc) : Palette::control);
    g.fillRoundedRectangle (syncBadge.toFloat(), 3.0f);
    g.setColour (Palette::text);
    g.setFont (quorin::sansFont (9.5f, juce::Font::bold));
    g.drawText ("SYNC", syncBadge, juce::Justification::centred, false);

    g.setColour (Palette::textDim.withAlpha ((juce::uint8) 0xb2));
    g.setFont (quorin::sansFont (9.5f, juce::Font::plain));
    g.drawText (hint, juce::Rectangle<int> (5, getHeight() - 17, hintWidth, 13), juce::Justification::centredLeft, false);
}

void SourceTile::paintOverChildren (juce::Graphics& g)
{
    // Drawn after the children, starting just below the division box strip.
    quorin::drawScanlines (g, {1.0f, 25.0f, std::max ((float) getWidth() - 2.0f, 0.0f), std::max ((float) getHeight() - 26.0f, 0.0f)});
}

bool SourceTile::handleBadgeOrMenuPress (const juce::MouseEvent& e)
{
    // A right press is consumed even with no menu handler set, so it never starts a drag.
    if (e.mods.isRightButtonDown())
    {
        if (onParameterMenu)
            onParameterMenu (rateLink.paramId);
        return true;
    }
    if (syncBadge.contains (e.getPosition()))
    {
        toggleSync();
        return true;
    }
    return false;
}

void SourceTile::toggleSync()
{
    // Synced goes to 0 (Free); Free returns to lastDivision, e.g. 3 by default. The attachment
    // callback then updates the box.
    syncAttachment->setValueAsCompleteGesture (syncChoice() != 0 ? 0.0f : (float) lastDivision);
}

void SourceTile::beginRateDrag()
{
    dragging = true;
    // The drag is relative: setRateProportion receives this start plus the pointer offset.
    dragStart = rateProportion();
    rateLink.beginGesture();
}

void SourceTile::setRateProportion (float p)
{
    // Ignored outside a drag opened by beginRateDrag.
    if (dragging && std::isfinite (p))
        rateLink.setProportion (std::clamp (p, 0.0f, 1.0f));
}

void SourceTile::endRateDrag()
{
    dragging = false;
    rateLink.endGesture();
}

void SourceTile::mouseDown (const juce::MouseEvent& e)
{
    if (handleBadgeOrMenuPress (e))
        return;
    pressX = e.x;
    beginRateDrag();
}

void SourceTile::mouseDrag (const juce::MouseEvent& e)
{
    // Drags that began on the badge or with the right button leave the rate alone, matching the
    // presses mouseDown handled.
    if (e.mods.isRightButtonDown() || syncBadge.contains (e.getMouseDownPosition()))
        return;
    // The full width spans 0..1, with at least 40 px of travel. On a 200 px tile, dragging 50 px
    // right from 0.3 gives 0.55.
    const float span = getWidth() <= 40 ? 40.0f : (float) getWidth();
    setRateProportion (dragStart + (float) (e.x - pressX) / span);
}

void SourceTile::mouseUp (const juce::MouseEvent&)
{
    endRateDrag();
}
