/*
 * Lays out, paints and hit-tests the route list. Layout turns the view size into column width,
 * list height and rows per column, and both paint and mouseDown build one from the current size,
 * so a click maps to the row drawn under it. paint draws each row at Layout::origin and stops at
 * the first row that falls past the last column; mouseDown turns a click into a row with hitTest
 * and calls onRemove or onOpen.
 */
#include "gui/look/RoutesView.h"

#include "gui/look/Drawing.h"
#include "gui/look/Fonts.h"
#include "gui/look/Palette.h"
#include "parameters/ModRoute.h"

#include <algorithm>
#include <cmath>

using velmora::scheme::Palette;

// 10 px margins on each side, with 28 px of header and 6 px below the list; perColumn is at least
// 1. An 820 by 130 view gives iw 800, colW 200, listH 96 and 4 rows per column.
RoutesView::Layout::Layout (int w, int h)
    : width (w),
      iw (std::max (w - 20, 0)),
      colW (iw / kColumns),
      listH (std::max (h - 34, 0)),
      perColumn (std::max (listH / kRowHeight, 1))
{
}

std::optional<juce::Point<int>> RoutesView::Layout::origin (int row) const
{
    const int column = row / perColumn;
    if (row < 0 || column >= kColumns)
        return std::nullopt;
    return juce::Point<int> (colW * column + 10, row % perColumn * kRowHeight + kListTop);
}

RoutesView::Layout::Hit RoutesView::Layout::hitTest (int x, int y, int rowCount) const
{
    // right is the inner edge of the right margin, or 10 for views 20 px wide or less, which makes
    // every x miss.
    const int right = width > 20 ? width - 10 : 10;
    if (colW <= 0 || listH <= 0 || x < 10 || x >= right || y < kListTop || y >= listH + kListTop)
        return {};
    const int column = (x - 10) / colW;
    const int offset = (x - 10) % colW;
    if (column >= kColumns)
        return {};
    // The band below a column's last line holds no route; counting on from there would reach the
    // next column's first route, or one never drawn.
    const int line = (y - kListTop) / kRowHeight;
    if (line >= perColumn)
        return {};
    const int row = column * perColumn + line;
    if (row >= rowCount)
        return {};
    // The last 26 px of a column count as the remove area and cover the "x" that paint draws
    // there; with colW 200, an offset of 174 or more removes.
    return {row, offset >= colW - 26};
}

juce::String RoutesView::amountText (int source, float depth)
{
    // A non-finite depth shows as 0 %, and the source is clamped to 0..8 so any int finds a name.
    // Only positive depths get a "+", while negatives carry their own minus: 0.35 gives "+35 %",
    // -0.2 gives "-20 %".
    const int percent = std::isfinite (depth) ? juce::roundToInt (depth * 100.0f) : 0;
    const auto* name = velmora::ModulationSourceNames[(size_t) std::clamp (source, 0, velmora::kModulationSourceCount - 1)];
    return juce::String (name) + "  " + (depth > 0.0f ? "+" : "") + juce::String (percent) + " %";
}

void RoutesView::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const Layout layout (w, h);
    const int colW = layout.colW, iw = layout.iw, listH = layout.listH;
    quorin::drawScreen (g, getLocalBounds().toFloat());

    g.setColour (Palette::textDim);
    g.setFont (quorin::sansFont (12.0f, juce::Font::bold));
    g.drawText ("right-click any control to route it  -  Alt-drag a control to trim  -  click a name to open it  -  x removes",
                juce::Rectangle<int> (10, 4, iw, std::min (std::max (h - 8, 0), 16)), juce::Justification::centredLeft, false);

    g.setColour (Palette::outline.withAlpha ((juce::uint8) 0x99));
    // Separators sit 4 px left of each column's start at colW * k + 10.
    for (int k = 1; k < kColumns; ++k)
        g.fillRect (k * colW + 6, kListTop, 1, listH);

    if (rows.empty())
    {
        g.setColour (Palette::textDim.withAlpha ((juce::uint8) 0x99));
        g.setFont (quorin::sansFont (13.0f, juce::Font::plain));
        g.drawText ("no routes yet", juce::Rectangle<int> (10, kListTop, iw, listH), juce::Justification::centred, false);
        return;
    }

    const auto nameFont = quorin::sansFont (13.0f, juce::Font::bold);
    const auto amountFont = quorin::monoFont (12.0f, juce::Font::bold);
    // Inside a column the name takes three fifths less 8 px and the amount the rest less 32 px;
    // with colW 200 the name is 112 px wide and the amount starts at 124 with 48 px.
    const int nameW = std::max (3 * colW / 5 - 8, 0);
    const int amountX = 3 * colW / 5 + 4;
    const int amountW = std::max (colW - 3 * colW / 5 - 32, 0);
    // The "x" mark is 16 px wide and shrinks in columns narrower than 26 px.
    const int markW = colW < 26 ? std::max (colW - 10, 0) : 16;
    for (size_t r = 0; r < rows.size(); ++r)
    {
        const auto at = layout.origin ((int) r);
        // Rows past the fourth column have no origin, so they and every later row go undrawn.
        if (!at.has_value())
            break;
        const auto& row = rows[r];
        const int x0 = at->x, y0 = at->y;
        const auto colour = velmora::scheme::sourceColour (row.source);

        g.setColour (colour);
        g.fillRect (x0, y0 + 5, 3, 14);

        g.setColour (Palette::text);
        g.setFont (nameFont);
        g.drawText (row.displayName, x0 + 10, y0, nameW, kRowHeight, juce::Justification::centredLeft, true);

        g.setColour (colour);
        g.setFont (amountFont);
        g.drawText (amountText (row.source, row.depth), x0 + amountX, y0, amountW, kRowHeight, juce::Justification::centredLeft, false);

        g.setColour (Palette::textDim);
        g.setFont (nameFont);
        g.drawText ("x", x0 + colW - 10 - markW, y0, markW, kRowHeight, juce::Justification::centred, false);
    }
}

void RoutesView::mouseDown (const juce::MouseEvent& e)
{
    const auto hit = Layout (getWidth(), getHeight()).hitTest (e.x, e.y, (int) rows.size());
    if (hit.row < 0)
        return;
    // Copies, since a callback may rebuild the rows.
    const auto id = rows[(size_t) hit.row].parameterId;
    const int source = rows[(size_t) hit.row].source;
    if (hit.remove)
    {
        if (onRemove)
            onRemove (id, source);
    }
    else if (onOpen)
        onOpen (id);
}
