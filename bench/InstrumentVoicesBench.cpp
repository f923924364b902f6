#include "engine/InstrumentVoices.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <memory>

// Preparing the six string voices, as the processor does on every prepare at twice the host rate:
// the host waits for it, so it should stay well under the time a user notices.
namespace
{
long minorFaults()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Fresh voices (as a host's first prepare finds them, constructed untimed), or
// voices prepared once already (a later prepare, after a change of rate or block size). A fresh
// process gets its large blocks as new pages from the system, and touching a new page costs a
// fault that a virtual machine makes expensive: a fixed allocation threshold keeps it that way for
// every iteration (the allocator would otherwise reuse the freed pages). "faults" counts the page
// faults per iteration, construction included.
void prepareVoices (benchmark::State& state, bool fresh)
{
    if (fresh)
        mallopt (M_MMAP_THRESHOLD, 128 * 1024);
    const double rate = (double) state.range (0);
    auto voices = std::make_unique<velmora::InstrumentVoices>();
    voices->prepare (rate);
    const long faultsBefore = minorFaults();
    for (auto _ : state)
    {
        if (fresh)
        {
            state.PauseTiming();
            voices = std::make_unique<velmora::InstrumentVoices>();
            state.ResumeTiming();
        }
        voices->prepare (rate);
        benchmark::DoNotOptimize (voices.get());
    }
    state.counters["faults"] = benchmark::Counter ((double) (minorFaults() - faultsBefore), benchmark::Counter::kAvgIterations);
}
} // namespace

BENCHMARK_CAPTURE (prepareVoices, fresh, true)->Arg (88200)->Arg (96000)->Arg (192000)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (prepareVoices, again, false)->Arg (88200)->Arg (96000)->Arg (192000)->Unit (benchmark::kMillisecond)->UseRealTime();
