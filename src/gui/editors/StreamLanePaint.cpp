/*
 * Paints the lane from the stored layout. Cards are clipped between the left margin and the add
 * strip, along with group brackets, hover delete boxes, the dragged card and the playhead. The add
 * box, drop marker and scroll arrows go on top. paint lays out first, so the drawing matches what
 * the mouse handlers hit-test, and the playing block is found from the playhead beat and the block
 * lengths.
 */
#include "gui/editors/StreamLane.h"

#include "gui/look/Drawing.h"
#include "gui/look/Fonts.h"
#include "gui/look/Palette.h"

#include <algorithm>
#include <cmath>

using velmora::scheme::Palette;

int StreamLane::playingBlockIndex() const
{
    // Finds the block whose half-open beat span [start, start + length) holds the playhead.
    // Zero-length blocks never match, and a playhead past the end gives -1.
    if (! playing || stream == nullptr || layout.count == 0 || ! std::isfinite (playheadBeat))
        return -1;
    double start = 0.0;
    for (int i = 0; i < layout.count; ++i)
    {
        const double length = stream->blocks[(size_t)i].beats;
        if (playheadBeat >= start && playheadBeat < start + length)
            return i;
        start += length;
    }
    return -1;
}

void StreamLane::paint (juce::Graphics& g)
{
    g.fillAll (Palette::window);
    if (stream == nullptr)
        return;
    layoutBlocks();
    const int width = getWidth(), height = getHeight();
    {
        // Cards never run under the add box or the arrows.
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (layout.left, 0, width - layout.rightReserve - layout.left - kAddStrip, height);
        drawLaneContents (g, playingBlockIndex());
    }
    drawAddBox (g);

    if (dropGap >= 0)
    {
        // Drawn over the add-box strip's edge: the gap after the last card lies right at the
        // strip, where the cards' clip would hide the marker.
        const int n = layout.count;
        // Before card dropGap the marker sits 5 pixels left of it; after the last card it sits 3
        // pixels right of it; in an empty lane it sits just left of the add box.
        const int x = dropGap < n ? layout.cards[(size_t)dropGap].getX() - 5
                      : n == 0    ? layout.addBox.getX() - 5
                                  : layout.cards[(size_t)n - 1].getRight() + 3;
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (layout.left - 5, 0, layout.addBox.getX() - layout.left + 5, height);
        g.setColour (Palette::lime);
        g.fillRect (x, 4, 3, height - 8);
    }

    const bool canScrollLeft = scrollOffset > 0;
    // Same limit as maxScroll.
    const bool canScrollRight = scrollOffset < std::max (layout.contentWidth + layout.reserve - width, 0);
    drawScrollArrow (g, layout.leftArrow, true, canScrollLeft, arrowHover < 0);
    drawScrollArrow (g, layout.rightArrow, false, canScrollRight, arrowHover > 0);
}

void StreamLane::drawLaneContents (juce::Graphics& g, int playingBlock)
{
    const int height = getHeight();
    // Brackets are hidden while a card is being moved.
    if (moveSource < 0)
        drawGroupBrackets (g);

    const auto clip = g.getClipBounds();
    for (int i = 0; i < layout.count; ++i)
    {
        const auto card = layout.cards[(size_t)i];
        // The moved card leaves its slot empty and is drawn at the pointer further down; cards
        // outside the clip are skipped.
        if (i == moveSource || ! card.intersects (clip))
            continue;
        const bool inMulti = std::find (multiSelection.begin(), multiSelection.end(), i) != multiSelection.end();
        drawBlock (g, card, stream->blocks[(size_t)i], i == primarySelection || inMulti, i == playingBlock, lefty);

        // With a multi-selection, a small square marks which card is primary.
        if (i == primarySelection && ! multiSelection.empty())
        {
            g.setColour (Palette::lime);
            g.fillRect (card.getX() + 2, card.getY() + 2, 7, 7);
        }
        if (i == hoverIndex && moveSource < 0)
        {
            const auto box = xBoxOf (card);
            g.setColour (hoverOnXBox ? Palette::amber : Palette::controlRaised);
            g.fillRect (box);
            g.setColour (hoverOnXBox ? Palette::window : Palette::text);
            g.setFont (quorin::sansFont (12.0f, juce::Font::bold));
            g.drawText ("x", box, juce::Justification::centred, false);
        }
    }

    if (moveSource >= 0 && moveSource < layout.count)
    {
        const auto card = layout.cards[(size_t)moveSource];
        // The moved card goes on top, at the pointer less the grab offset, raised 2 pixels and at
        // 85 % opacity.
        g.beginTransparencyLayer (0.85f);
        drawBlock (g, {dragX - moveGrabOffset, card.getY() - 2, card.getWidth(), card.getHeight()},
                   stream->blocks[(size_t)moveSource], true, false, lefty);
        g.endTransparencyLayer();
    }

    if (playing && std::isfinite (playheadBeat))
    {
        g.setColour (Palette::lime);
        g.fillRect (juce::Rectangle<float> (xForBeat (playheadBeat) - 1.0f, 2.0f, 2.0f, (float)height - 4.0f));
    }
}

void StreamLane::drawGroupBrackets (juce::Graphics& g)
{
    const int height = getHeight();
    int bracket = 0;
    // Walks runs of adjacent blocks that share one nonzero group. A run of one gets no bracket,
    // and alternating colours keep neighbouring groups apart.
    for (int first = 0; first < layout.count;)
    {
        const int group = stream->blocks[(size_t)first].group;
        int last = first;
        while (group != 0 && last + 1 < layout.count && stream->blocks[(size_t)last + 1].group == group)
            ++last;
        if (last > first)
        {
            const auto a = layout.cards[(size_t)first], b = layout.cards[(size_t)last];
            // Drawn 3 pixels under the last card but kept inside the component's height.
            const int x1 = a.getX() + 3, x2 = b.getRight() - 3, y = std::min (height - 3, b.getBottom() + 3);
            g.setColour ((bracket++ % 2 == 0 ? Palette::lime : Palette::purpleLight).withAlpha ((juce::uint8)140));
            g.fillRect (x1, y, x2 - x1, 2);
            g.fillRect (x1, y - 4, 2, 6);
            g.fillRect (x2 - 2, y - 4, 2, 6);
        }
        first = last + 1;
    }
}

void StreamLane::drawAddBox (juce::Graphics& g)
{
    const auto box = layout.addBox;
    g.setColour (Palette::window);
    // Blanks a strip 4 pixels wider on each side, so nothing shows around the box.
    g.fillRect (box.getX() - 4, 0, box.getWidth() + 8, getHeight());

    juce::Path outline, dashed;
    // Inset by half a pixel so the 1-pixel dashes, 4 on and 3 off, fall on whole pixels.
    outline.addRectangle (box.toFloat().reduced (0.5f));
    const float dashes[] = {4.0f, 3.0f};
    juce::PathStrokeType (1.0f).createDashedStroke (dashed, outline, dashes, 2);
    g.setColour (Palette::outline);
    g.fillPath (dashed);

    g.setColour (Palette::textDim);
    g.setFont (quorin::sansFont (22.0f, juce::Font::bold));
    g.drawText ("+", box, juce::Justification::centred, false);
}

void StreamLane::drawScrollArrow (juce::Graphics& g, juce::Rectangle<int> r, bool left, bool enabled, bool hovered)
{
    // Empty rectangles draw nothing.
    if (r.getWidth() < 1 || r.getHeight() < 1)
        return;
    const auto area = r.toFloat();
    g.setColour (enabled && hovered ? Palette::controlRaised : Palette::control);
    g.fillRoundedRectangle (area, 4.0f);
    quorin::drawBevel (g, area, true, enabled ? 1.0f : 0.5f);

    const float cx = area.getCentreX(), cy = area.getCentreY();
    // The chevron points left for the left arrow and right otherwise.
    const float tip = left ? -2.7f : 2.7f;
    juce::Path chevron;
    chevron.startNewSubPath (cx - tip, cy - 7.0f);
    chevron.lineTo (cx + tip, cy);
    chevron.lineTo (cx - tip, cy + 7.0f);
    g.setColour (! enabled ? Palette::textDim.withAlpha ((juce::uint8)89) : hovered ? Palette::lime : Palette::text);
    g.strokePath (chevron, juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
