/*
 * Runs the processor with a MidiBridge attached to simulated port-client cycles and checks what
 * the bridge carries in each direction. BridgedProcessor owns the processor, the fake cycles, the
 * bridge and a simulated millisecond clock; each run first feeds the bridge input stamped within
 * the current cycle, then lets it send into a recording callback, then processes one audio block
 * and advances cycle and clock by one period. One test locks the processor to incoming MIDI clock
 * and checks controllers land on the mapped parameter and notes go out only in the MIDI edition;
 * the other checks blocks allocate nothing and a detached bridge is no longer served.
 */
#include "processor/Edition.h"
#include "processor/VelmoraProcessor.h"
#include "support/AllocationCounter.h"
#include "support/FakeMidiCycles.h"
#include "support/ProcessorDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace
{
using velmora::test::setParameter;

constexpr uint32_t bridgePeriod = 256;
// MIDI clock runs at 24 ticks per quarter note: at 120 bpm that is 48 ticks a second, and 48000 /
// 48 = 1000 frames per tick.
constexpr uint32_t framesPerTick = 1000; // 120 bpm at 48 kHz

// A processor whose blocks run in step with the port client's cycles, as on the audio server.
struct BridgedProcessor
{
    VelmoraProcessor processor;
    velmora::test::FakeMidiCycles cycles;
    velmora::MidiBridge bridge{cycles, velmora::isMidiEdition};
    juce::AudioBuffer<float> audio{2, (int)bridgePeriod};
    juce::MidiBuffer midi;
    // Simulated milliseconds for the processor's clock, advanced by each run instead of read from
    // real time.
    double nowMs = 1000.0;
    uint32_t cycle = 0;
    // What left through the port, without allocating (the blocks are checked for allocations).
    std::vector<std::array<uint8_t, 3>> written;

    BridgedProcessor()
    {
        // The processor reads the simulated time, so its clock follows the frames the cycles have
        // covered.
        processor.setClock ([this] { return nowMs; });
        velmora::test::prepare (processor, 48000.0, (int)bridgePeriod);
        processor.setMidiBridge (&bridge);
        // Room is reserved up front so neither the MIDI buffer nor the record of sent bytes grows
        // during a block.
        midi.ensureSize (1 << 16);
        written.reserve (1 << 16);
    }

    // The destructor body runs before the members are destroyed, and the bridge is destroyed
    // before the processor, so detaching here keeps the processor from holding a pointer to a
    // destroyed bridge.
    ~BridgedProcessor() { processor.setMidiBridge (nullptr); }

    // One cycle: the port client takes in what is due and sends what is due, then the block runs.
    void run (const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& due = {})
    {
        cycles.start = cycle;
        for (const auto& [offset, bytes] : due)
            bridge.receive (cycle, cycle + offset, bytes.data(), bytes.size());
        bridge.send (cycle, bridgePeriod, [this] (uint32_t, const uint8_t* data, size_t size) {
            std::array<uint8_t, 3> bytes{};
            // Only the first three bytes of each sent message are kept; shorter messages leave the
            // rest zero.
            std::copy (data, data + std::min<size_t> (size, 3), bytes.begin());
            written.push_back (bytes);
            return true;
        });
        midi.clear();
        processor.processBlock (audio, midi);
        cycle += bridgePeriod;
        // 256 frames at 48 kHz are 256 / 48 ≈ 5.33 ms.
        nowMs += bridgePeriod / 48.0;
    }
};

TEST (VelmoraProcessorMidiBridge, PortInputDrivesTheClockAndControllersAndNotesGoOut)
{
    BridgedProcessor p;
    setParameter (p.processor, "sync", 1.0f);
    const int index = p.processor.ccMap.indexOfParameter ("master");
    ASSERT_GE (index, 0);
    // Controller 20 is mapped to the master parameter, and its pending flag is cleared so the
    // later check sees only what the port delivered.
    p.processor.ccMap.ccToParam[20].store (index);
    p.processor.ccMap.pendingFlag[(size_t)index].store (false);

    // Two beats of ticks so the follower locks, then start, then ticks with a controller and a
    // note mixed in.
    uint32_t nextTick = 0;
    const auto runTicks = [&] (int ticks, std::vector<std::pair<uint32_t, std::vector<uint8_t>>> extra = {}) {
        const uint32_t end = nextTick + (uint32_t)ticks * framesPerTick;
        while (nextTick < end)
        {
            std::vector<std::pair<uint32_t, std::vector<uint8_t>>> due;
            // Only ticks falling inside the current cycle's 256 frames go into this run; later
            // ones wait for the following cycles.
            while (nextTick < end && nextTick < p.cycle + bridgePeriod)
            {
                due.push_back ({nextTick - p.cycle, {0xF8}});
                nextTick += framesPerTick;
            }
            for (auto& e : extra)
                if (!e.second.empty() && e.first >= p.cycle && e.first < p.cycle + bridgePeriod)
                    due.push_back ({e.first - p.cycle, std::exchange (e.second, {})});
            p.run (due);
        }
    };
    // 48 ticks at 24 per quarter note are two beats.
    runTicks (48);
    EXPECT_EQ (p.processor.shownClockStatus.load(), 3);
    EXPECT_FALSE (p.processor.shownRunning.load());

    // 0xFA is MIDI Start, sent 10 frames into the cycle.
    p.run ({{10, {0xFA}}});
    nextTick = p.cycle + 5;
    // A controller change for controller 20 on channel 3 at value 127, then a note-on for note 1,
    // arrive 3000 and 4000 frames into the 96 ticks.
    runTicks (96, {{p.cycle + 3000, {0xB2, 20, 127}}, {p.cycle + 4000, {0x90, 1, 100}}});
    EXPECT_TRUE (p.processor.shownRunning.load());
    EXPECT_TRUE (p.processor.ccMap.pendingFlag[(size_t)index].load());
    // Value 127, the top of the controller range, must arrive as 1.0.
    EXPECT_FLOAT_EQ (p.processor.ccMap.pendingValue[(size_t)index].load(), 1.0f);

    int noteOns = 0;
    for (const auto& m : p.written)
    {
        EXPECT_FALSE ((m[0] & 0xF0) == 0x90 && m[1] == 1) << "an incoming note came back out";
        // Every status byte at or above 0xF0, the system messages including clock, must be absent
        // from the output.
        EXPECT_LT (m[0], 0xF0) << "the clock is not passed on";
        noteOns += (m[0] & 0xF0) == 0x90 && m[2] > 0;
    }
    if constexpr (velmora::isMidiEdition)
        EXPECT_GT (noteOns, 4);
    else
        EXPECT_TRUE (p.written.empty());
}

TEST (VelmoraProcessorMidiBridge, BlocksWithTheBridgeAllocateNothingAndADetachedBridgeIsLeftAlone)
{
    BridgedProcessor p;
    setParameter (p.processor, "sync", 0.0f);
    setParameter (p.processor, "play", 1.0f);
    p.run();
    long allocations = 0;
    for (int i = 0; i < 400; ++i)
    {
        const std::vector<std::pair<uint32_t, std::vector<uint8_t>>> due{
            {(uint32_t)(i % 200), {0xB0, 7, (uint8_t)(i % 128)}}, {200, {0xF8}}};
        // The counter is created fresh each iteration so it only sees the allocations of that one
        // run.
        velmora::test::AllocationCounter counter;
        p.run (due);
        allocations += counter.count();
    }
    EXPECT_EQ (allocations, 0);

    // After detaching, run still feeds and drains the bridge itself, but the processor no longer
    // reads from it or writes to it.
    p.processor.setMidiBridge (nullptr);
    p.run();
    p.written.clear();
    for (int i = 0; i < 60; ++i)
        p.run ({{0, {0xB0, 7, 1}}});
    EXPECT_TRUE (p.written.empty());
    // Input that no processor takes must be counted as stale by the bridge.
    EXPECT_GT (p.bridge.counters().staleInput.load(), 0u);
}
} // namespace
