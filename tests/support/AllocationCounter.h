#pragma once

namespace velmora::test
{
// Counts heap allocations and mutex locks (pthread_mutex_lock, under std::mutex and the
// framework's critical sections) made on the current thread while an instance is alive, so a
// test can prove that an audio-thread path allocates nothing and never blocks on a lock.
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

    long count() const;
    // Always 0 in a thread-sanitizer build.
    long mutexLocks() const;
};

// True in the sanitizer builds, which link their own allocator and run the audio many times
// slower. The tests are compiled there as in the release build, so they cannot tell by themselves.
bool sanitizerBuild();
} // namespace velmora::test
