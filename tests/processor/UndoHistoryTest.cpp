/*
 * Tests UndoHistory by driving a fake document through the three ways edits arrive: a stream
 * publish, which the fake forwards to streamPublished; modsEdited after the routes tree changes;
 * and gestureBegan/gestureEnded around a parameter move. Each helper first sets the fixture's
 * clock, which the history reads through its lambda, so merge windows and step times follow the
 * numbers the test passes. The fixture links the document to the history before reset, because
 * publish dereferences that link. Tests then read undoSteps and redoSteps, call undo and redo, and
 * check the document's values, stream count, routes and restore counters.
 */
#include "processor/UndoHistory.h"

#include <gtest/gtest.h>

#include <thread>

namespace velmora
{
namespace undoHistoryTest
{
namespace
{
// A document of a few parameters, a stream and a routes tree, on a clock the test moves.
struct FakeDocument : UndoHistory::Document
{
    // Six parameters, all starting at 0.5, which is the before value most tests expect; index 5 is
    // the excluded one.
    std::vector<float> values = std::vector<float> (6, 0.5f);
    // Index that isUndoExcluded reports; this is one reason the batch test sees only 5 of the 6
    // parameters recorded.
    int excluded = 5;
    Stream stream;
    juce::ValueTree mods{"MODS"};
    // Set by the fixture constructor; publish dereferences it, so it must be set before any
    // publish.
    UndoHistory* history = nullptr;
    // Counts every publish, including those that restoreStream makes during undo and redo.
    int publishes = 0;
    // Counts restoreMods calls, so a test can tell whether an undo touched the routes.
    int modsRestores = 0;

    int parameterCount() const override { return (int)values.size(); }
    float parameterValue (int index) const override { return values[(size_t)index]; }
    void setParameterValue (int index, float value) override { values[(size_t)index] = value; }
    bool isUndoExcluded (int index) const override { return index == excluded; }
    const Stream& workingStream() const override { return stream; }
    // Restoring publishes just as a real edit would, so the history hears its own restores through
    // streamPublished; the tests show that such a publish never becomes a new step.
    void restoreStream (const Stream& s) override
    {
        stream = s;
        publish();
    }
    // Hands out and takes in deep copies, so a snapshot the history keeps never shares data with
    // the tree the test goes on editing, as a plain ValueTree copy would.
    juce::ValueTree currentMods() const override { return mods.createCopy(); }
    void restoreMods (const juce::ValueTree& tree) override
    {
        mods = tree.createCopy();
        ++modsRestores;
    }

    void publish()
    {
        ++publishes;
        history->streamPublished();
    }
};

// A stream of count default blocks; the tests compare only the count.
Stream withBlocks (int count)
{
    Stream stream;
    for (int i = 0; i < count; ++i)
        stream.insertBlock (i, Block{});
    return stream;
}

// A routes tree with one route whose depth sits in the amt property, which the tests read back.
juce::ValueTree routes (const char* id, double depth)
{
    juce::ValueTree mods ("MODS");
    mods.appendChild (juce::ValueTree ("R", {{"id", id}, {"src", 0}, {"amt", depth}}), nullptr);
    return mods;
}

class UndoHistoryTest : public ::testing::Test
{
protected:
    UndoHistoryTest()
    {
        // Linked before reset, because any restore or publish reaches back into the history
        // through this pointer.
        document.history = &history;
        history.reset();
    }

    void editStream (int count, double atMs)
    {
        // The clock is set before publishing, because the history stamps and merges the step at
        // the moment of the publish.
        now = atMs;
        document.stream = withBlocks (count);
        document.publish();
    }

    void editRoutes (const juce::ValueTree& mods, double atMs)
    {
        now = atMs;
        document.mods = mods;
        history.modsEdited();
    }

    void gesture (int index, float to, double atMs)
    {
        // A whole gesture at one instant: begin, move the value directly, then end.
        now = atMs;
        history.gestureBegan (index);
        document.values[(size_t)index] = to;
        history.gestureEnded (index);
    }

    double now = 1000.0;
    FakeDocument document;
    // Declared after now and document so that both exist when it is built; the lambda reads now on
    // every call, so tests move time just by assigning it.
    UndoHistory history{document, [this] { return now; }};
};

TEST_F (UndoHistoryTest, StreamEditsWithin500MsMergeIntoOneStep)
{
    // Publishes 200 ms apart: 1200 and 1400 each fall within 500 ms of the step's last change, so
    // all three merge. Before stays the empty stream from reset, and the step's time becomes 1400.
    editStream (1, 1000);
    editStream (2, 1200);
    editStream (3, 1400);
    const auto steps = history.undoSteps();
    ASSERT_EQ (steps.size(), 1u);
    EXPECT_EQ (steps[0].kind, UndoStep::streamEdit);
    EXPECT_EQ (steps[0].streamBefore->count, 0);
    EXPECT_EQ (steps[0].streamAfter->count, 3);
    EXPECT_EQ (steps[0].time, 1400);

    history.undo();
    EXPECT_EQ (document.stream.count, 0);
    // The history counts one restore per undo or redo.
    EXPECT_EQ (history.streamRestoreCount(), 1);
    history.redo();
    EXPECT_EQ (document.stream.count, 3);
    EXPECT_EQ (history.streamRestoreCount(), 2);
}

TEST_F (UndoHistoryTest, StreamEditsFurtherApartAreSeparateSteps)
{
    // 1600 is 600 ms after 1000, past the window, so it starts a second step. Later, 2600 and 3000
    // are each 400 ms after the previous edit and merge, even though 3000 is 800 ms after 2200.
    editStream (1, 1000);
    editStream (2, 1600);
    EXPECT_EQ (history.undoSteps().size(), 2u);
    // The window counts from the last change merged into the step, not from the first.
    editStream (3, 2200);
    editStream (4, 2600);
    editStream (5, 3000);
    EXPECT_EQ (history.undoSteps().size(), 3u);
}

TEST_F (UndoHistoryTest, AnEditAfterAnUndoNeverMergesAndClearsRedo)
{
    editStream (1, 1000);
    editStream (2, 1600);
    // The undo restores the 1-block stream. The edit 50 ms later still starts a new step from that
    // stream, and the redo list is dropped.
    now = 1700;
    history.undo();
    ASSERT_EQ (history.redoSteps().size(), 1u);
    editStream (5, 1750);
    const auto steps = history.undoSteps();
    ASSERT_EQ (steps.size(), 2u);
    EXPECT_EQ (steps[1].streamBefore->count, 1);
    EXPECT_EQ (steps[1].streamAfter->count, 5);
    EXPECT_TRUE (history.redoSteps().empty());
}

TEST_F (UndoHistoryTest, AStreamEditAndARouteEditNeverMerge)
{
    // The route edits come 100 ms after the stream edit and 100 ms apart from each other. They
    // merge with each other but not with the stream edit, so step 1 runs from no routes to depth
    // 0.7.
    editStream (1, 1000);
    editRoutes (routes ("cutoff", 0.5), 1100);
    editRoutes (routes ("cutoff", 0.7), 1200);
    const auto steps = history.undoSteps();
    ASSERT_EQ (steps.size(), 2u);
    EXPECT_EQ (steps[1].kind, UndoStep::modsEdit);
    EXPECT_EQ (steps[1].modsBefore.getNumChildren(), 0);
    EXPECT_DOUBLE_EQ ((double)steps[1].modsAfter.getChild (0)["amt"], 0.7);

    history.undo();
    EXPECT_EQ (document.mods.getNumChildren(), 0);
    EXPECT_EQ (document.modsRestores, 1);
    // The second undo reverts the stream step, which carries no routes.
    history.undo();
    EXPECT_EQ (document.stream.count, 0);
    EXPECT_EQ (document.modsRestores, 1) << "a step without routes leaves them alone";
}

TEST_F (UndoHistoryTest, UnchangedStreamsAndRoutesRecordNothing)
{
    // A publish with the stream still empty, and routes equal to the initial empty tree, both
    // match the snapshots, so neither records a step.
    document.publish();
    editRoutes (juce::ValueTree ("MODS"), 1000);
    EXPECT_TRUE (history.undoSteps().empty());
}

TEST_F (UndoHistoryTest, GesturesRecordOneChangeAndNeverMerge)
{
    // Only 10 ms apart, yet these are two steps, unlike stream edits.
    gesture (2, 0.8f, 1000);
    gesture (2, 0.9f, 1010);
    const auto steps = history.undoSteps();
    ASSERT_EQ (steps.size(), 2u);
    EXPECT_EQ (steps[0].kind, UndoStep::gesture);
    ASSERT_EQ (steps[0].params.size(), 1u);
    EXPECT_EQ (steps[0].params[0].index, 2);
    EXPECT_FLOAT_EQ (steps[0].params[0].before, 0.5f);
    EXPECT_FLOAT_EQ (steps[0].params[0].after, 0.8f);

    history.undo();
    history.undo();
    EXPECT_FLOAT_EQ (document.values[2], 0.5f);
    history.redo();
    EXPECT_FLOAT_EQ (document.values[2], 0.8f);
    EXPECT_EQ (history.undoSteps().size(), 1u);
    EXPECT_EQ (history.redoSteps().size(), 1u) << "redo keeps the remaining steps";
}

TEST_F (UndoHistoryTest, GesturesThatChangeNothingOrMoveExcludedParametersRecordNothing)
{
    // A move of 0.000005 away from 0.5 counts as no change.
    gesture (1, 0.500005f, 1000);
    gesture (document.excluded, 1.0f, 1000);
    history.gestureEnded (3);  // no gesture was begun
    history.gestureBegan (-1); // outside the list
    // Index 6 is one past the six parameters.
    history.gestureBegan (6);
    history.gestureEnded (6);
    EXPECT_TRUE (history.undoSteps().empty());
}

TEST_F (UndoHistoryTest, ARestartedGestureKeepsItsLatestStart)
{
    // Beginning again at 0.6 replaces the start taken at 0.5, so the step runs from 0.6 to 0.7.
    history.gestureBegan (0);
    document.values[0] = 0.6f;
    history.gestureBegan (0);
    document.values[0] = 0.7f;
    history.gestureEnded (0);
    const auto steps = history.undoSteps();
    ASSERT_EQ (steps.size(), 1u);
    EXPECT_FLOAT_EQ (steps[0].params[0].before, 0.6f);
}

TEST_F (UndoHistoryTest, ABatchUndoesParametersStreamAndRoutesAsOneStep)
{
    // Inside the batch, each value becomes 0.1 times its index. Index 5 gets 0.5, its own start.
    // Index 0 ends at 0.95 after the gesture, which the batch absorbs instead of recording as its
    // own step.
    history.beginBatch();
    for (size_t i = 0; i < document.values.size(); ++i)
        document.values[i] = 0.1f * (float)i;
    document.stream = withBlocks (4);
    document.publish();
    document.mods = routes ("res", -0.25);
    history.modsEdited();
    gesture (0, 0.95f, 1000);
    history.endBatch();

    const auto steps = history.undoSteps();
    ASSERT_EQ (steps.size(), 1u);
    EXPECT_EQ (steps[0].kind, UndoStep::batch);
    EXPECT_EQ (steps[0].params.size(), 5u) << "index 5 is excluded and unchanged";
    EXPECT_EQ (steps[0].params[0].index, 0);
    EXPECT_EQ (steps[0].streamAfter->count, 4);
    EXPECT_EQ (steps[0].modsAfter.getNumChildren(), 1);

    // One undo restores all three parts: parameters back to 0.5, no blocks and no routes.
    history.undo();
    EXPECT_FLOAT_EQ (document.values[0], 0.5f);
    EXPECT_FLOAT_EQ (document.values[4], 0.5f);
    EXPECT_FLOAT_EQ (document.values[5], 0.5f);
    EXPECT_EQ (document.stream.count, 0);
    EXPECT_EQ (document.mods.getNumChildren(), 0);
    history.redo();
    EXPECT_FLOAT_EQ (document.values[4], 0.4f);
    EXPECT_EQ (document.stream.count, 4);
    EXPECT_EQ (document.mods.getNumChildren(), 1);
}

TEST_F (UndoHistoryTest, NestedBatchesRecordOnlyWhenTheOuterOneCloses)
{
    // Only the outermost endBatch records a step; the depth counts opens minus closes and never
    // goes below zero.
    history.beginBatch();
    history.beginBatch();
    document.values[1] = 0.9f;
    history.endBatch();
    EXPECT_TRUE (history.undoSteps().empty());
    EXPECT_EQ (history.batchDepth(), 1);
    history.endBatch();
    EXPECT_EQ (history.undoSteps().size(), 1u);
    history.endBatch(); // unbalanced: nothing
    EXPECT_EQ (history.batchDepth(), 0);
    EXPECT_EQ (history.undoSteps().size(), 1u);
}

TEST_F (UndoHistoryTest, AnEmptyBatchRecordsNothing)
{
    // Nothing changed between begin and end, so no step is recorded.
    history.beginBatch();
    history.endBatch();
    EXPECT_TRUE (history.undoSteps().empty());
}

TEST_F (UndoHistoryTest, KeepsAtMost200StepsDroppingTheOldest)
{
    // 201 edits 1000 ms apart, alternating 1 and 2 blocks, so each differs from the last and none
    // merge. The first step, stamped 1000, is dropped, which leaves the step from 2000 at the
    // front.
    for (int i = 0; i < UndoHistory::maxSteps + 1; ++i)
        editStream (i % 2 == 0 ? 1 : 2, 1000.0 + 1000.0 * i);
    const auto steps = history.undoSteps();
    ASSERT_EQ (steps.size(), (size_t)UndoHistory::maxSteps);
    EXPECT_EQ (steps.front().time, 2000.0);
}

TEST_F (UndoHistoryTest, UndoAndRedoOnEmptyListsChangeNothing)
{
    // With both lists empty, neither call restores or publishes, and the history is not left
    // flagged as restoring.
    history.undo();
    history.redo();
    EXPECT_EQ (document.publishes, 0);
    EXPECT_EQ (history.streamRestoreCount(), 0);
    EXPECT_FALSE (history.isRestoring());
}

TEST_F (UndoHistoryTest, APublishOffTheMessageThreadRecordsNoStepButMovesTheSnapshot)
{
    // The stream is changed directly, then published from another thread.
    document.stream = withBlocks (2);
    std::thread host ([this] { document.publish(); });
    host.join();
    EXPECT_TRUE (history.undoSteps().empty());
    // The next edit on the message thread starts from the stream the host thread published.
    editStream (3, 1000);
    const auto steps = history.undoSteps();
    ASSERT_EQ (steps.size(), 1u);
    EXPECT_EQ (steps[0].streamBefore->count, 2);
}

TEST_F (UndoHistoryTest, GesturesReportedOffTheMessageThreadAreIgnored)
{
    // The whole gesture, clock change included, runs on another thread.
    std::thread host ([this] { gesture (0, 0.1f, 1000); });
    host.join();
    EXPECT_TRUE (history.undoSteps().empty());
}

TEST_F (UndoHistoryTest, ResetEmptiesTheListsAndOpenGestures)
{
    // Builds one redo step and one undo step, then leaves gesture 2 open.
    gesture (0, 0.9f, 1000);
    history.undo();
    gesture (1, 0.9f, 1000);
    history.gestureBegan (2);
    history.reset();
    // After reset, this end matches no open gesture, so the change to 0.0 records nothing.
    document.values[2] = 0.0f;
    history.gestureEnded (2);
    EXPECT_TRUE (history.undoSteps().empty());
    EXPECT_TRUE (history.redoSteps().empty());
}
} // namespace
} // namespace undoHistoryTest
} // namespace velmora
