/*
 * Tests StreamLane's layout maths, hit tests, beat-to-x mapping and scrolling. The static
 * computeLayout takes a lane width and height, a stream and a requested scroll. It returns card
 * rectangles, block widths, the add box, arrow rectangles and scroll limits, which the tests check
 * to the pixel. The widget tests call setStream and then layoutBlocks before they query blockAt,
 * insertIndexAt or xForBeat.
 */
#include "gui/editors/StreamLane.h"

#include "StreamLaneTestSupport.h"
#include "ViewTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace streamLaneLayoutTest
{
namespace
{
using velmora::test::evenStream;
using velmora::test::mouseAt;

velmora::Stream streamOf (std::initializer_list<float> beats)
{
    velmora::Stream stream;
    for (float b : beats)
    {
        velmora::Block block;
        block.beats = b;
        // Passing stream.count as the index adds each block at the end.
        stream.insertBlock (stream.count, block);
    }
    return stream;
}

juce::MouseWheelDetails wheel (float dx, float dy)
{
    // Value-initialising the struct leaves every field the test does not set at zero.
    juce::MouseWheelDetails details{};
    details.deltaX = dx;
    details.deltaY = dy;
    return details;
}
} // namespace

TEST (StreamLaneLayout, FourBlocksShareTheRowUpToTheAddBox)
{
    const auto stream = evenStream (4);
    // Four equal cards 228 wide sit 8 px apart. The content width, 936, runs from the first card's
    // left edge to the last card's right edge, 8 + 936 = 944, and the add box starts 8 px after
    // that.
    const auto layout = StreamLane::computeLayout (1000, 100, stream, 0);
    EXPECT_FALSE (layout.scrollMode);
    const int expectedX[] = {8, 244, 480, 716};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (layout.cards[(size_t)i], juce::Rectangle<int> (expectedX[i], 8, 228, 84)) << i;
    EXPECT_EQ (layout.addBox, juce::Rectangle<int> (952, 29, 40, 42));
    EXPECT_TRUE (layout.leftArrow.isEmpty());
    EXPECT_TRUE (layout.rightArrow.isEmpty());
    EXPECT_EQ (layout.contentWidth, 936);
}

TEST (StreamLaneLayout, LongerBlocksGetWiderCards)
{
    const auto layout = StreamLane::computeLayout (1000, 100, streamOf ({1.0f, 4.0f, 16.0f, 0.5f}), 0);
    // Together the widths come to 912, which is the 936 content width less three 8 px gaps; longer
    // blocks take a bigger share of it.
    const int expected[] = {167, 256, 344, 145};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (layout.cards[(size_t)i].getWidth(), expected[i]) << i;
    EXPECT_FLOAT_EQ (StreamLane::laneWidthShare (0.5f), 0.0f);
    EXPECT_FLOAT_EQ (StreamLane::laneWidthShare (16.0f), 3.0f);
    EXPECT_FLOAT_EQ (StreamLane::laneWidthShare (100.0f), 3.0f);
    EXPECT_FLOAT_EQ (StreamLane::laneWidthShare (1.0f), 1.0f / 3.0f);
    EXPECT_FLOAT_EQ (StreamLane::laneWidthShare (std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

TEST (StreamLaneLayout, NineBlocksScroll)
{
    const auto stream = evenStream (9);
    // The requested 100000 is held to maxScroll. The content is 9 × 195 plus eight 8 px gaps,
    // which makes 1819.
    const auto layout = StreamLane::computeLayout (1390, 100, stream, 100000);
    EXPECT_TRUE (layout.scrollMode);
    EXPECT_EQ (layout.left, 32);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (layout.blockWidth[(size_t)i], 195) << i;
    EXPECT_EQ (layout.leftArrow, juce::Rectangle<int> (8, 18, 18, 64));
    EXPECT_EQ (layout.rightArrow, juce::Rectangle<int> (1364, 18, 18, 64));
    EXPECT_EQ (layout.maxScroll, 541);
    EXPECT_EQ (layout.scroll, 541);
    EXPECT_EQ (layout.cards[0].getX(), 32 - 541);
    EXPECT_EQ (StreamLane::computeLayout (1390, 100, stream, -5).scroll, 0);
    // A short lane keeps its arrows inside the cards' height.
    EXPECT_EQ (StreamLane::computeLayout (1390, 60, stream, 0).leftArrow, juce::Rectangle<int> (8, 8, 18, 44));
}

TEST (StreamLaneLayout, EmptyStreamHasNoCardsAndNoDivisionByZero)
{
    const velmora::Stream empty;
    // The requested scroll of 30 falls to 0 for an empty stream, and the add box keeps its place.
    const auto layout = StreamLane::computeLayout (1000, 100, empty, 30);
    EXPECT_EQ (layout.count, 0);
    EXPECT_EQ (layout.contentWidth, 0);
    EXPECT_EQ (layout.scroll, 0);
    EXPECT_EQ (layout.addBox, juce::Rectangle<int> (952, 29, 40, 42));

    // Zero-share blocks divide the free width evenly.
    const auto even = StreamLane::computeLayout (1000, 100, evenStream (2, 0.5f), 0);
    // Two blocks with a zero share split 936 less one 8 px gap, giving 464 each.
    EXPECT_EQ (even.blockWidth[0], 464);
    EXPECT_EQ (even.blockWidth[1], 464);
}

TEST (StreamLaneLayout, HitTestsAndBeatPositions)
{
    auto stream = evenStream (4);
    StreamLane lane;
    lane.setSize (1000, 100);
    EXPECT_EQ (lane.blockAt ({20, 50}), -1); // no stream yet
    EXPECT_EQ (lane.insertIndexAt (20, -1), 0);
    lane.setStream (&stream);
    lane.layoutBlocks();

    EXPECT_EQ (lane.blockAt ({8, 50}), 0);
    EXPECT_EQ (lane.blockAt ({240, 50}), -1); // the gap between cards
    EXPECT_EQ (lane.blockAt ({250, 50}), 1);
    EXPECT_EQ (lane.blockAt ({943, 50}), 3);
    EXPECT_EQ (lane.blockAt ({944, 50}), -1); // the add-box strip
    EXPECT_EQ (lane.blockAt ({7, 50}), -1);
    EXPECT_EQ (lane.blockAt ({100, 4}), -1);

    // The boundary is the middle of card 0: it spans x 8 to 236, so 121 inserts before it and 122
    // after it.
    EXPECT_EQ (lane.insertIndexAt (0, -1), 0);
    EXPECT_EQ (lane.insertIndexAt (121, -1), 0);
    EXPECT_EQ (lane.insertIndexAt (122, -1), 1);
    // When card 0 is the one skipped, x 121 already counts as past it.
    EXPECT_EQ (lane.insertIndexAt (121, 0), 1); // the skipped card is no gap
    EXPECT_EQ (lane.insertIndexAt (900, -1), 4);
    EXPECT_EQ (lane.insertIndexAt (950, -1), 4);

    // Each block here spans 4 beats: beat 2 is halfway across card 0 and beat 5 is a quarter of
    // the way into card 1.
    EXPECT_FLOAT_EQ (lane.xForBeat (0.0), 8.0f);
    EXPECT_FLOAT_EQ (lane.xForBeat (2.0), 8.0f + 114.0f);
    EXPECT_FLOAT_EQ (lane.xForBeat (5.0), 244.0f + 57.0f);
    // A beat past the end is held to the content's right edge, 944.
    EXPECT_FLOAT_EQ (lane.xForBeat (99.0), 944.0f);

    velmora::Stream empty;
    lane.setStream (&empty);
    lane.layoutBlocks();
    // With an empty stream every beat maps to the left margin.
    EXPECT_FLOAT_EQ (lane.xForBeat (3.0), 8.0f);
    EXPECT_EQ (lane.insertIndexAt (300, -1), 0);
}

TEST (StreamLaneLayout, WheelAndArrowsScrollWithinBothEnds)
{
    auto stream = evenStream (9);
    StreamLane lane;
    lane.setSize (1390, 100);
    lane.setStream (&stream);
    lane.layoutBlocks();

    // One notch of vertical wheel scrolls 160 px right. The horizontal 0.5 then takes 80 off, and
    // ±10 notches are held to 541 and 0.
    lane.mouseWheelMove (mouseAt (lane, {500, 50}), wheel (0.0f, -1.0f));
    EXPECT_EQ (lane.scrollOffset, 160);
    lane.mouseWheelMove (mouseAt (lane, {500, 50}), wheel (0.5f, -3.0f)); // horizontal wins
    EXPECT_EQ (lane.scrollOffset, 80);
    lane.mouseWheelMove (mouseAt (lane, {500, 50}), wheel (0.0f, -10.0f));
    EXPECT_EQ (lane.scrollOffset, 541);
    lane.mouseWheelMove (mouseAt (lane, {500, 50}), wheel (0.0f, 10.0f));
    EXPECT_EQ (lane.scrollOffset, 0);

    lane.mouseDown (mouseAt (lane, {1370, 50})); // right arrow: one mean card step
    // The right arrow scrolls by one mean card step, the content plus one gap divided by the card
    // count, (1819 + 8) / 9 = 203.
    EXPECT_EQ (lane.scrollOffset, (1819 + 8) / 9);
    lane.mouseDown (mouseAt (lane, {12, 50}));
    EXPECT_EQ (lane.scrollOffset, 0);

    // Selecting a card out of view brings it in: its right edge meets the reserve.
    lane.setSelectedIndex (8);
    EXPECT_EQ (lane.scrollOffset, 541);
    lane.setSelectedIndex (1);
    // Selecting card 1 moves the scroll back to 203.
    EXPECT_EQ (lane.scrollOffset, 203);
}

TEST (StreamLaneLayout, ContiguousRuns)
{
    // An empty list is not a run. The indices must rise by exactly one and in order, so {3, 2}
    // fails.
    EXPECT_FALSE (isContiguousRun ({}));
    EXPECT_TRUE (isContiguousRun ({3}));
    EXPECT_TRUE (isContiguousRun ({2, 3, 4}));
    EXPECT_FALSE (isContiguousRun ({2, 4}));
    EXPECT_FALSE (isContiguousRun ({3, 2}));
}
} // namespace streamLaneLayoutTest
