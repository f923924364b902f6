#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace velmora
{
/** std::cbrt for a float, to the bit of the C library's on this platform (a quadratic first guess
    on the mantissa in 0.5..1, one rational refinement in double, the third of the exponent put
    back as a factor of 2^(1/3) and a power of two), with the mantissa and exponent read from the
    bits: the library's own splitting and rebuilding of the float are calls that cost more than the
    root. Zero, subnormals, infinities and NaN go to the library. CubeRootTest holds it to the
    library's bits. */
inline float cubeRoot (float x) noexcept
{
    const std::uint32_t bits = std::bit_cast<std::uint32_t> (x);
    const std::uint32_t magnitude = bits & 0x7fffffffu;
    if (magnitude < 0x00800000u || magnitude >= 0x7f800000u)
        return std::cbrt (x);
    // x = xm 2^xe with xm in [0.5, 1).
    const int xe = static_cast<int> (magnitude >> 23) - 126;
    const float xm = std::bit_cast<float> ((magnitude & 0x007fffffu) | 0x3f000000u);
    const auto m = static_cast<double> (xm);
    const auto u = static_cast<float> (0.492659620528969547 + (0.697570460207922770 - 0.191502161678719066 * m) * m);
    const float t2 = u * u * u;
    constexpr double kCbrt2 = 1.2599210498948731648, kSquareCbrt2 = 1.5874010519681994748;
    constexpr double kFactor[5] = { 1.0 / kSquareCbrt2, 1.0 / kCbrt2, 1.0, kCbrt2, kSquareCbrt2 };
    const auto ym = static_cast<float> (static_cast<double> (u) * (static_cast<double> (t2) + 2.0 * m)
                                        / (2.0 * static_cast<double> (t2) + m) * kFactor[2 + xe % 3]);
    // 2^(xe / 3) lies within 2^-42..2^43, so the product is exact.
    const float scaled = ym * std::bit_cast<float> (static_cast<std::uint32_t> (127 + xe / 3) << 23);
    return std::bit_cast<float> (std::bit_cast<std::uint32_t> (scaled) | (bits & 0x80000000u));
}
} // namespace velmora
