#include <benchmark/benchmark.h>

#include "processor/HostPool.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <time.h>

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

double cpuSeconds (clockid_t clock)
{
    timespec t{};
    clock_gettime (clock, &t);
    return static_cast<double> (t.tv_sec) + 1.0e-9 * static_cast<double> (t.tv_nsec);
}

// The CPU time of every thread but the calling one: the pool's workers.
double workersCpuSeconds()
{
    return cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
}

double quantile (std::vector<double> values, double q)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    return values[static_cast<size_t> (q * static_cast<double> (values.size() - 1))];
}

// Six 100 us jobs on five workers, one batch per block. The first argument is the block period in
// microseconds: 0 runs the batches back to back and keeps the workers busy, while 10667 (blocks of
// 512 at 48 kHz) lets them fall asleep between blocks, as in a real session; the blocks then begin
// on a fixed timeline, as a sound card's clock sets them. The second argument tells the pool when
// each block begins, as the processor does, here just before the batch (none of the processor's
// own work in between, so only the pool's timing of the blocks can have the workers ready).
// Timed: the batch alone. Reported: the speed-up over rendering on one thread; how long the
// workers took to start their first job after the batch was handed out (the wake-up), at the
// median, the 99th percentile and worst, where a batch that the calling thread finished alone
// counts as long as it took; and the workers' CPU time in percent of one core over the whole run,
// gaps included (the jobs themselves take 5 x 100 us of every block, 4.7 % at 10667).
void hundredMicrosecondJobsAfterGap (benchmark::State& state)
{
    const auto blockPeriod = std::chrono::microseconds (state.range (0));
    const bool announced = state.range (1) != 0;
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
    const auto runStart = Clock::now();
    const double cpuStart = workersCpuSeconds();
    auto blockStart = runStart;
    for (auto _ : state)
    {
        blockStart += blockPeriod;
        if (blockPeriod.count() > 0)
            std::this_thread::sleep_until (blockStart);
        if (announced)
            pool.beginBlock();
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

        double first = took.count();
        for (const auto& job : timed)
            if (job.onWorker.load())
                first = std::min (first, job.startedAfter.load());
        if (wakeUps.size() < wakeUps.capacity())
            wakeUps.push_back (first * 1.0e6);
    }
    const double wall = std::chrono::duration<double> (Clock::now() - runStart).count();
    const double iterations = static_cast<double> (state.iterations());
    state.counters["speed-up"] = iterations * static_cast<double> (velmora::HostPool::maxJobs) *
                                 std::chrono::duration<double> (renderTime).count() / batchSeconds;
    state.counters["wake p50 us"] = quantile (wakeUps, 0.5);
    state.counters["wake p99 us"] = quantile (wakeUps, 0.99);
    state.counters["wake max us"] = quantile (wakeUps, 1.0);
    state.counters["workers cpu %"] = 100.0 * (workersCpuSeconds() - cpuStart) / wall;
}

// What the workers cost when the hosted instruments are gone but the host goes on calling: a
// stretch of blocks with six instruments, then blocks (one per iteration, 512 samples at 48 kHz
// apart) with none. Reported: the workers' CPU time in percent of one core over the blocks
// without, from the third on (the first two may still expect a batch).
void idleBlocksAfterHosting (benchmark::State& state)
{
    const auto blockPeriod = std::chrono::microseconds (10'667);
    velmora::HostPool pool;
    pool.startWorkers (velmora::HostPool::maxWorkers);
    std::array<void*, velmora::HostPool::maxJobs> jobs{};
    auto blockStart = Clock::now();
    auto nextBlock = [&]
    {
        blockStart += blockPeriod;
        std::this_thread::sleep_until (blockStart);
        pool.beginBlock();
    };
    for (int block = 0; block < 20; ++block)
    {
        nextBlock();
        pool.runBatch (renderForFixedTime, jobs.data(), velmora::HostPool::maxJobs);
    }
    for (int block = 0; block < 2; ++block)
        nextBlock();

    const auto start = Clock::now();
    const double cpuStart = workersCpuSeconds();
    for (auto _ : state)
        nextBlock();
    const double wall = std::chrono::duration<double> (Clock::now() - start).count();
    state.counters["workers cpu %"] = 100.0 * (workersCpuSeconds() - cpuStart) / wall;
}
} // namespace

BENCHMARK (sixStringInstrumentsPerBlock)
    ->DenseRange (0, velmora::HostPool::maxWorkers)
    ->UseRealTime()
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (hundredMicrosecondJobsAfterGap)
    ->ArgNames ({"period_us", "announced"})
    ->Args ({0, 0})
    ->UseManualTime()
    ->Unit (benchmark::kMicrosecond);
// Manual time counts only the batches: a fixed count keeps each run to ten seconds.
BENCHMARK (hundredMicrosecondJobsAfterGap)
    ->ArgNames ({"period_us", "announced"})
    ->Args ({10'667, 0})
    ->Args ({10'667, 1})
    ->Iterations (1000)
    ->UseManualTime()
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (idleBlocksAfterHosting)->Iterations (300)->UseRealTime()->Unit (benchmark::kMillisecond);
} // namespace hostPoolBench
