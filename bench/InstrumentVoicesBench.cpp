#include "engine/InstrumentVoices.h"

#include <benchmark/benchmark.h>

#include <memory>

// Preparing the six string voices, as the processor does on every prepare at twice the host rate:
// the host waits for it, so it should stay well under the time a user notices.
namespace
{
void prepareVoices (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    auto voices = std::make_unique<velmora::InstrumentVoices>();
    for (auto _ : state)
    {
        voices->prepare (rate);
        benchmark::DoNotOptimize (voices.get());
    }
}
} // namespace

BENCHMARK (prepareVoices)->Arg (88200)->Arg (96000)->Arg (192000)->Unit (benchmark::kMillisecond)->UseRealTime();
