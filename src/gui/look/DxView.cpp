/*
 * Lays out and paints the FM operator graph from one algorithm row, and turns clicks into operator
 * selection. Entries 0..5 of a row are masks of the operators that modulate that operator, entry 6
 * is the carrier mask and entry 7 the feedback operator counted from 1. paint runs depths and
 * columns through boxes and stores the result in operatorBoxes. mouseDown hit-tests against those
 * stored boxes, so selection follows the last painted layout.
 */
#include "gui/look/DxView.h"

#include "gui/look/Drawing.h"
#include "gui/look/Fonts.h"
#include "gui/look/Palette.h"

#include <algorithm>

using velmora::scheme::Palette;

namespace
{
bool dxModulates (const velmora::FmAlgorithms::Row& row, int modulator, int target)
{
    // Bit modulator of row[target] set means modulator feeds target.
    return (row[(size_t) target] >> modulator & 1) != 0;
}
} // namespace

std::array<int, DxView::kOperators> DxView::depths (const velmora::FmAlgorithms::Row& row)
{
    std::array<int, kOperators> depth{};
    // Relaxes every link once per pass, so six passes let a chain through all six operators
    // settle. If op 2 feeds op 1, which feeds carrier op 0, the depths are 0, 1 and 2.
    for (int pass = 0; pass < kOperators; ++pass)
        for (int i = 0; i < kOperators; ++i)
            for (int j = 0; j < kOperators; ++j)
                if (dxModulates (row, i, j))
                    depth[(size_t) i] = std::max (depth[(size_t) i], depth[(size_t) j] + 1);
    return depth;
}

std::array<int, DxView::kOperators> DxView::columns (const velmora::FmAlgorithms::Row& row, int& columnCount)
{
    std::array<int, kOperators> column;
    column.fill (-1);
    int next = 0;
    // A std::function rather than auto so the lambda can call itself. An operator gets the next
    // column on its first visit, then its modulators follow depth first in index order.
    const std::function<void (int)> place = [&] (int op)
    {
        if (column[(size_t) op] >= 0)
            return;
        column[(size_t) op] = next++;
        for (int m = 0; m < kOperators; ++m)
            if (dxModulates (row, m, op))
                place (m);
    };
    // Carriers are placed first in index order, then any operator not reached through them.
    for (int op = 0; op < kOperators; ++op)
        if ((row[6] >> op & 1) != 0)
            place (op);
    for (int op = 0; op < kOperators; ++op)
        place (op);

    for (int op = 0; op < kOperators; ++op)
    {
        int targets = 0, target = -1;
        for (int t = 0; t < kOperators; ++t)
            if (dxModulates (row, op, t))
                ++targets, target = t;
        // When op feeds only target and row[target] has a single bit, that bit is op itself, so
        // the two stack in one column. For example, op 1 feeding carrier op 0 alone first gets
        // column 1, then moves to column 0.
        if (targets == 1 && juce::countNumberOfBits ((juce::uint32) row[(size_t) target]) == 1)
            column[(size_t) op] = column[(size_t) target];
    }
    // Never less than 1, so boxes never divides by zero.
    columnCount = std::max (*std::max_element (column.begin(), column.end()) + 1, 1);
    return column;
}

DxView::Boxes DxView::boxes (const velmora::FmAlgorithms::Row& row, float width, float height)
{
    const auto depth = depths (row);
    int columnCount = 1;
    const auto column = columns (row, columnCount);
    const int maxDepth = std::max (*std::max_element (depth.begin(), depth.end()), 0);
    // Keeps 6 px margins on the left and right; with one column and width 168 the box x is 0.5 *
    // 156 + 6 - 13 = 71, a 26 px box centred at 84.
    const float cellW = (width - 12.0f) / (float) columnCount;
    const float rowH = (height - 14.0f) / (float) (maxDepth + 1);
    Boxes result;
    for (size_t i = 0; i < (size_t) kOperators; ++i)
    {
        const float x = ((float) column[i] + 0.5f) * cellW + 6.0f - 13.0f;
        // Rows count upwards from a baseline 8 px above the bottom, and the final 8 centres the 16
        // px box. Height 100 with maxDepth 2 gives rowH 86/3 and a depth 0 box at y about 69.7.
        const float y = (height - 8.0f) - ((float) depth[i] + 0.5f) * rowH - 8.0f;
        result[i] = {x, y, 26.0f, 16.0f};
    }
    return result;
}

juce::String DxView::titleOf (int algorithm)
{
    // Clamped first, then shown counting from 1: algorithm -3 gives "ALG 1".
    return "ALG " + juce::String (std::clamp (algorithm, 0, velmora::FmAlgorithms::kCount - 1) + 1);
}

void DxView::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    quorin::drawScreen (g, getLocalBounds().toFloat());

    const auto row = velmora::FmAlgorithms::row (algorithm);
    // Recomputed on every paint and kept for mouseDown's hit test.
    operatorBoxes = boxes (row, w, h);

    g.setColour (Palette::textDim.withAlpha ((juce::uint8) 0xcc));
    for (int x = 0; x < kOperators; ++x)
        for (int j = 0; j < kOperators; ++j)
            if (dxModulates (row, x, j))
            {
                const auto& from = operatorBoxes[(size_t) x];
                const auto& to = operatorBoxes[(size_t) j];
                // From the bottom centre of the modulator to the top centre of its target.
                g.drawLine ({from.getCentreX(), from.getBottom(), to.getCentreX(), to.getY()}, 1.2f);
            }

    g.setFont (quorin::sansFont (11.0f, juce::Font::bold));
    // A row value of 0 gives -1, which matches no operator, so no ring is drawn.
    const int feedback = row[7] - 1;
    for (int i = 0; i < kOperators; ++i)
    {
        const auto& box = operatorBoxes[(size_t) i];
        const bool selected = i == selectedOperator;
        const bool carrier = (row[6] >> i & 1) != 0;
        // Selection wins over the carrier colour.
        g.setColour (selected ? Palette::lime : carrier ? Palette::purple : Palette::controlRaised);
        g.fillRect (box);
        g.setColour (selected ? Palette::window : Palette::text);
        g.drawText (juce::String (i + 1), box.toNearestInt(), juce::Justification::centred, false);
        if (i == feedback)
        {
            g.setColour (Palette::amber);
            g.drawRect (box.expanded (2.5f), 1.0f);
        }
    }

    g.setColour (Palette::textDim);
    g.setFont (quorin::sansFont (10.5f, juce::Font::bold));
    g.drawText (titleOf (algorithm), juce::Rectangle<int> (5, 2, std::max (getWidth() - 10, 0), std::max (getHeight() - 4, 0)),
                juce::Justification::topLeft, false);
}

void DxView::paintOverChildren (juce::Graphics& g)
{
    // Inset 1 px so the lines stay inside the screen's bevel edge.
    quorin::drawScanlines (g, {1.0f, 1.0f, std::max ((float) getWidth() - 2.0f, 0.0f), std::max ((float) getHeight() - 2.0f, 0.0f)});
}

void DxView::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;
    for (int i = 0; i < kOperators; ++i)
        if (operatorBoxes[(size_t) i].expanded (4.0f).contains (e.position))
        {
            selectedOperator = i;
            // Repaints before the callback runs.
            repaint();
            if (onOperatorClick)
                onOperatorClick (i);
            return;
        }
}
