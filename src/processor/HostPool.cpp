#include "processor/HostPool.h"

#include "platform/RealtimeThread.h"

#include <chrono>

namespace velmora
{
void BatchClaim::publish (int count)
{
    ++generation;
    word.store ((static_cast<std::uint64_t> (generation) << generationShift) |
                    (static_cast<std::uint64_t> (count) << countShift),
                std::memory_order_seq_cst);
}

bool BatchClaim::hasUnclaimed() const
{
    const auto current = word.load (std::memory_order_seq_cst);
    return (current & indexMask) < ((current >> countShift) & indexMask);
}

bool BatchClaim::claim (std::uint64_t& seen, int& index)
{
    for (;;)
    {
        const auto next = static_cast<int> (seen & indexMask);
        const auto count = static_cast<int> ((seen >> countShift) & indexMask);
        if (next >= count)
            return false;
        if (word.compare_exchange_weak (seen, seen + 1, std::memory_order_acq_rel, std::memory_order_acquire))
        {
            index = next;
            ++seen;
            return true;
        }
    }
}

HostPool::~HostPool()
{
    stopWorkers();
}

int HostPool::workerCountFor (int logicalProcessors)
{
    return juce::jlimit (1, maxWorkers, logicalProcessors - 1);
}

void HostPool::startWorkers (int count)
{
    stopWorkers();
    stopping.store (false);
    count = juce::jlimit (1, maxWorkers, count);
    for (int i = 1; i <= count; ++i)
    {
        auto worker = std::make_unique<Worker> (*this, "Velmora host " + juce::String (i));
        worker->startThread (juce::Thread::Priority::highest);
        workers.push_back (std::move (worker));
    }
}

void HostPool::stopWorkers()
{
    stopping.exchange (true);
    for (auto& worker : workers)
    {
        worker->wake.signal();
        worker->stopThread (stopTimeoutMs);
        // The framework's join is not visible to a race detector; reading the flag that run() sets
        // last orders every access of the thread before the worker is deleted.
        worker->finished.load (std::memory_order_acquire);
    }
    while (!workers.empty())
        workers.pop_back();
}

juce::StringArray HostPool::workerNames() const
{
    juce::StringArray names;
    for (auto& worker : workers)
        names.add (worker->getThreadName());
    return names;
}

void HostPool::claimAndRunJobs()
{
    auto seen = batch.snapshot();
    int index = 0;
    while (batch.claim (seen, index))
    {
        jobFunction (jobs[index], index);
        jobsDone.fetch_add (1, std::memory_order_release);
    }
}

void HostPool::runBatch (JobFunction function, void* const* jobArray, int count)
{
    if (count < 2 || workers.empty())
    {
        for (int i = 0; i < count; ++i)
            function (jobArray[i], i);
        return;
    }

    jassert (count <= maxJobs);
    jobFunction = function;
    jobs = jobArray;
    jobsDone.store (0, std::memory_order_relaxed);
    batch.publish (count);

    wakeWorkersFor (count);
    claimAndRunJobs();

    for (int spins = 0; jobsDone.load (std::memory_order_acquire) < count; ++spins)
    {
        if (spins >= spinsBeforeYield)
            platform::yieldProcessor();
        else
            platform::spinPause();
    }
}

void HostPool::wakeWorkersFor (int count)
{
    // The batch is published before the flags are read, and a worker sets its flag before it looks
    // for jobs a last time: a worker counted as awake here is bound to find this batch.
    int awake = 0;
    for (auto& worker : workers)
        awake += worker->asleep.load (std::memory_order_seq_cst) ? 0 : 1;
    int toWake = count - 1 - awake;
    for (auto& worker : workers)
    {
        if (toWake <= 0)
            break;
        if (worker->asleep.exchange (false, std::memory_order_seq_cst))
        {
            worker->wake.signal();
            --toWake;
        }
    }
}

bool HostPool::spinForJobs (const Worker& worker) const
{
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::microseconds (spinMicroseconds);
    for (int spins = 0;; ++spins)
    {
        if (batch.hasUnclaimed())
            return true;
        if (stopping.load (std::memory_order_relaxed) || worker.threadShouldExit())
            return false;
        // The clock read costs more than a look at the batch, so it is read only now and then.
        if ((spins & 15) == 15 && Clock::now() >= end)
            return false;
        platform::spinPause();
    }
}

HostPool::Worker::Worker (HostPool& owner, const juce::String& name) : juce::Thread (name), pool (owner)
{
}

void HostPool::Worker::run()
{
    // Where the OS refuses real-time scheduling the thread keeps the highest ordinary priority
    // it was started with.
    platform::requestRealtimeScheduling();

    while (!threadShouldExit() && !pool.stopping.load())
    {
        pool.claimAndRunJobs();
        if (pool.spinForJobs (*this))
            continue;
        asleep.store (true, std::memory_order_seq_cst);
        // A batch published before the flag was set may have counted this worker as awake.
        if (!pool.batch.hasUnclaimed() && !wake.wait (idleWaitMs) && pool.batch.hasUnclaimed())
            pool.lateWakeUpCount.fetch_add (1, std::memory_order_relaxed);
        asleep.store (false, std::memory_order_relaxed);
    }
    finished.store (true, std::memory_order_release);
}
} // namespace velmora
