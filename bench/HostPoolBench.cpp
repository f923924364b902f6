#include <benchmark/benchmark.h>

#include "processor/HostPool.h"

#include <array>
#include <chrono>

namespace
{
// Stands in for one hosted instrument rendering a block: busy for a fixed time.
constexpr auto renderTime = std::chrono::microseconds (100);

void renderForFixedTime (void*, int)
{
    const auto end = std::chrono::steady_clock::now() + renderTime;
    while (std::chrono::steady_clock::now() < end)
    {
    }
}

// Six per-string instruments per block. Argument 0 renders them one after the other on the calling
// thread (no workers); 1 to 5 spread them over that many workers plus the calling thread.
void sixStringInstrumentsPerBlock (benchmark::State& state)
{
    velmora::HostPool pool;
    const auto workers = static_cast<int> (state.range (0));
    if (workers > 0)
        pool.startWorkers (workers);
    std::array<void*, velmora::HostPool::maxJobs> jobs{};
    for (auto _ : state)
        pool.runBatch (renderForFixedTime, jobs.data(), velmora::HostPool::maxJobs);
    state.counters["workers"] = workers;
}
} // namespace

BENCHMARK (sixStringInstrumentsPerBlock)
    ->DenseRange (0, velmora::HostPool::maxWorkers)
    ->UseRealTime()
    ->Unit (benchmark::kMicrosecond);
