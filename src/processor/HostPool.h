#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace velmora
{
// The claim state of one batch of jobs in a single atomic word: generation (bits 32..63), job
// count (16..31) and next unclaimed job (0..15). A claim is a compare-exchange of the whole word,
// so it can only succeed within the batch it was read from: a claimer pre-empted between reading
// the word and claiming finds a newer batch and never takes a job index past that batch's count.
class BatchClaim
{
public:
    // Starts a new batch of count jobs; every word read before is stale from now on.
    void publish (int count);

    std::uint64_t snapshot() const { return word.load (std::memory_order_acquire); }

    // True while the current batch has a job that nobody has claimed. Sequentially consistent with
    // publish(), so that a worker going to sleep and the caller deciding whom to wake cannot both
    // miss each other.
    bool hasUnclaimed() const;

    // Claims the next job, starting from the word the caller last saw (updated in place). False
    // when the current batch has no job left.
    bool claim (std::uint64_t& seen, int& index);

private:
    static constexpr int countShift = 16;
    static constexpr std::uint64_t indexMask = 0xffff;
    static constexpr int generationShift = 32;

    std::atomic<std::uint64_t> word{0};
    std::uint32_t generation = 0;
};

// Renders the per-string hosted instruments of one audio block in parallel. The audio thread
// publishes a batch of jobs, makes sure that one worker fewer than there are jobs is awake (it is
// the last pair of hands itself), claims jobs alongside the workers and waits for the batch to
// finish. A worker that runs out of jobs spins for a moment before it sleeps, so that the next
// batch of the same block finds it awake: waking a sleeping thread costs tens of microseconds,
// a large part of a hosted instrument's block. Only sleeping workers are signalled. The hand-off
// is lock-free apart from the wake-up events; the wait for its own batch is the only place where
// the audio thread waits.
class HostPool
{
public:
    // What a claimed job runs: the job pointer of the batch and its index.
    using JobFunction = void (*) (void* job, int index);

    static constexpr int maxWorkers = 5;
    static constexpr int maxJobs = 6;
    static constexpr int idleWaitMs = 200;
    static constexpr int stopTimeoutMs = 2000;
    static constexpr int spinsBeforeYield = 200;
    // How long a worker that has run out of jobs keeps looking for the next batch before it
    // sleeps: long enough to bridge the hand-back and set-up between two batches of one block,
    // short enough to cost little of the block period when the next batch is a block away.
    static constexpr int spinMicroseconds = 50;

    HostPool() = default;
    ~HostPool();

    HostPool (const HostPool&) = delete;
    HostPool& operator= (const HostPool&) = delete;

    // One worker per logical processor beyond the audio thread's own, between 1 and 5.
    static int workerCountFor (int logicalProcessors);

    // Stops any running workers, then starts count workers (clamped to 1..5) named "Velmora host 1"
    // upwards. Allocates; never call it from the audio thread.
    void startWorkers (int count);

    // Wakes every worker and joins it; each ends at once rather than at its idle time-out.
    void stopWorkers();

    bool hasWorkers() const { return !workers.empty(); }
    int numWorkers() const { return static_cast<int> (workers.size()); }
    juce::StringArray workerNames() const;

    // How often a worker woke by its idle time-out to a batch that still had jobs to hand out: a
    // batch that nobody signalled it for. Only when more workers sleep than a batch needs is this
    // not a missed wake-up.
    int lateWakeUps() const { return lateWakeUpCount.load (std::memory_order_relaxed); }

    // Runs jobs[0..count) once each and returns when all have finished. In parallel when there are
    // two or more jobs and any workers, else one after the other on the calling thread. Called by
    // one thread at a time (the audio thread); jobs must stay valid until it returns.
    void runBatch (JobFunction function, void* const* jobs, int count);

private:
    struct Worker : juce::Thread
    {
        Worker (HostPool& owner, const juce::String& name);
        void run() override;

        HostPool& pool;
        juce::WaitableEvent wake;
        // Set just before the worker waits on its event; whoever resets it owes the signal.
        std::atomic<bool> asleep{false};
        std::atomic<bool> finished{false};
    };

    void claimAndRunJobs();
    // Spins up to spinMicroseconds for a batch with jobs to claim; false when none came.
    bool spinForJobs (const Worker& worker) const;
    void wakeWorkersFor (int count);

    std::vector<std::unique_ptr<Worker>> workers;
    std::atomic<bool> stopping{false};
    BatchClaim batch;
    std::atomic<int> jobsDone{0};
    std::atomic<int> lateWakeUpCount{0};

    // Written by the batch's caller before the batch is published; read only by the holder
    // of a claim, which finishes before the next batch can be set up.
    JobFunction jobFunction = nullptr;
    void* const* jobs = nullptr;
};
} // namespace velmora
