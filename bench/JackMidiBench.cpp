#include <benchmark/benchmark.h>

#include "platform/MidiBridge.h"
#include "support/FakeMidiCycles.h"

#include <array>
#include <chrono>

namespace
{
namespace jackMidiBench
{
constexpr uint32_t period = 256;

// The bridge's share of the port client's cycle callback: the cycle's input events in, the due
// output events out to the port buffer (here a plain array). The audio side runs in step between
// cycles so both queues stay at their working depth.
void portCycle (benchmark::State& state)
{
    const auto events = (uint32_t)state.range (0);
    velmora::test::FakeMidiCycles cycles;
    velmora::MidiBridge bridge (cycles, true);
    juce::MidiBuffer midi;
    midi.ensureSize (1 << 16);
    std::array<uint8_t, 4096> portBuffer{};
    uint32_t cycle = 0;
    for (auto _ : state)
    {
        const auto begin = std::chrono::steady_clock::now();
        for (uint32_t i = 0; i < events; ++i)
        {
            const uint8_t cc[] = {0xB0, (uint8_t)(i & 0x7F), (uint8_t)(cycle & 0x7F)};
            bridge.receive (cycle, cycle + i * (period / 64), cc, 3);
        }
        size_t used = 0;
        bridge.send (cycle, period, [&] (uint32_t offset, const uint8_t* data, size_t size) {
            portBuffer[used % portBuffer.size()] = (uint8_t)offset;
            used += 1 + size;
            return data != nullptr;
        });
        benchmark::DoNotOptimize (portBuffer.data());
        state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - begin).count());

        cycle += period;
        cycles.start = cycle;
        midi.clear();
        bridge.takeInput (midi, (int)period, 48000.0);
        bridge.giveOutput (midi);
    }
    state.SetItemsProcessed (state.iterations() * events);
}
BENCHMARK (portCycle)->Arg (0)->Arg (64)->UseManualTime();

// The processor's share of a block: the waiting input joins the block's MIDI, the block's MIDI
// goes out.
void blockHandOver (benchmark::State& state)
{
    const auto events = (uint32_t)state.range (0);
    velmora::test::FakeMidiCycles cycles;
    velmora::MidiBridge bridge (cycles, true);
    juce::MidiBuffer midi;
    midi.ensureSize (1 << 16);
    uint32_t cycle = 0;
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < events; ++i)
        {
            const uint8_t cc[] = {0xB0, (uint8_t)(i & 0x7F), (uint8_t)(cycle & 0x7F)};
            bridge.receive (cycle, cycle + i * (period / 64), cc, 3);
        }
        bridge.send (cycle, period, [] (uint32_t, const uint8_t*, size_t) { return true; });
        cycle += period;
        cycles.start = cycle;
        midi.clear();

        const auto begin = std::chrono::steady_clock::now();
        bridge.takeInput (midi, (int)period, 48000.0);
        bridge.giveOutput (midi);
        benchmark::DoNotOptimize (midi.data.getRawDataPointer());
        state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - begin).count());
    }
    state.SetItemsProcessed (state.iterations() * events);
}
BENCHMARK (blockHandOver)->Arg (0)->Arg (64)->UseManualTime();
} // namespace jackMidiBench
} // namespace
