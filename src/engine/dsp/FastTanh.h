#pragma once

#include "engine/dsp/Float4.h"

#include <bit>
#include <cstdint>
#include <type_traits>

namespace velmora
{
namespace fastTanhDetail
{
/** One formula for a float and for lanes of either width, so all give the same bits. Always
    inlined and in place, so on Float8 it is AVX code wherever it runs and returns no eight-float
    value through a function compiled without AVX (nor through std::bit_cast, hence the builtin). */
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
template <typename F, typename U>
[[gnu::always_inline]] inline void tanhInPlace (F& x) noexcept
{
    const U bits = __builtin_bit_cast (U, x);
    const U sign = bits & 0x80000000u;
    // Past 9, tanh rounds to 1 in float; the rail keeps 2^k inside the exponent range. NaN fails
    // the comparison, keeps its bits and comes out as NaN.
    F a = __builtin_bit_cast (F, bits & 0x7FFFFFFFu);
    if constexpr (std::is_same_v<F, float>)
        a = a > 9.0f ? 9.0f : a;
    else
        a = lanesMin (F {} + 9.0f, a); // select4 (a > 9, 9, a) to the bit, NaN too, in one instruction
    const F y = 2.0f * a;
    // k = y / ln 2 rounded to the nearest whole number, which lands in the low mantissa bits of
    // the shifted sum.
    const F shifted = y * 1.44269504f + 12582912.0f;
    const F kf = shifted - 12582912.0f;
    // ln 2 in two parts: the first has few enough bits that k times it is exact.
    const F r = (y - kf * 0.693145751953125f) - kf * 1.42860677e-6f;
    const F p = r + r * r * (0.5f + r * (1.0f / 6.0f + r * (1.0f / 24.0f + r * (1.0f / 120.0f + r * (1.0f / 720.0f + r * (1.0f / 5040.0f))))));
    const F scale = __builtin_bit_cast (F, (__builtin_bit_cast (U, shifted) << 23) + (127u << 23));
    const F e = scale * p + (scale - 1.0f);
    x = __builtin_bit_cast (F, __builtin_bit_cast (U, e / (e + 2.0f)) | sign);
}
#pragma GCC diagnostic pop
} // namespace fastTanhDetail

/** tanh for the per-sample saturators, several times cheaper than the library's and within a few
    float ulps of it (relative error under 5e-7 over the whole float range, which
    tests/engine/dsp/FastTanhTest.cpp holds it to). Built on expm1(2|x|) so small arguments keep
    their full relative precision: tanh = e / (e + 2) with e = expm1(2|x|). The exponential is a
    range reduction to |r| <= ln2 / 2 and the degree-7 Taylor polynomial of expm1 there, whose
    truncation error is below 2e-8. Branch-free; odd; never past +-1; NaN stays NaN. */
inline float fastTanh (float x) noexcept
{
    fastTanhDetail::tanhInPlace<float, std::uint32_t> (x);
    return x;
}

/** The same for four values at once, each lane bit for bit what fastTanh (float) gives. */
inline Float4 fastTanh (Float4 x) noexcept
{
    fastTanhDetail::tanhInPlace<Float4, Uint4> (x);
    return x;
}

#if defined(__x86_64__) || defined(__i386__)
/** The same for eight values, for AVX code only (behind a run-time CPU check). */
__attribute__ ((target ("avx"))) inline Float8 fastTanh (Float8 x) noexcept
{
    fastTanhDetail::tanhInPlace<Float8, Uint8> (x);
    return x;
}
#endif
} // namespace velmora
