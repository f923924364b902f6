#include "support/AllocationCounter.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

// Present only where AddressSanitizer's runtime is linked in.
extern "C" int __asan_address_is_poisoned (const volatile void* address) __attribute__ ((weak));

namespace allocationCounterTest
{
// The compiler must not see through the pointer and reason about a deleted object.
int* opaque (int* p)
{
    int* volatile kept = p;
    return kept;
}

// A test that holds a scribbler must still let AddressSanitizer see a use after free: held back
// by the scribbler, a freed block would stay the program's and be read without a word.
TEST (FreedMemoryScribbler, LeavesReleasesToTheSanitizerWhereThereIsOne)
{
    if (__asan_address_is_poisoned == nullptr)
        GTEST_SKIP() << "no AddressSanitizer here";
    EXPECT_FALSE (velmora::test::FreedMemoryScribbler::scribbles());
    const velmora::test::FreedMemoryScribbler scribbler;
    auto* p = opaque (new int[64]);
    std::fill (p, p + 64, 7);
    delete[] p;
    EXPECT_EQ (__asan_address_is_poisoned (p), 1);
    // Code the sanitizer does not watch (this file, the framework) reads the pattern instead.
    int seen = 0;
    std::memcpy (&seen, p + 32, sizeof seen);
    EXPECT_EQ (seen, 0x55555555);
}

// Without a sanitizer the scribbler keeps a deleted block filled and apart until it ends, and
// then fails the test if anything wrote to the block after its deletion.
TEST (FreedMemoryScribbler, FailsTheTestWhenFreedMemoryWasWrittenTo)
{
    if (! velmora::test::FreedMemoryScribbler::scribbles())
        GTEST_SKIP() << "the sanitizer's allocator takes the releases here";

    {
        const velmora::test::FreedMemoryScribbler scribbler;
        int* p = opaque (new int (7));
        delete p;
        int* next = new int (8);
        EXPECT_NE (next, p) << "a deleted block was reused while the scribbler lived";
        delete next;
        int seen = 0;
        std::memcpy (&seen, p, sizeof seen);
        EXPECT_EQ (seen, 0x55555555);
    }

    EXPECT_NONFATAL_FAILURE (
        {
            const velmora::test::FreedMemoryScribbler scribbler;
            int* p = opaque (new int (7));
            delete p;
            *opaque (p) = 9;
        },
        "written to after their deletion");
}
} // namespace allocationCounterTest
