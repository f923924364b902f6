#pragma once

namespace velmora::test
{
// Counts heap allocations made on the current thread while an instance is alive, so a test
// can prove that an audio-thread path allocates nothing.
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

    long count() const;
};
} // namespace velmora::test
