#include "EditorTestSupport.h"
#include "support/MessageLoop.h"
#include "support/ProcessorDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace editorTimerStress
{
// The audio thread plays the starting song while the message thread ticks the editor's timer,
// presses its keys and switches the tempo source: everything the timer reads of the audio side
// must be published without a race (ThreadSanitizer runs this).
TEST (EditorTimerStress, AudioPlaysWhileTheTimerKeysAndSyncRun)
{
    velmora::test::OpenEditor open;
    auto& processor = *open.processor;
    auto& editor = *open.editor;
    velmora::test::prepare (processor, 48000.0, 256);
    open.hostSets ("play", 1.0f);

    std::atomic<bool> done{false};
    std::atomic<int> blocks{0};
    std::thread audio (
        [&]
        {
            juce::ScopedNoDenormals noDenormals;
            velmora::test::ProcessorDriver driver (processor);
            while (!done.load())
            {
                driver.block (256);
                ++blocks;
            }
        });

    const juce::KeyPress keys[] = {juce::KeyPress (juce::KeyPress::spaceKey),
                                   juce::KeyPress ('a', juce::ModifierKeys::ctrlModifier, 0),
                                   juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0),
                                   juce::KeyPress ('y', juce::ModifierKeys::ctrlModifier, 0)};
    editor.streamLane.primarySelection = 0;
    for (int i = 0; i < 3000; ++i)
    {
        editor.timerCallback();
        editor.keyPressed (keys[i % 4]);
        if (i % 7 == 0)
            editor.syncClicked ((i / 7) % 3);
        if (i % 11 == 0)
            open.hostSets ("sync", (float) ((i / 11) % 3));
        if (i % 13 == 0)
            editor.stopClicked();
        if (i % 50 == 0)
            velmora::test::dispatchPendingMessages();
    }
    done = true;
    audio.join();
    velmora::test::dispatchPendingMessages();
    EXPECT_GT (blocks.load(), 0);
    editor.timerCallback();
    EXPECT_EQ (editor.syncButtons[(size_t) juce::roundToInt (open.plain ("sync"))].getToggleState(), true);
}
namespace
{
// Holds a state save inside the processor's state lock: the save writes the knob values that
// moved since the framework last did into the state tree there, and the tree tells its listeners
// on the saving thread. The first time the saving thread gets there it stays until told to go on,
// or until the bound has passed.
struct SaveHolder : juce::ValueTree::Listener
{
    std::mutex mutex;
    std::condition_variable changed;
    std::thread::id saver;
    bool holding = false, released = false, timedOut = false;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override
    {
        std::unique_lock lock (mutex);
        if (std::this_thread::get_id() != saver || released || holding)
            return;
        holding = true;
        changed.notify_all();
        timedOut = !changed.wait_for (lock, std::chrono::seconds (10), [this] { return released; });
        released = true;
        holding = false;
    }
    void waitUntilHolding()
    {
        std::unique_lock lock (mutex);
        changed.wait_for (lock, std::chrono::seconds (10), [this] { return holding || released; });
    }
    // Whether the save was still held when the caller got here.
    bool release()
    {
        const std::lock_guard lock (mutex);
        const bool wasHolding = holding;
        released = true;
        changed.notify_all();
        return wasHolding;
    }
};
} // namespace

// A host thread that saves the state (with hosted instruments that can take long) holds the
// processor's state lock for the whole save. The editor's tick must not wait for it, and what
// changed just before the save still reaches the screen while the save is held.
TEST (EditorTimerStress, TheTickNeverWaitsForAHeldSave)
{
    velmora::test::OpenEditor open;
    auto& processor = *open.processor;
    auto& editor = *open.editor;
    velmora::test::prepare (processor, 48000.0, 256);
    processor.resetUndo();
    editor.timerCallback();
    editor.timerCallback();
    ASSERT_FALSE (editor.undoButton.isEnabled());

    // Changed on the message thread just before the host starts its save; the tick comes during it.
    processor.setUiSound ("Held Pad", false);
    processor.setUiProgression ("Held Song", true);
    processor.setRoll (processor.currentRoll().roll, "Held Roll", 0);
    processor.editorStream.blocks[0].beats = 3.0f;
    processor.publishStream();
    // A knob the save finds moved: no message runs before the save, so the framework's timer has
    // not written it yet.
    auto* knob = processor.parameters.getParameter ("cutoff");
    ASSERT_NE (knob, nullptr);
    knob->setValueNotifyingHost (knob->getValue() > 0.5f ? 0.25f : 0.75f);

    SaveHolder holder;
    processor.parameters.state.addListener (&holder);
    std::thread host (
        [&]
        {
            {
                const std::lock_guard lock (holder.mutex);
                holder.saver = std::this_thread::get_id();
            }
            juce::MemoryBlock saved;
            processor.getStateInformation (saved);
        });
    holder.waitUntilHolding();
    editor.timerCallback();
    const bool tickedWhileHeld = holder.release();
    host.join();
    processor.parameters.state.removeListener (&holder);

    EXPECT_TRUE (tickedWhileHeld) << "the tick waited for the save";
    EXPECT_FALSE (holder.timedOut);
    EXPECT_EQ (editor.soundsBox.getText(), "Held Pad");
    EXPECT_EQ (editor.progressionsBox.getText(), "Held Song");
    EXPECT_EQ (editor.rollsBox.getText(), "Held Roll");
    EXPECT_TRUE (editor.undoButton.isEnabled());
}

// Saves, restores and library choices on a host thread, and edits, undos and ticks on the message
// thread: what the tick reads of them must be published without a race (ThreadSanitizer runs this),
// and the last restore reaches the screen.
TEST (EditorTimerStress, HostSavesAndRestoresWhileTheTimerTicks)
{
    velmora::test::OpenEditor open;
    auto& processor = *open.processor;
    auto& editor = *open.editor;
    velmora::test::prepare (processor, 48000.0, 256);

    juce::MemoryBlock states[2];
    for (int i = 0; i < 2; ++i)
    {
        processor.setUiSound (i == 0 ? "First" : "Second", false);
        auto roll = processor.currentRoll();
        processor.setRoll (roll.roll, i == 0 ? "Roll A" : "Roll B", 0);
        processor.getStateInformation (states[i]);
    }

    std::atomic<bool> done{false};
    std::thread host (
        [&]
        {
            for (int i = 0; i < 40; ++i)
            {
                processor.setStateInformation (states[i % 2].getData(), (int) states[i % 2].getSize());
                juce::MemoryBlock saved;
                processor.getStateInformation (saved);
            }
            done = true;
        });
    for (int i = 0; !done.load(); ++i)
    {
        editor.timerCallback();
        if (processor.editorStream.count > 0)
        {
            editor.selectBlock (0);
            editor.workingBlock.beats = 1.0f + (float) (i % 4);
            editor.applyChordEdit();
        }
        if (i % 3 == 0)
            processor.undo();
        velmora::test::dispatchPendingMessages();
    }
    host.join();
    velmora::test::dispatchPendingMessages();
    editor.timerCallback();
    EXPECT_EQ (editor.soundsBox.getText(), "Second");
    EXPECT_EQ (editor.rollsBox.getText(), "Roll B");
}
} // namespace editorTimerStress
