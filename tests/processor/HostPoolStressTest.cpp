#include "processor/HostPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>

namespace hostPoolStressTest
{
namespace
{
#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer slows every atomic and wake-up about tenfold; a quarter of the batches still
// crosses each hand-off tens of thousands of times and keeps the run to a few seconds.
constexpr int batchCount = 25'000;
#else
constexpr int batchCount = 100'000;
#endif

struct Job
{
    int batch = -1;
    int runs = 0;
    int seenBatch = -1;
    bool onWorker = false;
    int work = 0;
};

thread_local bool isWorker = true;

// Plain, unsynchronised fields on purpose: the pool's hand-off must order them, and
// ThreadSanitizer reports any job that runs outside its batch. A little uneven work per job lets
// the workers and the calling thread interleave their claims.
void runJob (void* job, int)
{
    auto& j = *static_cast<Job*> (job);
    j.seenBatch = j.batch;
    j.onWorker = isWorker;
    volatile int sink = 0;
    for (int i = 0; i < j.work; ++i)
        sink = sink + i;
    ++j.runs;
}

struct Jobs
{
    Jobs()
    {
        for (size_t i = 0; i < jobs.size(); ++i)
            pointers[i] = &jobs[i];
    }

    std::array<Job, velmora::HostPool::maxJobs> jobs;
    std::array<void*, velmora::HostPool::maxJobs> pointers{};
};

TEST (HostPoolStress, EveryJobRunsExactlyOncePerBatch)
{
    velmora::HostPool pool;
    pool.startWorkers (velmora::HostPool::maxWorkers);
    Jobs batchJobs;
    auto& jobs = batchJobs.jobs;

    isWorker = false;
    long jobsOnWorkers = 0;
    std::minstd_rand random (7);
    for (int batch = 0; batch < batchCount; ++batch)
    {
        const int count = 2 + static_cast<int> (random() % (velmora::HostPool::maxJobs - 1));
        for (int i = 0; i < count; ++i)
            jobs[static_cast<size_t> (i)] = Job{batch, 0, -1, false, static_cast<int> (random() % 200)};
        pool.runBatch (runJob, batchJobs.pointers.data(), count);
        for (int i = 0; i < count; ++i)
        {
            const auto& job = jobs[static_cast<size_t> (i)];
            ASSERT_EQ (job.runs, 1) << "batch " << batch << " job " << i;
            ASSERT_EQ (job.seenBatch, batch);
            jobsOnWorkers += job.onWorker ? 1 : 0;
        }
    }
    EXPECT_GT (jobsOnWorkers, 0);
    RecordProperty ("jobsOnWorkers", std::to_string (jobsOnWorkers));
}

// Six jobs and one worker: the two share the batch by claiming, and the caller comes back only
// when all six are done.
TEST (HostPoolStress, OneWorkerSharesSixJobsWithTheCaller)
{
    velmora::HostPool pool;
    pool.startWorkers (1);
    Jobs batchJobs;

    isWorker = false;
    for (int batch = 0; batch < batchCount / 10; ++batch)
    {
        for (auto& job : batchJobs.jobs)
            job = Job{batch, 0, -1, false, 100};
        pool.runBatch (runJob, batchJobs.pointers.data(), velmora::HostPool::maxJobs);
        for (const auto& job : batchJobs.jobs)
            ASSERT_EQ (job.runs, 1) << "batch " << batch;
    }
}

// A worker that has run out of jobs spins a moment, then sleeps, and is signalled only when it
// sleeps. Batches that come while it spins, while it is going to sleep and after it sleeps must all
// reach it: each batch is two jobs that wait for each other, so the caller cannot finish one alone,
// and a batch the worker missed waits for its idle time-out. With one worker, which every batch
// needs, any wake-up by the time-out to a waiting batch is a missed one. The gaps sweep the spin
// window many times over.
TEST (HostPoolStress, AWorkerGoingToSleepNeverMissesABatch)
{
    velmora::HostPool pool;
    pool.startWorkers (1);
    static std::atomic<int> arrived;
    auto meet = [] (void*, int)
    {
        arrived.fetch_add (1);
        while (arrived.load() < 2)
            std::this_thread::yield();
    };
    Jobs batchJobs;

    std::minstd_rand random (11);
    for (int batch = 0; batch < batchCount / 50; ++batch)
    {
        const auto gap = std::chrono::microseconds (random() % (3 * velmora::HostPool::spinMicroseconds));
        const auto gapEnd = std::chrono::steady_clock::now() + gap;
        while (std::chrono::steady_clock::now() < gapEnd)
        {
        }
        arrived = 0;
        pool.runBatch (meet, batchJobs.pointers.data(), 2);
        ASSERT_EQ (arrived.load(), 2);
        ASSERT_EQ (pool.lateWakeUps(), 0) << "batch " << batch;
    }
}

// Told when blocks begin, the workers a block's batch needed wake ahead of the next block, and a
// block that begins while they sleep signals them. When the instruments are gone and blocks keep
// coming without a batch, that must stop within a block or two: the early wake runs nothing (the
// last batch's jobs stay run once) and every worker ends up asleep rather than spinning on.
TEST (HostPoolStress, BlocksWithoutABatchRunNothingAndLetTheWorkersSleep)
{
    velmora::HostPool pool;
    pool.startWorkers (2);
    Jobs batchJobs;
    auto& jobs = batchJobs.jobs;

    const auto period = std::chrono::milliseconds (2);
    auto blockStart = std::chrono::steady_clock::now();
    auto nextBlock = [&]
    {
        blockStart += period;
        std::this_thread::sleep_until (blockStart);
        pool.beginBlock();
    };

    isWorker = false;
    for (int block = 0; block < 50; ++block)
    {
        nextBlock();
        for (int i = 0; i < 3; ++i)
            jobs[static_cast<size_t> (i)] = Job{block, 0, -1, false, 100};
        pool.runBatch (runJob, batchJobs.pointers.data(), 3);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ (jobs[static_cast<size_t> (i)].runs, 1) << "block " << block;
    }
    EXPECT_GT (pool.anticipatedWakeUps(), 0) << "the workers never woke ahead of a block";

    for (int block = 0; block < 5; ++block)
        nextBlock();
    const int settled = pool.anticipatedWakeUps();
    for (int block = 0; block < 50; ++block)
        nextBlock();
    EXPECT_EQ (pool.anticipatedWakeUps(), settled) << "workers still wake ahead of blocks without a batch";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (jobs[static_cast<size_t> (i)].runs, 1) << "a job of the last batch ran again";

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (1);
    while (pool.sleepingWorkers() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    EXPECT_EQ (pool.sleepingWorkers(), 2);
}

// Workers sleep on a 200 ms time-out; stopping must wake them rather than wait it out. The batch
// before the stop puts every worker into a fresh wait, so a stop that relied on the time-out would
// take nearly the full 200 ms, every time. A busy machine (a sanitizer build among parallel tests)
// can hold up any one stop past the bound as well: the quickest of a few tries is judged, which
// only a stop that waits out the time-out can never bring under it.
TEST (HostPoolStress, StopWakesSleepingWorkersAtOnce)
{
    const auto bound = std::chrono::milliseconds (velmora::HostPool::idleWaitMs / 2);
    auto quickest = std::chrono::steady_clock::duration::max();
    for (int attempt = 0; attempt < 5 && quickest >= bound; ++attempt)
    {
        velmora::HostPool pool;
        pool.startWorkers (velmora::HostPool::maxWorkers);
        Jobs batchJobs;
        pool.runBatch (runJob, batchJobs.pointers.data(), velmora::HostPool::maxJobs);

        const auto start = std::chrono::steady_clock::now();
        pool.stopWorkers();
        quickest = std::min (quickest, std::chrono::steady_clock::now() - start);
        EXPECT_FALSE (pool.hasWorkers());
    }
    EXPECT_LT (quickest, bound);
}
} // namespace
} // namespace hostPoolStressTest
