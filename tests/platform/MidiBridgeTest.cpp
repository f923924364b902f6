/*
 * Tests `MidiBridge` between a fake server clock (`FakeMidiCycles`) and audio blocks. `receive`
 * and `send` act as the server's port side of a cycle, and `takeInput` and `giveOutput` as the
 * audio side of a block. The tests check that event spacing survives to the frame with one fixed
 * latency each way, also across a wrapping frame counter. They also cover blocks on a different
 * clock, what is dropped and counted, silence once the server stops, and that the audio side
 * neither allocates nor locks.
 */
#include "platform/MidiBridge.h"
#include "support/AllocationCounter.h"
#include "support/FakeMidiCycles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
using velmora::MidiBridge;
using velmora::test::FakeMidiCycles;

// `at` is an absolute frame on the server's 32-bit clock, so differences are taken in unsigned
// arithmetic.
struct TimedBytes
{
    uint32_t at = 0;
    std::vector<uint8_t> bytes;
};

// Rotates through a one-byte clock tick and three-byte note-on, controller and song-position
// messages. `i % 128` keeps data bytes below 0x80.
std::vector<uint8_t> messageBytes (size_t i)
{
    switch (i % 4)
    {
        case 0: return {0xF8};
        case 1: return {(uint8_t)(0x90 | (i % 16)), (uint8_t)(i % 128), 100};
        case 2: return {0xB3, 7, (uint8_t)(i % 128)};
        default: return {0xF2, (uint8_t)(i % 128), 1};
    }
}

// Events whose gaps straddle the cycle edges: none, one frame, a period less one, a period, more.
std::vector<TimedBytes> eventsAcrossCycles (uint32_t first, uint32_t period)
{
    // For period 64 the gaps are 0, 1, 63, 64, 65, 3, 133, 32, 0 and 447 frames.
    const uint32_t gaps[] = {0, 1, period - 1, period, period + 1, 3, 2 * period + 5, period / 2, 0, 7 * period - 1};
    std::vector<TimedBytes> events;
    uint32_t frame = first;
    for (size_t i = 0; i < 40; ++i)
    {
        frame += gaps[i % std::size (gaps)];
        events.push_back ({frame, messageBytes (i)});
    }
    return events;
}

// The server's side of one cycle: input events of the cycle in, the due output out (with frames).
void serverCycle (MidiBridge& bridge, uint32_t cycle, uint32_t period, const std::vector<TimedBytes>& events,
                  size_t& nextEvent, std::vector<TimedBytes>& written)
{
    // Feeds every event due before the cycle ends. The signed difference keeps this right across
    // the wrap: with cycle 0xFFFFFFC0 and period 64, an event at frame 16 is 80 ahead and waits,
    // while an event already past is negative and goes in at once.
    while (nextEvent < events.size() && (int32_t)(events[nextEvent].at - cycle) < (int32_t)period)
    {
        const auto& e = events[nextEvent++];
        bridge.receive (cycle, e.at, e.bytes.data(), e.bytes.size());
    }
    // Output offsets must not go backwards within a cycle and must stay below the period; each one
    // is stored as an absolute frame.
    uint32_t lastOffset = 0;
    bridge.send (cycle, period, [&] (uint32_t offset, const uint8_t* data, size_t size) {
        EXPECT_GE (offset, lastOffset);
        EXPECT_LT (offset, period);
        lastOffset = offset;
        written.push_back ({cycle + offset, std::vector<uint8_t> (data, data + size)});
        return true;
    });
}

TEST (MidiBridge, KeepsEverySpacingToTheSampleWithOneLatencyEachWay)
{
    for (const uint32_t period : {64u, 256u, 1024u, 4096u})
    {
        SCOPED_TRACE (period);
        FakeMidiCycles cycles;
        cycles.period = period;
        MidiBridge bridge (cycles, true);
        // The frame counter wraps around during the run.
        const uint32_t firstCycle = 0u - 9u * period;
        // The first event falls 17 frames into the second cycle.
        const auto events = eventsAcrossCycles (firstCycle + period + 17, period);

        juce::MidiBuffer midi;
        midi.ensureSize (1 << 14);
        std::vector<TimedBytes> heard, written;
        size_t nextEvent = 0;
        // Capped at 400 cycles so a bridge that loses output ends the test through the size
        // asserts instead of looping for ever.
        for (uint32_t k = 0; k < 400 && written.size() < events.size(); ++k)
        {
            const uint32_t cycle = firstCycle + k * period;
            cycles.start = cycle;
            // The server may run the port client before or after the audio in a cycle.
            const bool portFirst = k % 3 != 0;
            if (portFirst)
                serverCycle (bridge, cycle, period, events, nextEvent, written);
            midi.clear();
            bridge.takeInput (midi, (int)period, 48000.0);
            for (const auto m : midi)
                heard.push_back ({cycle + (uint32_t)m.samplePosition, std::vector<uint8_t> (m.data, m.data + m.numBytes)});
            bridge.giveOutput (midi); // the block plays its input straight back
            if (!portFirst)
                serverCycle (bridge, cycle, period, events, nextEvent, written);
        }

        ASSERT_EQ (heard.size(), events.size());
        ASSERT_EQ (written.size(), events.size());
        // Both latencies come from the first event; each later event must match them exactly,
        // which is what keeps the spacing.
        const uint32_t latencyIn = heard[0].at - events[0].at;
        const uint32_t latencyOut = written[0].at - heard[0].at;
        EXPECT_LE (latencyIn, 2 * period);
        EXPECT_LE (latencyOut, 2 * period);
        for (size_t i = 0; i < events.size(); ++i)
        {
            EXPECT_EQ (heard[i].bytes, events[i].bytes) << i;
            EXPECT_EQ (written[i].bytes, events[i].bytes) << i;
            EXPECT_EQ (heard[i].at - events[i].at, latencyIn) << i;
            EXPECT_EQ (written[i].at - heard[i].at, latencyOut) << i;
        }
        EXPECT_EQ (bridge.counters().staleInput.load() + bridge.counters().fullInput.load(), 0u);
    }
}

// The bridge is built with false here, unlike the other tests. Four 256-frame server cycles pass
// between 1024-sample blocks at 44.1 kHz. Each block must get the four notes received since the
// last one, oldest first, all at sample 0.
TEST (MidiBridge, BlocksOnAnotherClockTakeWaitingInputAtTheirFirstSample)
{
    FakeMidiCycles cycles;
    MidiBridge bridge (cycles, false);
    juce::MidiBuffer midi;
    midi.ensureSize (1 << 14);
    // 44.1 kHz blocks of 1024 against a 48 kHz server with 256-frame cycles.
    bridge.takeInput (midi, 1024, 44100.0);
    for (uint32_t k = 1; k <= 12; ++k)
    {
        const uint32_t cycle = k * 256;
        cycles.start = cycle;
        const uint8_t note[] = {0x90, (uint8_t)k, 64};
        bridge.receive (cycle, cycle + 100, note, 3);
        if (k % 4 != 0)
            continue;
        midi.clear();
        bridge.takeInput (midi, 1024, 44100.0);
        std::vector<int> notes;
        for (const auto m : midi)
        {
            EXPECT_EQ (m.samplePosition, 0);
            notes.push_back (m.data[1]);
        }
        EXPECT_EQ (notes, (std::vector<int> {(int)k - 3, (int)k - 2, (int)k - 1, (int)k}));
    }
}

TEST (MidiBridge, CountsWhatItDropsAndNeverBlocks)
{
    FakeMidiCycles cycles;
    MidiBridge bridge (cycles, true);
    const auto& counts = bridge.counters();
    juce::MidiBuffer midi;
    midi.ensureSize (1 << 16);
    const uint8_t sysex[] = {0xF0, 0x7D, 1, 2, 3, 0xF7};
    const uint8_t tick[] = {0xF8};

    // Without audio blocks nothing waits.
    bridge.receive (0, 5, tick, 1);
    // No `takeInput` has run yet, so the tick is counted stale instead of queued.
    EXPECT_EQ (counts.staleInput.load(), 1u);

    bridge.takeInput (midi, 256, 48000.0);
    bridge.receive (0, 6, sysex, sizeof (sysex));
    // The six-byte system-exclusive message is counted as too long instead of queued.
    EXPECT_EQ (counts.longInput.load(), 1u);

    // A full queue keeps the oldest and counts the newest.
    for (int i = 0; i < 1100; ++i)
    {
        const uint8_t cc[] = {0xB0, 1, (uint8_t)(i % 128)};
        bridge.receive (0, 10, cc, 3);
    }
    // 1100 controllers all at frame 10: everything past the queue's capacity is counted full.
    EXPECT_EQ (counts.fullInput.load(), 1100u - velmora::MidiEventQueue::capacity);
    cycles.start = 256;
    midi.clear();
    bridge.takeInput (midi, 256, 48000.0);
    EXPECT_EQ (midi.getNumEvents(), velmora::MidiEventQueue::capacity);
    EXPECT_EQ (midi.getFirstEventTime(), 10);
    // The first event taken holds value 0, the first one sent, so the oldest were kept.
    EXPECT_EQ ((*midi.begin()).data[2], 0);

    // The way out: long messages and a full queue are counted.
    midi.clear();
    // 1100 note-offs plus one system-exclusive message overflow the way out the same way: one long
    // message, and the excess over capacity counted full.
    for (int i = 0; i < 1100; ++i)
    {
        const uint8_t off[] = {0x80, (uint8_t)(i % 128), 0};
        midi.addEvent (off, 3, i % 256);
    }
    midi.addEvent (sysex, sizeof (sysex), 3);
    bridge.giveOutput (midi);
    EXPECT_EQ (counts.longOutput.load(), 1u);
    EXPECT_EQ (counts.fullOutput.load(), 1100u - velmora::MidiEventQueue::capacity);

    // The cycles stop for a second: the output that was due then is dropped, not played late.
    const uint32_t later = 256 + 48000;
    int written = 0;
    // The callback always accepts, so a count of 0 means the bridge wrote nothing itself.
    bridge.send (later, 256, [&] (uint32_t, const uint8_t*, size_t) { return ++written > 0; });
    EXPECT_EQ (written, 0);
    EXPECT_EQ (counts.staleOutput.load(), (uint32_t)velmora::MidiEventQueue::capacity);

    // The audio has stopped taking input for longer than a quarter second.
    bridge.receive (later, later + 3, tick, 1);
    EXPECT_EQ (counts.staleInput.load(), 2u);
}

TEST (MidiBridge, FallsQuietWhenTheServerIsGone)
{
    FakeMidiCycles cycles;
    MidiBridge bridge (cycles, true);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    bridge.takeInput (midi, 256, 48000.0);
    const uint8_t note[] = {0x90, 60, 100};
    bridge.receive (0, 3, note, 3);
    // With the cycles marked not running, the note already received is not delivered and the
    // output given is not sent.
    cycles.running = false;
    cycles.start = 256;
    midi.clear();
    bridge.takeInput (midi, 256, 48000.0);
    EXPECT_TRUE (midi.isEmpty());
    midi.addEvent (note, 3, 0);
    bridge.giveOutput (midi);
    int written = 0;
    bridge.send (512, 256, [&] (uint32_t, const uint8_t*, size_t) { return ++written > 0; });
    EXPECT_EQ (written, 0);
}

TEST (MidiBridge, TheAudioSideAllocatesNothingAndTakesNoLock)
{
    FakeMidiCycles cycles;
    MidiBridge bridge (cycles, true);
    juce::MidiBuffer midi;
    midi.ensureSize (1 << 14);
    bridge.takeInput (midi, 256, 48000.0);
    long allocations = 0, locks = 0;
    for (uint32_t k = 1; k < 50; ++k)
    {
        const uint32_t cycle = k * 256;
        // 64 controllers per cycle, 4 frames apart, so each block must carry exactly 64 events.
        for (uint32_t i = 0; i < 64; ++i)
        {
            const uint8_t cc[] = {0xB0, (uint8_t)i, (uint8_t)k};
            bridge.receive (cycle, cycle + i * 4, cc, 3);
        }
        // The clock is one period ahead, so the block takes the cycle just received.
        cycles.start = cycle + 256;
        midi.clear();
        // Only the block's `takeInput`, `giveOutput` and the following `send` fall inside the
        // counter. The buffer reserved by `ensureSize` above keeps `MidiBuffer` itself from
        // allocating here.
        velmora::test::AllocationCounter counter;
        bridge.takeInput (midi, 256, 48000.0);
        bridge.giveOutput (midi);
        bridge.send (cycle + 512, 256, [] (uint32_t, const uint8_t*, size_t) { return true; });
        allocations += counter.count();
        locks += counter.mutexLocks();
        EXPECT_EQ (midi.getNumEvents(), 64);
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
}
} // namespace
