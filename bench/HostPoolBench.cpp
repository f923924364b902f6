#include <benchmark/benchmark.h>

#include "processor/HostPool.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace hostPoolBench
{
namespace
{
using Clock = std::chrono::steady_clock;

// Stands in for one hosted instrument rendering a block: busy for a fixed time.
constexpr auto renderTime = std::chrono::microseconds (100);

void busyUntil (Clock::time_point end)
{
    while (Clock::now() < end)
    {
    }
}

void renderForFixedTime (void*, int)
{
    busyUntil (Clock::now() + renderTime);
}

// Six per-string instruments per block. Argument 0 renders them one after the other on the calling
// thread (no workers); 1 to 5 spread them over that many workers plus the calling thread. Batches
// follow each other at once, as the chunks of one block do.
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
    state.counters["speed-up"] = benchmark::Counter (
        static_cast<double> (velmora::HostPool::maxJobs) * std::chrono::duration<double> (renderTime).count(),
        benchmark::Counter::kIsIterationInvariantRate);
}

// One job of a batch: when it started, measured from the batch's start.
struct TimedJob
{
    Clock::time_point batchStart;
    std::atomic<double> startedAfter{0.0};
    std::atomic<bool> onWorker{false};
    std::thread::id caller;
};

void renderTimed (void* job, int)
{
    auto& j = *static_cast<TimedJob*> (job);
    const auto now = Clock::now();
    j.startedAfter.store (std::chrono::duration<double> (now - j.batchStart).count());
    j.onWorker.store (std::this_thread::get_id() != j.caller);
    busyUntil (now + renderTime);
}

double quantile (std::vector<double> values, double q)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    return values[static_cast<size_t> (q * static_cast<double> (values.size() - 1))];
}

// Six 100 us jobs on five workers, the batches a gap apart (argument, in microseconds): 0 keeps the
// workers busy, while a block period (10 ms at 48 kHz in blocks of 512) lets them fall asleep, as
// between the blocks of a real session. Timed: the batch alone. Reported: the speed-up over
// rendering on one thread, and how long the workers took to start their first job after the batch
// was handed out (the wake-up), at the median, the 99th percentile and worst; a batch that the
// calling thread finished before a worker started counts as one job long.
void hundredMicrosecondJobsAfterGap (benchmark::State& state)
{
    const auto gap = std::chrono::microseconds (state.range (0));
    velmora::HostPool pool;
    pool.startWorkers (velmora::HostPool::maxWorkers);
    std::array<TimedJob, velmora::HostPool::maxJobs> timed;
    std::array<void*, velmora::HostPool::maxJobs> jobs{};
    for (size_t i = 0; i < jobs.size(); ++i)
    {
        timed[i].caller = std::this_thread::get_id();
        jobs[i] = &timed[i];
    }

    std::vector<double> wakeUps;
    wakeUps.reserve (1 << 16);
    double batchSeconds = 0.0;
    for (auto _ : state)
    {
        if (gap.count() > 0)
            std::this_thread::sleep_for (gap);
        const auto start = Clock::now();
        for (auto& job : timed)
        {
            job.batchStart = start;
            job.onWorker.store (false);
        }
        pool.runBatch (renderTimed, jobs.data(), velmora::HostPool::maxJobs);
        const std::chrono::duration<double> took = Clock::now() - start;
        state.SetIterationTime (took.count());
        batchSeconds += took.count();

        double first = std::chrono::duration<double> (renderTime).count();
        for (const auto& job : timed)
            if (job.onWorker.load())
                first = std::min (first, job.startedAfter.load());
        if (wakeUps.size() < wakeUps.capacity())
            wakeUps.push_back (first * 1.0e6);
    }
    const double iterations = static_cast<double> (state.iterations());
    state.counters["speed-up"] = iterations * static_cast<double> (velmora::HostPool::maxJobs) *
                                 std::chrono::duration<double> (renderTime).count() / batchSeconds;
    state.counters["wake p50 us"] = quantile (wakeUps, 0.5);
    state.counters["wake p99 us"] = quantile (wakeUps, 0.99);
    state.counters["wake max us"] = quantile (wakeUps, 1.0);
}
} // namespace

BENCHMARK (sixStringInstrumentsPerBlock)
    ->DenseRange (0, velmora::HostPool::maxWorkers)
    ->UseRealTime()
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (hundredMicrosecondJobsAfterGap)->ArgName ("gap_us")->Arg (0)->UseManualTime()->Unit (benchmark::kMicrosecond);
// Manual time counts only the batches: a fixed count keeps the sleeps between them to ten seconds.
BENCHMARK (hundredMicrosecondJobsAfterGap)
    ->ArgName ("gap_us")
    ->Arg (10'000)
    ->Iterations (1000)
    ->UseManualTime()
    ->Unit (benchmark::kMicrosecond);
} // namespace hostPoolBench
