#include "processor/VelmoraProcessor.h"

#include "ProcessorStateSupport.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
using namespace velmora::test;

// A host restores and saves on a thread of its own while the message thread keeps editing and
// publishing the song and an audio thread keeps playing: under ThreadSanitizer nothing may race,
// and a restore made afterwards still reaches the editor, the audio thread and the saved state.
TEST (VelmoraProcessorStateStress, HostThreadRestoresWhileTheMessageThreadEditsTheSong)
{
    auto first = makeProcessor();
    changeEverything (*first, 1);
    auto second = makeProcessor();
    changeEverything (*second, 2);
    const juce::MemoryBlock states[] = {saveState (*first), saveState (*second)};

    auto processor = makeProcessor();
    processor->prepareToPlay (48000.0, 256);
    std::atomic<bool> hostDone{false};

    std::thread host (
        [&]
        {
            for (int i = 0; i < 30; ++i)
            {
                restoreState (*processor, states[i % 2]);
                juce::MemoryBlock saved;
                processor->getStateInformation (saved);
            }
            hostDone = true;
        });
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            const auto& cache = processor->parameterCache();
            float sink = 0.0f;
            while (!hostDone)
            {
                midi.clear();
                processor->processBlock (buffer, midi);
                processor->takePendingStream();
                sink += (float)processor->playingStream().count + cache.cutoff->load() +
                        (float)processor->audioRollSteps[0].load() + (float)processor->audioRollLength.load();
                std::this_thread::yield();
            }
            EXPECT_TRUE (std::isfinite (sink));
        });

    int edits = 0;
    while (!hostDone)
    {
        auto& song = processor->editorStream;
        if (song.count > 0)
            song.blocks[0].beats = 1.0f + (float)(edits % 8);
        processor->publishStream();
        dispatchPendingMessages();
        ++edits;
    }
    host.join();
    audio.join();
    dispatchPendingMessages();
    EXPECT_GT (edits, 0);

    std::thread last ([&] { restoreState (*processor, states[0]); });
    last.join();
    dispatchPendingMessages();
    EXPECT_TRUE (processor->editorStream == first->editorStream);
    processor->takePendingStream();
    EXPECT_TRUE (processor->playingStream() == first->editorStream);
    auto reloaded = makeProcessor();
    restoreState (*reloaded, saveState (*processor));
    EXPECT_TRUE (reloaded->editorStream == first->editorStream);
    EXPECT_EQ (reloaded->uiMemory().progName, "Ballad 1");
}

// Counts the threads inside the shared state tree's listeners at the same moment. Each call stays
// a moment, so that two threads writing the tree unordered meet there.
struct TreeListenerOverlap : juce::ValueTree::Listener
{
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { visit(); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { visit(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { visit(); }

    void visit()
    {
        if (inside.fetch_add (1) > 0)
            ++overlaps;
        ++(std::this_thread::get_id() == messageThread ? messageThreadCalls : otherCalls);
        std::this_thread::sleep_for (std::chrono::microseconds (100));
        --inside;
    }

    const std::thread::id messageThread = std::this_thread::get_id();
    std::atomic<int> inside{0}, overlaps{0}, messageThreadCalls{0}, otherCalls{0};
};

// The framework writes knob values into the shared state tree from its timer on the message
// thread, under its own lock and not the processor's; a host saves and restores on its thread
// meanwhile. Two threads writing the tree at once corrupt its listener list (a crash in the
// processor's destructor), so only one may be inside the tree's listeners at any moment.
TEST (VelmoraProcessorStateStress, HostThreadSavesWhileTheFrameworkWritesKnobValuesIntoTheTree)
{
    auto other = makeProcessor();
    changeEverything (*other, 1);
    const auto otherState = saveState (*other);

    auto processor = makeProcessor();
    auto* knob = processor->parameters.getParameter ("cutoff");
    ASSERT_NE (knob, nullptr);
    TreeListenerOverlap listener;
    processor->parameters.state.addListener (&listener);
    std::atomic<bool> hostDone{false};
    std::thread host (
        [&]
        {
            // Long enough for the framework's timer, which slows to twice a second when idle, to
            // write many times.
            const auto end = juce::Time::getMillisecondCounter() + 1500;
            for (int i = 0; juce::Time::getMillisecondCounter() < end; ++i)
            {
                if (i % 8 == 7)
                    restoreState (*processor, otherState);
                juce::MemoryBlock saved;
                processor->getStateInformation (saved);
            }
            hostDone = true;
        });
    int turns = 0;
    while (!hostDone)
    {
        knob->setValueNotifyingHost ((float)(turns++ % 100) / 100.0f);
        dispatchPendingMessages();
        juce::Thread::sleep (1);
    }
    host.join();
    dispatchPendingMessages();
    processor->parameters.state.removeListener (&listener);

    EXPECT_EQ (listener.overlaps.load(), 0);
    EXPECT_GT (listener.messageThreadCalls.load(), 0);
    EXPECT_GT (listener.otherCalls.load(), 0);
    // The last knob value and the last restored song are what a save holds.
    knob->setValueNotifyingHost (0.25f);
    auto reloaded = makeProcessor();
    restoreState (*reloaded, saveState (*processor));
    EXPECT_NEAR (reloaded->parameters.getParameter ("cutoff")->getValue(), 0.25f, 1.0e-6f);
    EXPECT_TRUE (reloaded->editorStream == other->editorStream);
}
} // namespace
