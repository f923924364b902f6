#include "platform/MidiBridge.h"
#include "support/FakeMidiCycles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace
{
int bridgeStressValue (const uint8_t* data)
{
    return (data[0] & 0x0F) | (data[1] << 4) | (data[2] << 11);
}

// The port thread runs cycles while the audio thread runs blocks, neither waiting for the other
// within a cycle: every message either arrives, byte-exact and in order, or is counted.
TEST (MidiBridgeStress, PortAndAudioThreadsLoseNothingUncounted)
{
    velmora::test::FakeMidiCycles cycles;
    cycles.period = 64;
    velmora::MidiBridge bridge (cycles, true);
    constexpr int total = 100000;
    std::atomic<bool> portDone{false};
    std::atomic<int64_t> blocks{0};
    std::atomic<uint32_t> seenCycle{0};
    std::vector<int> heard, written;
    heard.reserve (total);
    written.reserve (total);

    std::thread audio ([&] {
        juce::MidiBuffer midi;
        midi.ensureSize (1 << 16);
        while (!portDone.load())
        {
            midi.clear();
            seenCycle.store (cycles.start.load());
            bridge.takeInput (midi, 64, 48000.0);
            for (const auto m : midi)
            {
                EXPECT_EQ (m.numBytes, 3);
                heard.push_back (bridgeStressValue (m.data));
            }
            bridge.giveOutput (midi);
            blocks.fetch_add (1);
            std::this_thread::yield();
        }
    });

    const auto portCycle = [&] (uint32_t cycle, int& sent) {
        cycles.start = cycle;
        for (int i = 0; i < 40 && sent < total; ++i, ++sent)
        {
            const uint8_t cc[] = {(uint8_t)(0xB0 | (sent & 0x0F)), (uint8_t)((sent >> 4) & 0x7F),
                                  (uint8_t)((sent >> 11) & 0x7F)};
            bridge.receive (cycle, cycle + (uint32_t)i, cc, 3);
        }
        bridge.send (cycle, 64, [&] (uint32_t, const uint8_t* data, size_t) {
            written.push_back (bridgeStressValue (data));
            return true;
        });
    };

    int sent = 0;
    uint32_t cycle = 0;
    for (; sent < total; cycle += 64)
    {
        // Keep roughly in step, as the server's cycles and the audio device are.
        while (cycle - seenCycle.load() > 2 * 64)
            std::this_thread::yield();
        portCycle (cycle, sent);
    }
    // Let the last input through the audio side, then stop it.
    const int64_t until = blocks.load() + 20;
    for (; blocks.load() < until; cycle += 64)
    {
        portCycle (cycle, sent);
        std::this_thread::yield();
    }
    portDone = true;
    audio.join();
    // The output still waiting leaves within two cycles.
    for (int k = 0; k < 4; ++k, cycle += 64)
        portCycle (cycle, sent);

    const auto& counts = bridge.counters();
    EXPECT_EQ (heard.size() + counts.fullInput.load() + counts.staleInput.load(), (size_t)total);
    EXPECT_EQ (written.size() + counts.fullOutput.load() + counts.staleOutput.load(), heard.size());
    EXPECT_TRUE (std::is_sorted (heard.begin(), heard.end()));
    EXPECT_TRUE (std::is_sorted (written.begin(), written.end()));
    EXPECT_GT (heard.size(), (size_t)total / 2) << counts.fullInput.load() << " full, " << counts.staleInput.load() << " stale";
}
} // namespace
