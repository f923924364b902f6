/*
 * Checks fastTanh against double-precision tanh across the float range, on scalars, on four-lane
 * Float4 values and, on x86, on eight-lane Float8 values. The scalar test measures the worst
 * relative error and checks oddness and that the result never exceeds 1. The lane tests require
 * each lane to produce exactly the bits of the scalar call on that lane's input, special values
 * included. The Float8 path runs only through an AVX-targeted helper, and only when the processor
 * reports AVX.
 */
#include "engine/dsp/FastTanh.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace velmora
{
TEST (FastTanh, StaysWithinFiveTenMillionthsOfTanhOddAndInsideTheRails)
{
    // Every 101st float from 1e-30 to 32: the small arguments where a cheap tanh loses its relative
    // precision, the knee, and the rails.
    double worst = 0.0;
    float worstAt = 0.0f, pastRail = 0.0f, notOdd = 0.0f;
    // Stepping the bit pattern visits every 101st representable float, so tiny magnitudes are
    // sampled as densely as large ones.
    for (std::uint32_t bits = std::bit_cast<std::uint32_t> (1.0e-30f); bits < std::bit_cast<std::uint32_t> (32.0f); bits += 101)
    {
        const float x = std::bit_cast<float> (bits);
        const float y = fastTanh (x);
        const double exact = std::tanh ((double) x);
        // Relative error, because near zero tanh(x) is about x, and an absolute bound would hide
        // large proportional errors there.
        const double relative = std::abs ((double) y - exact) / exact;
        if (relative > worst)
        {
            worst = relative;
            worstAt = x;
        }
        if (y > 1.0f)
            pastRail = x;
        // Compared by value, so a zero result and its negation count as equal.
        if (fastTanh (-x) != -y)
            notOdd = x;
    }
    EXPECT_LT (worst, 5.0e-7) << "at " << worstAt;
    EXPECT_EQ (pastRail, 0.0f) << "past 1 at this argument";
    EXPECT_EQ (notOdd, 0.0f) << "not odd at this argument";

    EXPECT_EQ (fastTanh (0.0f), 0.0f);
    // From 9.5 upward the result is exactly 1, as it is for the largest float and for infinity.
    EXPECT_EQ (fastTanh (9.5f), 1.0f);
    EXPECT_EQ (fastTanh (std::numeric_limits<float>::infinity()), 1.0f);
    EXPECT_EQ (fastTanh (-std::numeric_limits<float>::infinity()), -1.0f);
    EXPECT_EQ (fastTanh (std::numeric_limits<float>::max()), 1.0f);
    EXPECT_TRUE (std::isnan (fastTanh (std::numeric_limits<float>::quiet_NaN())));
}

TEST (FastTanh, FourLanesGiveEachLaneTheBitsOfTheSingleValue)
{
    // The filters that step side by side must sound as they would one by one.
    const float inf = std::numeric_limits<float>::infinity();
    int differing = 0;
    for (int i = -40000; i < 40000; i += 4)
    {
        // Each lane gets inputs on a different scale, and the last lane gets infinity on every
        // third i.
        const Float4 x { (float) i * 3.1e-4f, (float) i * 1.7e-9f, -(float) i * 2.3e-2f, i % 3 == 0 ? inf : (float) i * 0.9f };
        const Float4 y = fastTanh (x);
        for (int lane = 0; lane < 4; ++lane)
            differing += std::bit_cast<std::uint32_t> (y[lane]) != std::bit_cast<std::uint32_t> (fastTanh (x[lane])) ? 1 : 0;
    }
    EXPECT_EQ (differing, 0);
    const Float4 special = fastTanh (Float4 { std::numeric_limits<float>::quiet_NaN(), -inf, -0.0f, 1.0e-30f });
    EXPECT_TRUE (std::isnan (special[0]));
    EXPECT_EQ (special[1], -1.0f);
    EXPECT_TRUE (std::signbit (special[2]) && special[2] == 0.0f);
    EXPECT_EQ (special[3], 1.0e-30f);
}

#if defined(__x86_64__) || defined(__i386__)
namespace fastTanhTest
{
// The AVX target lets Float8 code compile in this function alone, and noinline keeps it out of
// callers built without AVX. memcpy moves the data in and out of the vector.
__attribute__ ((target ("avx"), noinline)) void tanhEight (const float* in, float* out)
{
    Float8 x;
    std::memcpy (&x, in, sizeof (x));
    x = fastTanh (x);
    std::memcpy (out, &x, sizeof (x));
}
} // namespace fastTanhTest

TEST (FastTanh, EightLanesGiveEachLaneTheBitsOfTheSingleValue)
{
    // Calling tanhEight without AVX would execute instructions the processor does not have.
    if (! processorHasAvx())
        GTEST_SKIP() << "no AVX here";
    const float inf = std::numeric_limits<float>::infinity();
    int differing = 0;
    for (int i = -40000; i < 40000; i += 8)
    {
        const float x[8] = { (float) i * 3.1e-4f, (float) i * 1.7e-9f, -(float) i * 2.3e-2f, i % 3 == 0 ? inf : (float) i * 0.9f,
                             (float) i * 1.1e-3f, -(float) i * 4.9e-5f, (float) i * 2.2e-1f, i % 5 == 0 ? -inf : (float) i * 7.0e-3f };
        float y[8];
        fastTanhTest::tanhEight (x, y);
        for (int lane = 0; lane < 8; ++lane)
            differing += std::bit_cast<std::uint32_t> (y[lane]) != std::bit_cast<std::uint32_t> (fastTanh (x[lane])) ? 1 : 0;
    }
    EXPECT_EQ (differing, 0);
    const float special[8] = { std::numeric_limits<float>::quiet_NaN(), -inf, -0.0f, 1.0e-30f, 9.0f, -9.5f, 1.0e38f, 0.0f };
    float out[8];
    fastTanhTest::tanhEight (special, out);
    EXPECT_TRUE (std::isnan (out[0]));
    // Lane 0 holds NaN and is checked with isnan above, because NaN bits may differ. Every other
    // lane must match the scalar result to the bit.
    for (int lane = 1; lane < 8; ++lane)
        EXPECT_EQ (std::bit_cast<std::uint32_t> (out[lane]), std::bit_cast<std::uint32_t> (fastTanh (special[lane]))) << lane;
}
#endif
} // namespace velmora
