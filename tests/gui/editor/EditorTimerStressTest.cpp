#include "EditorTestSupport.h"
#include "support/MessageLoop.h"
#include "support/ProcessorDriver.h"

#include <gtest/gtest.h>

#include <atomic>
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
} // namespace editorTimerStress
