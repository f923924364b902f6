#include "engine/dsp/CubeRoot.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace velmora
{
namespace cubeRootTest
{
bool sameBits (float a, float b)
{
    return std::bit_cast<std::uint32_t> (a) == std::bit_cast<std::uint32_t> (b) || (std::isnan (a) && std::isnan (b));
}

// Every 251st float of either sign, subnormals to the largest, and the edges: the library's bits
// each time (a full sweep of all four billion agreed as well).
TEST (CubeRoot, GivesTheLibrarysBitsForEveryKindOfFloat)
{
    const float edges[] = { 0.0f, -0.0f, std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(),
                            std::nextafter (std::numeric_limits<float>::min(), 0.0f), 1.0f, 8.0f, 0.125f, 27.0f,
                            std::numeric_limits<float>::max(), std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN() };
    for (const float x : edges)
        for (const float signedX : { x, -x })
            ASSERT_TRUE (sameBits (cubeRoot (signedX), std::cbrt (signedX))) << signedX;

    for (std::uint64_t bits = 0; bits < 0x7f800000u; bits += 251)
        for (const std::uint32_t sign : { 0u, 0x80000000u })
        {
            const float x = std::bit_cast<float> (static_cast<std::uint32_t> (bits) | sign);
            ASSERT_TRUE (sameBits (cubeRoot (x), std::cbrt (x))) << std::hexfloat << x;
        }
}
} // namespace cubeRootTest
} // namespace velmora
