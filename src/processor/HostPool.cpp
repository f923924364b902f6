#include "processor/HostPool.h"

#include "platform/RealtimeThread.h"

namespace velmora
{
void BatchClaim::publish (int count)
{
    ++generation;
    word.store ((static_cast<std::uint64_t> (generation) << generationShift) |
                    (static_cast<std::uint64_t> (count) << countShift),
                std::memory_order_release);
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

    const int toWake = std::min (count - 1, numWorkers());
    for (int i = 0; i < toWake; ++i)
        workers[static_cast<size_t> (i)]->wake.signal();

    claimAndRunJobs();

    for (int spins = 0; jobsDone.load (std::memory_order_acquire) < count; ++spins)
        if (spins >= spinsBeforeYield)
            platform::yieldProcessor();
}

HostPool::Worker::Worker (HostPool& owner, const juce::String& name) : juce::Thread (name), pool (owner)
{
}

void HostPool::Worker::run()
{
    // Where the OS refuses real-time scheduling the thread keeps the highest ordinary priority
    // it was started with.
    platform::requestRealtimeScheduling();

    while (!threadShouldExit())
    {
        wake.wait (idleWaitMs);
        if (pool.stopping.load() || threadShouldExit())
            break;
        pool.claimAndRunJobs();
    }
    finished.store (true, std::memory_order_release);
}
} // namespace velmora
