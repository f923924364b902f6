#include "processor/HostPool.h"

#include "platform/RealtimeThread.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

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
        auto worker = std::make_unique<Worker> (*this, "Velmora host " + juce::String (i), i - 1);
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

int HostPool::sleepingWorkers() const
{
    int count = 0;
    for (auto& worker : workers)
        count += worker->asleep.load (std::memory_order_relaxed) ? 1 : 0;
    return count;
}

juce::StringArray HostPool::workerNames() const
{
    juce::StringArray names;
    for (auto& worker : workers)
        names.add (worker->getThreadName());
    return names;
}

bool HostPool::claimAndRunJobs()
{
    auto seen = batch.snapshot();
    int index = 0;
    bool ran = false;
    while (batch.claim (seen, index))
    {
        jobFunction (jobs[index], index);
        jobsDone.fetch_add (1, std::memory_order_release);
        ran = true;
    }
    return ran;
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
    const int helpers = std::min (count - 1, static_cast<int> (workers.size()));
    workersThisBlock = std::max (workersThisBlock, helpers);
    // The workers of this batch look out for the next block from now on, not one block later.
    if (workersNeeded.load (std::memory_order_relaxed) < helpers)
        workersNeeded.store (helpers, std::memory_order_relaxed);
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

void HostPool::beginBlock()
{
    const auto now = nowNs();
    const auto sinceLast = currentBlockStart > 0 ? now - currentBlockStart : 0;
    currentBlockStart = now;
    const int needed = workersThisBlock;
    workersThisBlock = 0;
    workersNeeded.store (needed, std::memory_order_relaxed);

    // Averaged over a few blocks, as the host's own timing wavers; a change of block size or rate
    // is taken as it comes.
    if (sinceLast <= 0 || sinceLast > std::int64_t{maxBlockPeriodMs} * 1'000'000)
        period = 0;
    else if (period == 0 || std::abs (sinceLast - period) > period / 4)
        period = sinceLast;
    else
        period += (sinceLast - period) / 8;
    // A block can begin late (the caller woke late) but not early: the blocks' own timeline runs
    // along their earliest starts. Later starts pull it only a little.
    const bool steady = period > 0;
    const auto expected = onTime + period;
    if (!steady || onTime == 0 || now < expected || now - expected > period / 4)
        onTime = now;
    else
        onTime = expected + (now - expected) / 16;
    blockPeriod.store (period, std::memory_order_relaxed);
    nextBlockDue.store (steady ? onTime + period : 0, std::memory_order_relaxed);
    if (needed == 0 || workers.empty())
        return;

    std::int64_t window = std::int64_t{earlyWakeMicroseconds} * 1000;
    if (steady)
        window = std::min (window, period / 4);
    earlyWakeEnd.store (now + window, std::memory_order_relaxed);
    for (int i = 0; i < needed && i < static_cast<int> (workers.size()); ++i)
    {
        auto& worker = *workers[static_cast<size_t> (i)];
        if (worker.asleep.exchange (false, std::memory_order_seq_cst))
        {
            worker.wake.signal();
            anticipatedWakeUpCount.fetch_add (1, std::memory_order_relaxed);
        }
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

bool HostPool::isNeeded (const Worker& worker) const
{
    return worker.index < workersNeeded.load (std::memory_order_relaxed);
}

bool HostPool::spinForJobs (const Worker& worker, std::int64_t end) const
{
    for (int spins = 0;; ++spins)
    {
        if (batch.hasUnclaimed())
            return true;
        if (stopping.load (std::memory_order_relaxed) || worker.threadShouldExit())
            return false;
        // The clock read costs more than a look at the batch, so it is read only now and then.
        // A block that begins meanwhile may lengthen the spin by its early wake.
        if ((spins & 15) == 15)
        {
            const auto now = nowNs();
            if (now >= end && (now >= earlyWakeEnd.load (std::memory_order_relaxed) || !isNeeded (worker)))
                return false;
        }
        platform::spinPause();
    }
}

void HostPool::WakeEvent::signal()
{
    const std::lock_guard<std::mutex> hold (lock);
    signalled = true;
    condition.notify_one();
}

bool HostPool::WakeEvent::waitUntil (Clock::time_point end)
{
    std::unique_lock<std::mutex> hold (lock);
    const bool woken = condition.wait_until (hold, end, [this] { return signalled; });
    signalled = false;
    return woken;
}

HostPool::Worker::Worker (HostPool& owner, const juce::String& name, int workerIndex)
    : juce::Thread (name), pool (owner), index (workerIndex), leadNs (std::int64_t{initialLeadMicroseconds} * 1000)
{
}

bool HostPool::Worker::anticipateNextBlock()
{
    const auto due = pool.nextBlockDue.load (std::memory_order_relaxed);
    const auto period = pool.blockPeriod.load (std::memory_order_relaxed);
    if (due == 0 || !pool.isNeeded (*this))
        return false;
    const auto grace = std::min (std::int64_t{graceMicroseconds} * 1000, period / 4);
    if (nowNs() >= due + grace)
        return false;

    const auto maxLead = std::min (std::int64_t{maxLeadMicroseconds} * 1000, period / 4);
    leadNs = juce::jlimit (std::min (std::int64_t{minLeadMicroseconds} * 1000, maxLead), maxLead, leadNs);
    const auto wakeAt = Clock::time_point (std::chrono::duration_cast<Clock::duration> (
        std::chrono::nanoseconds (due - leadNs)));

    const bool signalled = sleepUntil (wakeAt);
    if (threadShouldExit() || pool.stopping.load())
        return true;
    if (!pool.isNeeded (*this))
        return true;

    // Woken by the block (or its batch) rather than by the clock, or a new block began while this
    // worker slept: it woke too late.
    const bool late = signalled || pool.nextBlockDue.load (std::memory_order_relaxed) != due;
    // Up by a quarter when late, down by a sixteenth when in time: the lead settles where about
    // one wake-up in five comes late, most of them by a little. A target of one in twenty spun
    // half as much again for hardly quicker wake-ups where this was measured.
    if (late)
        leadNs = std::min (leadNs + leadNs / 4, maxLead);
    else
        leadNs -= leadNs / 16;
    if (!signalled)
        pool.anticipatedWakeUpCount.fetch_add (1, std::memory_order_relaxed);
    pool.spinForJobs (*this, due + grace);
    return true;
}

bool HostPool::Worker::sleepUntil (Clock::time_point end)
{
    asleep.store (true, std::memory_order_seq_cst);
    // A batch published before the flag was set may have counted this worker as awake: it counts
    // as a signal.
    bool signalled = pool.batch.hasUnclaimed();
    if (!signalled)
        signalled = wake.waitUntil (end);
    // Whoever cleared the flag is about to signal: take that signal now, or it would cut the next
    // sleep short.
    if (!asleep.exchange (false, std::memory_order_seq_cst) && !signalled)
        signalled = wake.waitUntil (Clock::now() + std::chrono::milliseconds (idleWaitMs));
    return signalled;
}

void HostPool::Worker::run()
{
    // Where the OS refuses real-time scheduling the thread keeps the highest ordinary priority
    // it was started with.
    platform::requestRealtimeScheduling();

    // An idle worker that woke by its time-out to nothing goes back to sleep without spinning.
    bool lookOut = true;
    while (!threadShouldExit() && !pool.stopping.load())
    {
        const bool ran = pool.claimAndRunJobs();
        if ((ran || lookOut) && pool.spinForJobs (*this, nowNs() + std::int64_t{spinMicroseconds} * 1000))
        {
            lookOut = true;
            continue;
        }
        if (anticipateNextBlock())
        {
            // Any batch that came meanwhile is claimed next, and is followed by a spin.
            lookOut = false;
            continue;
        }
        lookOut = sleepUntil (Clock::now() + std::chrono::milliseconds (idleWaitMs));
        if (!lookOut && pool.batch.hasUnclaimed())
            pool.lateWakeUpCount.fetch_add (1, std::memory_order_relaxed);
    }
    finished.store (true, std::memory_order_release);
}
} // namespace velmora
