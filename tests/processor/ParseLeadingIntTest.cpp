/*
 * Checks parseLeadingInt against a table of texts. Leading spaces and one sign are accepted,
 * reading stops at the first non-digit, and text without digits reads as 0. Values past the int
 * range saturate at INT_MAX or INT_MIN instead of wrapping.
 */
#include "processor/ParseLeadingInt.h"

#include <gtest/gtest.h>

#include <climits>

namespace velmora
{
TEST (ParseLeadingInt, ReadsLikeAtoiButSaturates)
{
    const struct
    {
        const char* text;
        int expected;
    } cases[] = {
        {"", 0},
        {"abc", 0},
        {"7", 7},
        {"  -12x", -12},
        {"+3,4", 3},
        {"-", 0},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"4294967298", INT_MAX}, // would wrap onto 2 in a 32-bit reader
        {"-2147483648", INT_MIN},
        {"-99999999999999999999999", INT_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ (parseLeadingInt (c.text), c.expected) << c.text;
}
} // namespace velmora
