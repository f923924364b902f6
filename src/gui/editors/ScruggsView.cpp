/*
 * Turns pointer positions over the roll staff into a hovered step and string row, and turns a left
 * click on a hovered cell into a finger bit reported through onToggleCell. Right clicks go to
 * onMenu instead. Every hit test rebuilds the Geometry from the current size and step count, so
 * clicks land where paint drew the cells. The chord that decides a row's finger comes from
 * chordSource when set, else from defaultChord.
 */
#include "gui/editors/ScruggsView.h"

#include "processor/Block.h"

#include <algorithm>
#include <cmath>

velmora::Chord ScruggsView::defaultChord()
{
    velmora::Chord c;
    // Index 0 is the low E string; it is drawn on the bottom row, because row r shows string 5 -
    // r.
    c.frets = {0, 3, 2, 0, 1, 0};
    return c;
}

ScruggsView::ScruggsView()
{
    // Each steps entry is a finger mask and fingers holds the letter painted above that step; len
    // 8 makes stepCount report eight steps.
    roll.steps = {4, 8, 16, 1, 8, 16, 2, 16};
    roll.fingers = {'T', 'I', 'M', 'T', 'I', 'M', 'T', 'M'};
    roll.len = 8;
}

ScruggsView::Geometry ScruggsView::computeGeometry() const
{
    Geometry geometry;
    geometry.steps = stepCount();
    // Example: 300 by 100 pixels gives right 293, stepWidth (293 - 3 - 23) / 8 = 33.375, bottom 91
    // and rowGap (91 - 14 - 22) / 5 = 11. Under 14 pixels wide, right stays 7 and stepWidth turns
    // negative.
    geometry.right = (float)std::max (getWidth() - 14, 0) + 7.0f;
    geometry.bottom = (float)std::max (getHeight() - 10, 0) + 1.0f;
    geometry.stepWidth = (geometry.right - 3.0f - geometry.gridLeft) / (float)geometry.steps;
    geometry.rowGap = std::max ((geometry.bottom - 14.0f - geometry.firstRow) / 5.0f, 5.0f);
    return geometry;
}

velmora::Chord ScruggsView::chord() const
{
    return chordSource ? chordSource() : defaultChord();
}

int ScruggsView::bitForRow (const velmora::Chord& chord, int row)
{
    if (row < 0 || row > 5)
        return 0;
    // Row 0 is the top line, string index 5.
    const int s = 5 - row;
    // A muted string cannot be picked.
    if (chord.frets[(size_t)s] < 0)
        return 0;
    switch (row)
    {
    case 0:
        return velmora::Roll::middle;
    case 1:
        return velmora::Roll::index;
    case 2:
        return velmora::Roll::thumbMiddle;
    default:
    {
        // The bass rows: which thumb role a row is depends on the chord's lowest sounding string.
        velmora::Block block;
        block.chord = chord;
        // The Block is only a probe for stringForFinger under this chord.
        return s == block.stringForFinger (velmora::Roll::thumbLowest) ? velmora::Roll::thumbLowest
                                                                        : velmora::Roll::thumbSecond;
    }
    }
}

void ScruggsView::updateHover (juce::Point<float> position)
{
    const auto g = computeGeometry();
    int step = -1, row = -1;
    // A view too narrow for a grid has no cells.
    if (g.stepWidth > 0.0f)
    {
        // Steps use floor, because a step fills its whole column.
        const float s = std::floor ((position.x - g.gridLeft) / g.stepWidth);
        if (s >= 0.0f && s < (float)g.steps)
            step = (int)s;
    }
    // Rows round to the nearest line and count only within half a gap of it. With rowGap 11, y 35
    // rounds to row 1 (line at 33, 2 pixels off).
    const float r = std::round ((position.y - g.firstRow) / g.rowGap);
    if (r >= 0.0f && r <= 5.0f && std::abs (position.y - g.rowY ((int)r)) <= g.rowGap / 2.0f)
        row = (int)r;
    // Repaints only when the cell changes, not on every move.
    if (step != hoverStep || row != hoverRow)
    {
        hoverStep = step;
        hoverRow = row;
        repaint();
    }
    setMouseCursor (step >= 0 && row >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void ScruggsView::mouseMove (const juce::MouseEvent& e)
{
    updateHover (e.position);
}

void ScruggsView::mouseExit (const juce::MouseEvent&)
{
    // Clears both indices, so paint drops the column highlight as well.
    if (hoverStep >= 0 || hoverRow >= 0)
    {
        hoverStep = hoverRow = -1;
        repaint();
    }
}

void ScruggsView::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
    {
        if (onMenu)
            onMenu (e);
        return;
    }
    // Refreshes the hover first, so a click counts even without a preceding mouseMove.
    updateHover (e.position);
    if (hoverStep < 0 || hoverRow < 0 || !onToggleCell)
        return;
    // A bit of 0 (muted string) sends nothing.
    if (const int bit = bitForRow (chord(), hoverRow); bit != 0)
        onToggleCell (hoverStep, bit);
}
