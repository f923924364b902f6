#include "engine/modules/MuLaw.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace velmora
{
TEST (MuLaw, EncodesTheKnownCases)
{
    const struct
    {
        std::int32_t sample;
        int code;
    } cases[] = {
        { 0, 0xFF }, { 3, 0xFF }, { 4, 0xFE }, { -1, 0x7E }, { -4, 0x7E }, { -5, 0x7E }, { -9, 0x7D },
        { 32767, 0x80 }, { -32768, 0x00 }, { 32635, 0x80 }, { 32636, 0x80 }, { -32636, 0x00 },
        { 65536, 0xFF },           // only the low 16 bits count
        { 65536 + 4, 0xFE },
        { 0x1FFFF, 0x7E },         // low 16 bits 0xFFFF read as -1
    };
    for (const auto& c : cases)
        EXPECT_EQ (encodeMuLaw (c.sample), c.code) << c.sample;
    EXPECT_EQ (decodeMuLaw (0xFF), 0);
    EXPECT_EQ (decodeMuLaw (0x80), 32124);
    EXPECT_EQ (decodeMuLaw (0x00), -32124);
}

TEST (MuLaw, EveryInputDecodesInsideItsSegmentStepAndTheCurveNeverFalls)
{
    int previous = -32768 * 2;
    for (int x = -32768; x <= 32767; ++x)
    {
        const auto code = encodeMuLaw (x);
        const int decoded = decodeMuLaw (code);
        ASSERT_GE (decoded, previous) << x;
        previous = decoded;

        const int m = std::abs (x >> 2);
        if (m >= 8159)
        {
            ASSERT_EQ (code, x >= 0 ? 0x80 : 0x00) << x;
            continue;
        }
        int segment = 0;
        while (m > (64 << segment) - 34)
            ++segment;
        // A code spans 2^(segment + 3) sample values; the 2 bits the 14-bit magnitude drops add up to 3.
        const int step = 1 << (segment + 3);
        const int allowed = x >= 0 ? step / 2 + 3 : step;
        ASSERT_LE (std::abs (decoded - x), allowed) << x;
    }
}
} // namespace velmora
