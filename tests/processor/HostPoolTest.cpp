#include "processor/HostPool.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

namespace hostPoolTest
{
namespace
{
struct Job
{
    std::atomic<int> runs{0};
    std::atomic<std::thread::id> ranOn{};
};

void runJob (void* job, int)
{
    auto& j = *static_cast<Job*> (job);
    j.ranOn.store (std::this_thread::get_id());
    j.runs.fetch_add (1);
}

struct Batch
{
    explicit Batch (int count) : size (count)
    {
        for (int i = 0; i < count; ++i)
            pointers[static_cast<size_t> (i)] = &jobs[static_cast<size_t> (i)];
    }

    std::array<Job, velmora::HostPool::maxJobs> jobs;
    std::array<void*, velmora::HostPool::maxJobs> pointers{};
    int size;
};

TEST (HostPool, WorkerCountIsOneFewerThanTheProcessorsBetweenOneAndFive)
{
    const std::pair<int, int> cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 2}, {6, 5}, {12, 5}};
    for (auto [processors, workers] : cases)
        EXPECT_EQ (velmora::HostPool::workerCountFor (processors), workers) << processors;
}

TEST (HostPool, ClaimsHandOutEachJobOfABatchOnce)
{
    velmora::BatchClaim claims;
    auto seen = claims.snapshot();
    int index = -1;
    EXPECT_FALSE (claims.claim (seen, index)) << "nothing to claim before the first batch";

    claims.publish (3);
    seen = claims.snapshot();
    std::vector<int> taken;
    while (claims.claim (seen, index))
        taken.push_back (index);
    EXPECT_EQ (taken, (std::vector<int>{0, 1, 2}));
}

// A claimer that read the word of a six-job batch and was pre-empted before claiming must not,
// once a three-job batch has been fully claimed, take a fourth job of it (which would run a job
// outside the batch and end the caller's wait early).
TEST (HostPool, AStaleClaimNeverReachesPastTheNewBatch)
{
    velmora::BatchClaim claims;
    int index = -1;
    claims.publish (6);
    auto current = claims.snapshot();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (claims.claim (current, index));
    auto stale = claims.snapshot(); // six jobs, three taken
    while (claims.claim (current, index))
    {
    }

    claims.publish (3);
    current = claims.snapshot();
    while (claims.claim (current, index))
    {
    }
    auto staleOfLargerBatch = stale;
    EXPECT_FALSE (claims.claim (staleOfLargerBatch, index));

    // Same shape as the stale word (six jobs, three taken), but a newer batch: the stale claimer may
    // only take what a fresh reader would, the next job of the new batch.
    claims.publish (6);
    current = claims.snapshot();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (claims.claim (current, index));
    auto staleOfSameShape = stale;
    ASSERT_TRUE (claims.claim (staleOfSameShape, index));
    EXPECT_EQ (index, 3);
    ASSERT_TRUE (claims.claim (current, index));
    EXPECT_EQ (index, 4);
}

TEST (HostPool, WorkersAreNamedAndNumberedFromOne)
{
    velmora::HostPool pool;
    EXPECT_FALSE (pool.hasWorkers());
    pool.startWorkers (3);
    EXPECT_EQ (pool.workerNames(), juce::StringArray ({"Velmora host 1", "Velmora host 2", "Velmora host 3"}));
    pool.startWorkers (9);
    EXPECT_EQ (pool.numWorkers(), 5);
    pool.stopWorkers();
    EXPECT_FALSE (pool.hasWorkers());
}

TEST (HostPool, ASingleJobOrAnEmptyPoolRunsOnTheCallingThread)
{
    velmora::HostPool pool;
    Batch all (6);
    pool.runBatch (runJob, all.pointers.data(), all.size);
    for (auto& job : all.jobs)
    {
        EXPECT_EQ (job.runs.load(), 1);
        EXPECT_EQ (job.ranOn.load(), std::this_thread::get_id());
    }

    pool.startWorkers (4);
    Batch one (1);
    pool.runBatch (runJob, one.pointers.data(), one.size);
    EXPECT_EQ (one.jobs[0].runs.load(), 1);
    EXPECT_EQ (one.jobs[0].ranOn.load(), std::this_thread::get_id());
}

// The audio thread must not come back before the slowest job has finished.
TEST (HostPool, BatchReturnsOnlyWhenEveryJobHasFinished)
{
    velmora::HostPool pool;
    pool.startWorkers (1);
    static std::atomic<int> finished;
    finished = 0;
    auto slowJob = [] (void*, int index)
    {
        if (index == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        finished.fetch_add (1);
    };
    Batch six (6);
    for (int round = 0; round < 20; ++round)
    {
        finished = 0;
        pool.runBatch (slowJob, six.pointers.data(), six.size);
        ASSERT_EQ (finished.load(), 6);
    }
}

TEST (HostPool, JobsRunInParallelOnTheWorkers)
{
    velmora::HostPool pool;
    pool.startWorkers (1);
    // Both jobs wait for each other: the batch can only finish when the worker takes the second.
    static std::atomic<int> arrived;
    arrived = 0;
    auto meet = [] (void*, int)
    {
        arrived.fetch_add (1);
        while (arrived.load() < 2)
            std::this_thread::yield();
    };
    Batch two (2);
    pool.runBatch (meet, two.pointers.data(), two.size);
    EXPECT_EQ (arrived.load(), 2);
}
} // namespace
} // namespace hostPoolTest
