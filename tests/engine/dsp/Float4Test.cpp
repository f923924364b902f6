#include "engine/dsp/Float4.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace velmora
{
namespace float4Test
{
// The same bits, or both NaN.
bool sameResult (float a, float b)
{
    return std::bit_cast<std::uint32_t> (a) == std::bit_cast<std::uint32_t> (b) || (std::isnan (a) && std::isnan (b));
}
} // namespace float4Test

// Lane code stands in for scalar loops to the bit, so floor and the magnitude must be std::floor
// and std::abs exactly: signed zeros, the halves, the edge at 2^23 where the conversion stops,
// values no int holds, the infinities and NaN, and a sweep over the whole range of floats.
TEST (Float4, FloorAndMagnitudeAreTheScalarsToTheBit)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> xs { 0.0f, -0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 1.5f, -1.5f, -0.999999f, 0.999999f, 1.0e-30f, -1.0e-30f,
                            8388607.5f, -8388607.5f, 8388608.0f, -8388608.0f, std::nextafter (8388608.0f, 0.0f),
                            -std::nextafter (8388608.0f, 0.0f), 3.0e9f, -3.0e9f, 1.0e30f, -1.0e30f, inf, -inf, nan, -nan };
    for (std::uint32_t bits = 0; bits < 0xffffff00u; bits += 65521u)
        xs.push_back (std::bit_cast<float> (bits));
    while (xs.size() % kFloat4Width != 0)
        xs.push_back (0.25f);
    for (std::size_t i = 0; i < xs.size(); i += kFloat4Width)
    {
        float floors[kFloat4Width], magnitudes[kFloat4Width];
        store4 (floor4 (load4 (&xs[i])), floors);
        store4 (magnitude4 (load4 (&xs[i])), magnitudes);
        for (std::size_t j = 0; j < kFloat4Width; ++j)
        {
            ASSERT_TRUE (float4Test::sameResult (floors[j], std::floor (xs[i + j]))) << xs[i + j] << " floored to " << floors[j];
            ASSERT_TRUE (float4Test::sameResult (magnitudes[j], std::abs (xs[i + j]))) << xs[i + j] << " gave " << magnitudes[j];
        }
    }
}
} // namespace velmora
