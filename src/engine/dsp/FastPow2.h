#pragma once

#include <bit>
#include <cstdint>

namespace velmora
{
/** 2^x with the fraction from a quadratic and the integer part added to the float's exponent
    field. Callers keep x within the float's exponent range (about -126..127). */
inline float fastPow2 (float x) noexcept
{
    auto n = static_cast<std::int32_t> (x);
    if (x < 0.0f)
        --n;
    const float f = x - static_cast<float> (n);
    const float p = (f * 0.3435f + 0.6565f) * f + 1.0f;
    return std::bit_cast<float> (std::bit_cast<std::int32_t> (p) + n * (std::int32_t (1) << 23));
}

/** The float whose bit pattern is (127 + x) * 2^23: a piecewise-linear 2^x that is exact at whole
    x, cheap enough for per-block envelope scale factors. x must stay within -127..128. */
inline float exponentScale (float x) noexcept
{
    return std::bit_cast<float> (static_cast<std::int32_t> ((127.0f + x) * 8388608.0f));
}
} // namespace velmora
