/*
 * Drives StreamLane with synthetic mouse and drop events from mouseAt and checks, through a
 * LaneRecorder, which callbacks each gesture reports. The fixture lays four even blocks across a
 * 1000 by 100 lane. click sends a press and a release at one point. drag sends a press, one
 * mouseDrag per path point and a release at the last point, each carrying the press position as
 * its down position. Selection state is read straight from multiSelection and primarySelection,
 * and drops go through itemDropped with a SourceDetails description.
 */
#include "gui/editors/StreamLane.h"

#include "StreamLaneTestSupport.h"
#include "ViewTestSupport.h"

#include <gtest/gtest.h>

namespace streamLaneMouseTest
{
namespace
{
using velmora::test::mouseAt;
using Calls = std::vector<std::string>;

const auto left = juce::ModifierKeys::leftButtonModifier;
// Every modifier set keeps the left-button flag, so each event stands for a left-button press.
const auto shift = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);

// Four 4-beat cards at x 8, 244, 480, 716, each 228 wide; centres 122, 358, 594, 830.
struct LaneFixture : ::testing::Test
{
    LaneFixture()
    {
        lane.setSize (1000, 100);
        lane.setStream (&stream);
    }

    void click (float x, juce::ModifierKeys mods = left, float y = 50.0f)
    {
        lane.mouseDown (mouseAt (lane, {x, y}, mods));
        // The release repeats the press point as its down position, so the lane sees no movement.
        lane.mouseUp (mouseAt (lane, {x, y}, mods, juce::Point<float> (x, y)));
    }

    void drag (float fromX, std::initializer_list<float> path, juce::ModifierKeys mods = left)
    {
        const juce::Point<float> down (fromX, 50.0f);
        lane.mouseDown (mouseAt (lane, down, mods));
        float x = fromX;
        for (float step : path)
            lane.mouseDrag (mouseAt (lane, {x = step, 50.0f}, mods, down));
        lane.mouseUp (mouseAt (lane, {x, 50.0f}, mods, down));
    }

    velmora::Stream stream = velmora::test::evenStream (4);
    StreamLane lane;
    velmora::test::LaneRecorder recorder{lane};
};
} // namespace

TEST_F (LaneFixture, PlainClickOnTheSelectedBlockChangesNothing)
{
    click (358);
    EXPECT_EQ (recorder.take(), Calls{"select 1"});
    velmora::test::RepaintCounter repaints (lane);
    // A second plain click on the primary block with no multi-selection reports nothing and
    // requests no repaint.
    click (358);
    EXPECT_TRUE (recorder.take().empty());
    EXPECT_EQ (repaints.count(), 0);

    // With a multi-selection the same click empties it.
    lane.multiSelection = {2};
    click (358);
    EXPECT_EQ (recorder.take(), Calls{"selectionChanged"});
    EXPECT_TRUE (lane.multiSelection.empty());
    EXPECT_EQ (lane.primarySelection, 1);
    EXPECT_GT (repaints.count(), 0);
}

TEST_F (LaneFixture, ShiftAndCtrlBuildTheMultiSelection)
{
    click (594, shift); // no primary selection yet: a plain click
    EXPECT_EQ (recorder.take(), Calls{"select 2"});
    // Shift with block 2 as primary puts the range from block 0 up to it into multiSelection,
    // leaving the primary out.
    click (122, shift);
    EXPECT_EQ (lane.multiSelection, (std::vector<int>{0, 1}));
    EXPECT_EQ (lane.primarySelection, 2);
    EXPECT_EQ (recorder.take(), Calls{"selectionChanged"});

    click (830, ctrl);
    EXPECT_EQ (lane.multiSelection, (std::vector<int>{0, 1, 3}));
    click (122, ctrl);
    EXPECT_EQ (lane.multiSelection, (std::vector<int>{1, 3}));
    click (594, ctrl); // the primary selection stays, but the change is still reported
    EXPECT_EQ (lane.multiSelection, (std::vector<int>{1, 3}));
    EXPECT_EQ (lane.primarySelection, 2);
    EXPECT_EQ (recorder.take(), (Calls{"selectionChanged", "selectionChanged", "selectionChanged"}));
    // For a selected block the targets are the primary plus the multi-selection in ascending
    // order; for block 0, which is unselected, only the block itself.
    EXPECT_EQ (lane.targetIndicesFor (3), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ (lane.targetIndicesFor (0), (std::vector<int>{0}));

    lane.primarySelection = -1;
    lane.multiSelection.clear();
    click (358, ctrl); // Ctrl with nothing selected selects
    EXPECT_EQ (recorder.take(), (Calls{"select 1", "selectionChanged"}));
}

TEST_F (LaneFixture, EmptySpaceAddBoxAndXBox)
{
    click (358);
    click (240); // the gap between two cards
    // 970 lies past the last card, which ends at 944, so it asks for a new block in gap 4.
    click (970);
    click (225, left, 19.0f); // block 0's x box
    EXPECT_EQ (recorder.take(), (Calls{"select 1", "select -1", "insertNew 4", "delete 0"}));
}

TEST_F (LaneFixture, MoveDragStartsAfterSixPixels)
{
    click (358);
    recorder.take();
    // The first step is exactly 6 pixels from the press and the second 4, so no drag begins, and
    // the block was already selected.
    drag (358, {364, 362}); // at most 6 pixels: still a click
    EXPECT_TRUE (recorder.take().empty());

    drag (358, {365, 400}); // ends on gap 2, right behind the source itself
    EXPECT_TRUE (recorder.take().empty());
    // Dragging block 1 left of card 0 ends in gap 0 and reports move 1 0.
    drag (358, {300, 50});
    EXPECT_EQ (recorder.take(), Calls{"move 1 0"});
    // Pressing unselected block 0 selects it first; dropping past the last card reports index 3,
    // the last of the four.
    drag (122, {700, 980});
    EXPECT_EQ (recorder.take(), (Calls{"select 0", "move 0 3"}));
}

TEST_F (LaneFixture, CtrlDragCarriesContiguousRunsOnly)
{
    click (358);
    click (594, shift);
    click (830, ctrl); // blocks 1..3
    recorder.take();
    // The run starts at card 1's left edge, 244, so a press at 600, 40 grabs at 600 - 244 = 356
    // across and 40 - 8 = 32 down; three 228-wide cards plus two 8-pixel gaps make 700, and the
    // image is drawn at twice that size.
    lane.mouseDown (mouseAt (lane, {600, 40}, ctrl));
    auto run = lane.makeCopyDrag (2);
    EXPECT_EQ (run.description, "copyblocks:1,2,3");
    EXPECT_EQ (run.grab, juce::Point<int> (120 + 236, 32));
    EXPECT_EQ (run.image.getWidth(), 2 * (3 * 228 + 16));
    EXPECT_EQ (run.image.getHeight(), 2 * 84);

    // Ctrl on block 2 removes it from multiSelection, leaving 1 and 3 apart, so a copy from block
    // 3 carries it alone.
    click (594, ctrl); // 1 and 3: not touching
    lane.mouseDown (mouseAt (lane, {840, 50}, ctrl));
    EXPECT_EQ (lane.makeCopyDrag (3).description, "copyblocks:3");
    // Without a drag container the drag cannot start; the press just ends, as no Ctrl click.
    lane.mouseDrag (mouseAt (lane, {900, 50}, ctrl, juce::Point<float> (840, 50)));
    lane.mouseUp (mouseAt (lane, {900, 50}, ctrl, juce::Point<float> (840, 50)));
    EXPECT_EQ (recorder.take(), Calls{"selectionChanged"});
    EXPECT_EQ (lane.multiSelection, (std::vector<int>{3}));
}

TEST_F (LaneFixture, DropsReportTheGapAndTheIndices)
{
    // layoutBlocks is called after the stream is replaced, so the card positions follow the
    // five-block stream.
    stream = velmora::test::evenStream (5);
    lane.layoutBlocks();
    auto drop = [&] (const juce::String& description, int x)
    { lane.itemDropped (StreamLane::SourceDetails (description, nullptr, {x, 50})); };

    // Only the exact newblock text and descriptions with the copyblocks: prefix are accepted; a
    // void var is rejected.
    EXPECT_TRUE (lane.isInterestedInDragSource (StreamLane::SourceDetails ("newblock", nullptr, {})));
    EXPECT_TRUE (lane.isInterestedInDragSource (StreamLane::SourceDetails ("copyblocks:1", nullptr, {})));
    EXPECT_FALSE (lane.isInterestedInDragSource (StreamLane::SourceDetails ("newblocks", nullptr, {})));
    EXPECT_FALSE (lane.isInterestedInDragSource (StreamLane::SourceDetails (juce::var(), nullptr, {})));

    drop ("newblock", 10);
    // At x 980, past the fifth card, the copy goes into gap 5; the out-of-range 7 and the empty
    // field are dropped from the list.
    drop ("copyblocks:7,,2", 980);
    drop ("copyblocks:9,-1", 10);
    drop ("copyblocks:4294967298", 10); // would wrap onto block 2 in a 32-bit reader
    // Order and repeats survive parsing, so 3,1,3 is reported as given.
    drop ("copyblocks:3,1,3", 10);
    EXPECT_EQ (recorder.take(), (Calls{"insertNew 0", "copy 2 @5", "copy 3,1,3 @0"}));

    // The marker follows the drag and is cleared by a drop that reports nothing.
    const auto plain = velmora::test::paintToImage (lane);
    lane.itemDragMove (StreamLane::SourceDetails ("newblock", nullptr, {10, 50}));
    EXPECT_NE (velmora::test::paintToImage (lane).getPixelAt (4, 50), plain.getPixelAt (4, 50)); // 5 pixels left of card 0
    drop ("copyblocks:9,-1", 10);
    EXPECT_EQ (velmora::test::paintToImage (lane).getPixelAt (4, 50), plain.getPixelAt (4, 50));
    EXPECT_TRUE (recorder.take().empty());

    // With an empty stream a drop still inserts into gap 0; with no stream it reports nothing.
    velmora::Stream empty;
    lane.setStream (&empty);
    drop ("newblock", 500);
    lane.setStream (nullptr);
    drop ("newblock", 500);
    EXPECT_EQ (recorder.take(), Calls{"insertNew 0"});
}

TEST (StreamLaneMouse, WithoutAStreamNothingIsReported)
{
    StreamLane lane;
    lane.setSize (1000, 100);
    velmora::test::LaneRecorder recorder (lane);
    // A press, drag and release with no stream set, then a press past where the cards would be:
    // none of them reports.
    lane.mouseDown (mouseAt (lane, {100, 50}));
    lane.mouseDrag (mouseAt (lane, {300, 50}, left, juce::Point<float> (100, 50)));
    lane.mouseUp (mouseAt (lane, {300, 50}));
    lane.mouseDown (mouseAt (lane, {970, 50}));
    EXPECT_TRUE (recorder.calls.empty());
}
} // namespace streamLaneMouseTest
