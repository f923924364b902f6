#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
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
//
// Between blocks the workers a batch needed sleep until shortly before the next block is due
// (one block period after the last one began) and spin from there, so that the first batch of a
// block finds them awake as well. How early they wake adapts to how late the system delivers a
// timed wake-up. A block that begins while they still sleep signals them at once, ahead of the
// work that leads up to its batch. A block without a batch ends this: idle workers then sleep
// until a batch needs them again.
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
    // How long workers woken at the start of a block wait for its first batch, at most a quarter
    // of the block period.
    static constexpr int earlyWakeMicroseconds = 500;
    // How far ahead of the next block a worker sets its timed wake-up: it starts at the initial
    // lead, grows whenever the block came first and shrinks whenever the worker was in time,
    // between the bounds (the upper one at most a quarter of the block period). After the block
    // is due the worker waits a grace period (at most a quarter of the period) longer for a late
    // block before it sleeps.
    static constexpr int initialLeadMicroseconds = 200;
    static constexpr int minLeadMicroseconds = 20;
    static constexpr int maxLeadMicroseconds = 1000;
    static constexpr int graceMicroseconds = 500;
    // Blocks further apart than this are not a stream of blocks worth staying awake for.
    static constexpr int maxBlockPeriodMs = 100;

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

    // How often a worker woke ahead of a block (by its timed wake-up or by the block's early
    // signal) to look out for a batch. Grows by up to one per needed worker and block while
    // batches come, and stops growing once a block passes without one.
    int anticipatedWakeUps() const { return anticipatedWakeUpCount.load (std::memory_order_relaxed); }

    // Workers waiting on their wake-up event right now (for a block ahead or with nothing to do).
    int sleepingWorkers() const;

    // Called by the batches' caller (the audio thread) when a block begins, before the work that
    // leads up to the block's batches. Times the block period, and when the last block had a
    // batch, signals the workers it needed that still sleep. Without these calls the workers spin
    // only for a moment after a batch and are woken by the next. No allocation; system calls only
    // for workers that sleep.
    void beginBlock();

    // Runs jobs[0..count) once each and returns when all have finished. In parallel when there are
    // two or more jobs and any workers, else one after the other on the calling thread. Called by
    // one thread at a time (the audio thread); jobs must stay valid until it returns.
    void runBatch (JobFunction function, void* const* jobs, int count);

private:
    using Clock = std::chrono::steady_clock;

    // An auto-reset event with a wait to a point in time: the block period is only a few
    // milliseconds, too short for waits in whole milliseconds.
    class WakeEvent
    {
    public:
        void signal();
        // True when signalled (and resets it), false when the time came first.
        bool waitUntil (Clock::time_point end);

    private:
        std::mutex lock;
        std::condition_variable condition;
        bool signalled = false;
    };

    struct Worker : juce::Thread
    {
        Worker (HostPool& owner, const juce::String& name, int index);
        void run() override;
        // Waits for the batch of the block due next, when this worker is one the last batches
        // needed; false when it is not or that block has passed.
        bool anticipateNextBlock();
        // Sleeps on the event until signalled or end; true when signalled or when a batch was
        // waiting already.
        bool sleepUntil (Clock::time_point end);

        HostPool& pool;
        const int index;
        WakeEvent wake;
        // How far ahead of a block this worker's timed wake-up is set; its own thread only.
        std::int64_t leadNs;
        // Set just before the worker waits on its event; whoever resets it owes the signal.
        std::atomic<bool> asleep{false};
        std::atomic<bool> finished{false};
    };

    static std::int64_t nowNs()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds> (Clock::now().time_since_epoch()).count();
    }

    // True when it ran any job.
    bool claimAndRunJobs();
    // Spins until end (or, for a needed worker, the end of the current block's early wake, if
    // later) for a batch with jobs to claim; false when none came.
    bool spinForJobs (const Worker& worker, std::int64_t end) const;
    bool isNeeded (const Worker& worker) const;
    void wakeWorkersFor (int count);

    std::vector<std::unique_ptr<Worker>> workers;
    std::atomic<bool> stopping{false};
    BatchClaim batch;
    std::atomic<int> jobsDone{0};
    std::atomic<int> lateWakeUpCount{0};
    std::atomic<int> anticipatedWakeUpCount{0};

    // The block timing, written by the batches' caller and read by the workers as hints only:
    // whether a batch runs, and who runs it, is settled by the claims and the sleep flags.
    // Times in nanoseconds of Clock; 0 when unknown.
    std::atomic<int> workersNeeded{0};          // by the batches of the last block
    std::atomic<std::int64_t> nextBlockDue{0};  // one block period after the current block began
    std::atomic<std::int64_t> earlyWakeEnd{0};  // until when the current block's early wake lasts
    std::atomic<std::int64_t> blockPeriod{0};

    // The caller's own.
    std::int64_t currentBlockStart = 0;
    std::int64_t period = 0;
    std::int64_t onTime = 0;
    int workersThisBlock = 0;

    // Written by the batch's caller before the batch is published; read only by the holder
    // of a claim, which finishes before the next batch can be set up.
    JobFunction jobFunction = nullptr;
    void* const* jobs = nullptr;
};
} // namespace velmora
