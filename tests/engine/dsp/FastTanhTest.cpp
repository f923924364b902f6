#include "engine/dsp/FastTanh.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace velmora
{
TEST (FastTanh, StaysWithinFiveTenMillionthsOfTanhOddAndInsideTheRails)
{
    // Every 101st float from 1e-30 to 32: the small arguments where a cheap tanh loses its relative
    // precision, the knee, and the rails.
    double worst = 0.0;
    float worstAt = 0.0f, pastRail = 0.0f, notOdd = 0.0f;
    for (std::uint32_t bits = std::bit_cast<std::uint32_t> (1.0e-30f); bits < std::bit_cast<std::uint32_t> (32.0f); bits += 101)
    {
        const float x = std::bit_cast<float> (bits);
        const float y = fastTanh (x);
        const double exact = std::tanh ((double) x);
        const double relative = std::abs ((double) y - exact) / exact;
        if (relative > worst)
        {
            worst = relative;
            worstAt = x;
        }
        if (y > 1.0f)
            pastRail = x;
        if (fastTanh (-x) != -y)
            notOdd = x;
    }
    EXPECT_LT (worst, 5.0e-7) << "at " << worstAt;
    EXPECT_EQ (pastRail, 0.0f) << "past 1 at this argument";
    EXPECT_EQ (notOdd, 0.0f) << "not odd at this argument";

    EXPECT_EQ (fastTanh (0.0f), 0.0f);
    EXPECT_EQ (fastTanh (9.5f), 1.0f);
    EXPECT_EQ (fastTanh (std::numeric_limits<float>::infinity()), 1.0f);
    EXPECT_EQ (fastTanh (-std::numeric_limits<float>::infinity()), -1.0f);
    EXPECT_EQ (fastTanh (std::numeric_limits<float>::max()), 1.0f);
    EXPECT_TRUE (std::isnan (fastTanh (std::numeric_limits<float>::quiet_NaN())));
}
} // namespace velmora
