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

// While one is alive, memory released through operator delete, on any thread, is filled with a
// pattern and kept from reuse until the last one ends, so that code using an object after its
// deletion fails there and then, instead of now and then when the memory happens to hold another
// object by then. When the last one ends, a held block that no longer holds the pattern fails the
// running test: something wrote to it after its deletion.
//
// Under a sanitizer it does nothing and leaves every release to the sanitizer's allocator, whose
// quarantine keeps freed memory from reuse as well and reports any use of it from instrumented
// code, which a filled and held block would hide. The sanitizer builds' test programs have it fill
// freed memory with the same pattern, for the code it does not watch (the framework).
class FreedMemoryScribbler
{
public:
    FreedMemoryScribbler();
    ~FreedMemoryScribbler();
    // False where a sanitizer's allocator takes the releases instead.
    static bool scribbles();
    FreedMemoryScribbler (const FreedMemoryScribbler&) = delete;
    FreedMemoryScribbler& operator= (const FreedMemoryScribbler&) = delete;
};
} // namespace velmora::test
