#include "processor/VelmoraProcessor.h"

#include "ProcessorStateSupport.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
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
} // namespace
