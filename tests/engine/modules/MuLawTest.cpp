#include "engine/modules/MuLaw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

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

// The tape unit's four-lane round trip against the one-sample form, to the bit: every 16-bit level
// and points between levels, the rails and past them, NaN, the infinities and signed zeros, each
// in every lane beside other values.
TEST (MuLaw, FourLaneRoundTripGivesTheOneSampleFormToTheBit)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    std::vector<float> inputs { 0.0f, -0.0f, inf, -inf, std::numeric_limits<float>::quiet_NaN(), 1.0e30f, -1.0e30f,
                                1.0f, -1.0f, 2.0f, -2.0f, 1.0e-30f, -1.0e-30f };
    for (int level = -32780; level <= 32780; ++level)
        for (const float offset : { 0.0f, 0.25f, 0.5f, 0.999f, -0.25f })
            inputs.push_back ((static_cast<float> (level) + offset) / 32768.0f);
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> any (-1.2f, 1.2f);
    for (std::size_t i = 0; i < inputs.size(); ++i)
        for (std::size_t lane = 0; lane < 4; ++lane)
        {
            Float4 x { any (rng), any (rng), any (rng), any (rng) };
            x[lane] = inputs[i];
            const Float4 lanes = muLawRoundTrip4 (x);
            for (std::size_t k = 0; k < 4; ++k)
            {
                const float one = muLawRoundTrip (x[k]);
                ASSERT_EQ (0, std::memcmp (&one, &lanes[k], sizeof (float))) << "input " << x[k] << " lane " << k;
            }
        }
}
} // namespace velmora
