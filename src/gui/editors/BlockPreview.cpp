/*
 * Draws the editor's working block as a draggable card and starts a drag-and-drop from it. The
 * left strip holds a grip of six dots, the block card is drawn to its right by
 * StreamLane::drawBlock, and a caption sits near the bottom. Entering or leaving repaints so that
 * the grip dots and the lime outline follow the pointer, and a drag longer than the threshold
 * hands the preview to the enclosing drag container under the description "newblock".
 */
#include "gui/editors/BlockPreview.h"

#include "gui/editors/StreamLane.h"
#include "gui/look/Fonts.h"
#include "gui/look/Palette.h"

#include <algorithm>

using velmora::scheme::Palette;

// paint reads the hover state, so entering and leaving only need a repaint to switch the grip
// colour and the outline.
void BlockPreview::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void BlockPreview::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void BlockPreview::mouseDrag (const juce::MouseEvent& e)
{
    // A press that moves 5 pixels or less is a click and starts no drag.
    if (e.getDistanceFromDragStart() <= kDragThreshold)
        return;
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
    // mouseDrag keeps arriving after the threshold is passed, so a drag that is already running is
    // not started again.
    if (container == nullptr || container->isDragAndDropActive())
        return;
    // No image of its own: the framework shows a snapshot of the preview.
    container->startDragging ("newblock", this, juce::ScaledImage(), false);
}

void BlockPreview::paint (juce::Graphics& g)
{
    const int width = getWidth(), height = getHeight();
    // The grip is 16 pixels wide, or the whole width on a narrower preview.
    const int grip = std::min (width, 16);
    const bool hot = isMouseOverOrDragging();

    g.setColour (Palette::control);
    g.fillRect (0, 0, grip, height);
    g.setColour (hot ? Palette::lime : Palette::textDim);
    // Two columns 5 px apart and three rows 6 px apart, centred on the grip: at height 40 the rows
    // start at y 13, 19 and 25.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 2; ++column)
            g.fillRect ((float)grip / 2.0f - 4.0f + 5.0f * (float)column, (float)height / 2.0f - 7.0f + 6.0f * (float)row, 2.5f, 2.5f);

    if (block != nullptr)
        StreamLane::drawBlock (g, {grip, 0, width - grip, height}, *block, false, false, lefty);
    if (isMouseOver (true))
    {
        g.setColour (Palette::lime.withAlpha ((juce::uint8)204));
        g.drawRect (getLocalBounds(), 1);
    }

    // At height 40, t is 20, the label is 12 high and starts at y 12; at width 216 the text box is
    // 188 - 120 = 68 wide.
    const int t = std::max (height - 20, 0);
    const int labelHeight = std::min (t, 12);
    g.setColour (Palette::lime.withAlpha ((juce::uint8)178));
    g.setFont (quorin::sansFont (9.5f, juce::Font::bold));
    g.drawText ("DRAG TO THE STREAM", grip + 6, 4 + t - labelHeight,
                std::max (std::max (width - grip - 12, 0) - 3 * (width - grip) / 5, 0), labelHeight,
                juce::Justification::centredLeft, true);
}
