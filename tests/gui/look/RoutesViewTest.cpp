/*
 * Checks RoutesView's amount texts, its column layout, and which route a mouse click opens or
 * removes, on views 420 pixels wide. Clicks records the ids passed to onOpen and onRemove, so a
 * test can compare them with what the layout says is drawn under the pointer. The tests rely on
 * these layout numbers: columns start at x 10 and are 100 wide, and lines start at y 28 and are 24
 * high. Routes fill a column top to bottom before moving to the next, and at most four columns are
 * drawn. The 34 added to every height is 28 pixels above the first line and 6 below the last.
 */
#include "gui/look/Palette.h"
#include "gui/look/RoutesView.h"

#include "gui/editors/ViewTestSupport.h"

#include <gtest/gtest.h>

namespace routesViewTest
{
namespace
{
using velmora::test::mouseAt;

// A view whose list holds four lines in four columns of 100 pixels.
constexpr int kWidth = 420, kHeight = 34 + 4 * 24;

// Builds count routes with ids "p0", "p1" and so on. Sources cycle 0 to 8 and depths are 0.1 * (i
// % 10) - 0.5, so route 0 gets -0.5 and route 7 gets 0.2.
std::vector<RoutesView::Row> routes (int count)
{
    std::vector<RoutesView::Row> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back ({"p" + juce::String (i), "Param " + juce::String (i), i % 9, 0.1f * (float) (i % 10) - 0.5f});
    return rows;
}

struct Clicks
{
    std::vector<juce::String> opened, removed;
    // The lambdas capture this, so the Clicks object must outlive every click sent to the view;
    // the index passed to onRemove is ignored.
    void attach (RoutesView& view)
    {
        view.onOpen = [this] (const juce::String& id) { opened.push_back (id); };
        view.onRemove = [this] (const juce::String& id, int) { removed.push_back (id); };
    }
};
} // namespace

TEST (RoutesView, AmountTextsShowSourceAndRoundedPercent)
{
    const struct
    {
        int source;
        float depth;
        const char* text;
    } cases[] = {
        {0, 0.35f, "LFO 1  +35 %"}, {4, -0.2f, "TIDE  -20 %"}, {8, 0.004f, "VELO  +0 %"}, {5, -1.0f, "DICE  -100 %"},
        {12, 0.5f, "VELO  +50 %"},  {-3, 0.5f, "LFO 1  +50 %"}, {1, std::nanf (""), "LFO 2  0 %"},
    };
    // Sources outside 0..8 read as the nearest end, so 12 shows as VELO and -3 as LFO 1. Depths
    // round to whole percent, so 0.004 becomes +0, and NaN prints "0 %" with no sign.
    for (const auto& c : cases)
        EXPECT_EQ (RoutesView::amountText (c.source, c.depth), c.text) << c.source << " " << c.depth;
}

TEST (RoutesView, TwentyRoutesInFourLinesPlaceAndTakeClicksForSixteen)
{
    const RoutesView::Layout layout (kWidth, kHeight);
    EXPECT_EQ (layout.rowsPerColumn(), 4);
    EXPECT_EQ (layout.columnWidth(), 100);
    // Route 15 is the last line of the fourth column: x 10 + 3 * 100, y 28 + 3 * 24.
    EXPECT_EQ (layout.origin (15), juce::Point<int> (310, 28 + 3 * 24));
    // Route 16 would open a fifth column, so it has no origin.
    EXPECT_FALSE (layout.origin (16).has_value());

    RoutesView view;
    view.setSize (kWidth, kHeight);
    view.rows = routes (20);
    Clicks clicks;
    clicks.attach (view);
    for (int column = 0; column < 5; ++column)
        for (int line = 0; line < 5; ++line)
            view.mouseDown (mouseAt (view, {(float) (10 + column * 100 + 30), (float) (28 + line * 24 + 12)}));
    ASSERT_EQ (clicks.opened.size(), 16u);
    // The loops run column outside and line inside, which matches route order, so the i-th open is
    // route i.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (clicks.opened[(size_t) i], "p" + juce::String (i));
    EXPECT_TRUE (clicks.removed.empty());
}

TEST (RoutesView, TheLastTwentySixPixelsOfAColumnRemove)
{
    RoutesView view;
    view.setSize (kWidth, kHeight);
    view.rows = routes (6);
    Clicks clicks;
    clicks.attach (view);
    view.mouseDown (mouseAt (view, {10.0f + 100.0f + 73.0f, 40.0f}));  // column 1, 27 px from its end
    view.mouseDown (mouseAt (view, {10.0f + 100.0f + 74.0f, 40.0f}));  // 26 px from its end, left of the "x"
    view.mouseDown (mouseAt (view, {10.0f + 100.0f + 99.0f, 64.0f}));  // the "x" of the next line
    view.mouseDown (mouseAt (view, {10.0f + 100.0f + 50.0f, 28.0f + 96.0f})); // below the list
    EXPECT_EQ (clicks.opened, std::vector<juce::String>{"p4"});
    EXPECT_EQ (clicks.removed, (std::vector<juce::String>{"p4", "p5"}));
}

// A click reaches the route drawn under it and nothing else. Where the list's height is not a
// whole number of lines, each column ends in a band that holds no line: in the NERD panel the
// view is 196 pixels high, its list 162, so its columns end in 18 pixels of such a band.
TEST (RoutesView, AClickOutsideADrawnLineDoesNothing)
{
    // lines is (height - 34) / 24 rounded down and band is the remainder; for example 34 + 47 = 81
    // gives one line with 23 pixels left over.
    const struct
    {
        int height, lines, band;
    } cases[] = {
        {196, 6, 18}, {162, 5, 8}, {34 + 4 * 24 + 1, 4, 1}, {34 + 4 * 24 + 23, 4, 23}, {34 + 47, 1, 23}, {34 + 2 * 24 + 13, 2, 13},
    };
    for (const auto& c : cases)
    {
        RoutesView view;
        view.setSize (kWidth, c.height);
        const RoutesView::Layout layout (kWidth, c.height);
        ASSERT_EQ (layout.rowsPerColumn(), c.lines) << c.height;
        ASSERT_EQ (c.height - 34 - c.lines * 24, c.band) << c.height;
        // Every line filled, and routes beyond the fourth column that are not drawn.
        view.rows = routes (4 * c.lines + 3);
        Clicks clicks;
        clicks.attach (view);

        int expectedHits = 0;
        for (int y = 0; y < c.height; ++y)
            for (int column = 0; column < 4; ++column)
                for (int inColumn : {30, 90}) // the name, and the remove area
                {
                    const int x = 10 + column * 100 + inColumn;
                    // The route whose drawn line holds the point, if any.
                    juce::String drawn;
                    // The expectation comes from layout.origin, not from the view. A point counts
                    // as drawn only inside the 100 by 24 box of a route that has an origin, and
                    // only above the last 6 pixels of the view.
                    for (int r = 0; r < (int) view.rows.size(); ++r)
                        if (const auto at = layout.origin (r))
                            if (juce::Rectangle<int> (at->x, at->y, 100, 24).contains (x, y) && y < c.height - 6)
                                drawn = view.rows[(size_t) r].parameterId;
                    clicks.opened.clear();
                    clicks.removed.clear();
                    view.mouseDown (mouseAt (view, {(float) x, (float) y}));
                    // A point 30 pixels in must open and one 90 pixels in must remove; in both
                    // cases the other callback must stay silent.
                    const auto& hit = inColumn == 30 ? clicks.opened : clicks.removed;
                    const auto& other = inColumn == 30 ? clicks.removed : clicks.opened;
                    if (drawn.isEmpty())
                        EXPECT_TRUE (hit.empty()) << "height " << c.height << " at " << x << ", " << y << " hit " << hit[0];
                    else
                        EXPECT_EQ (hit, std::vector<juce::String>{drawn}) << "height " << c.height << " at " << x << ", " << y;
                    EXPECT_TRUE (other.empty());
                    expectedHits += drawn.isNotEmpty();
                }
        // Each drawn line contributes 24 pixel rows at each of its two x positions, so the count
        // must be 4 * lines * 2 * 24. This confirms the band and the undrawn routes add nothing to
        // the derived expectation.
        EXPECT_EQ (expectedHits, 4 * c.lines * 2 * 24) << c.height;
        if (c.height == 196)
            velmora::test::savePng ("views", "routes-196.png", velmora::test::paintToImage (view));
    }
}

TEST (RoutesView, NarrowViewsAndOddRowsTakeClicksSafely)
{
    for (int w = 0; w <= 30; ++w)
        for (int h : {0, 20, 34, 35, 60})
        {
            RoutesView view;
            view.setSize (w, h);
            view.rows = routes (3);
            // Row 1 gets a 10000-character name, source 99 and a NaN depth.
            view.rows[1] = {"long", juce::String::repeatedString ("n", 10000), 99, std::nanf ("")};
            Clicks clicks;
            clicks.attach (view);
            // Every pixel is clicked, including the right and bottom edges.
            for (int x = 0; x <= w; ++x)
                for (int y = 0; y <= h; ++y)
                    view.mouseDown (mouseAt (view, {(float) x, (float) y}));
            // Columns of no width hold nothing to click.
            if (w < 24 || h < 35)
                EXPECT_TRUE (clicks.opened.empty() && clicks.removed.empty()) << w << " x " << h;
            else
                EXPECT_FALSE (clicks.removed.empty()) << w << " x " << h;
            // Painting after the clicks also runs the odd row through paint.
            velmora::test::paintDirect (view);
        }
}

TEST (RoutesView, BarTakesTheColourOfTheClampedSource)
{
    // The expected colours are taken under scheme 1; scheme 0 is restored at the end.
    velmora::scheme::applyScheme (1);
    RoutesView view;
    view.setSize (kWidth, kHeight);
    view.rows = {{"a", "A", 3, 0.5f}, {"b", "B", 99, 0.5f}, {"c", "C", -7, 0.5f}};
    // The image starts cleared, so any pixel the view leaves unpainted stays transparent.
    juce::Image image (juce::Image::ARGB, kWidth, kHeight, true);
    {
        juce::Graphics g (image);
        // The Graphics lives in its own block so it has finished with the image before the pixels
        // are read.
        view.paint (g);
    }
    // x 11 is one pixel into column 0, and y is the middle of each line (28, 52 and 76, plus 12).
    // Source 99 must show source 8's colour and -7 source 0's.
    EXPECT_EQ (image.getPixelAt (11, 28 + 12), velmora::scheme::sourceColour (3));
    EXPECT_EQ (image.getPixelAt (11, 52 + 12), velmora::scheme::sourceColour (8));
    EXPECT_EQ (image.getPixelAt (11, 76 + 12), velmora::scheme::sourceColour (0));
    velmora::scheme::applyScheme (0);
}
} // namespace routesViewTest
