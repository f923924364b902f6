#pragma once

#include "engine/dsp/EngineTables.h"
#include "engine/dsp/Float4.h"

#include <cmath>
#include <cstdint>

namespace velmora
{
/** sineAt for a phase the caller has already wrapped into 0..1 (1 included), by a wrap cheaper than
    floor where it knows its phase's range. */
inline float sineAtWrapped (float p) noexcept
{
    const float x = p * 512.0f;
    const int i = static_cast<int> (x);
    return kSineTable[i] + (kSineTable[i + 1] - kSineTable[i]) * (x - static_cast<float> (i));
}

/** sineAtWrapped on four phases, to the bit of the one-phase form: the same operations lane by
    lane, each lane's two neighbouring entries read in one load. */
inline Float4 sineAtWrapped (Float4 p) noexcept
{
    const Float4 x = p * 512.0f;
    const Int4 i = __builtin_convertvector (x, Int4);
    Float4 low, high;
    loadPairs4 (kSineTable, i, low, high);
    return low + (high - low) * (x - __builtin_convertvector (i, Float4));
}

/** sin(2 pi phase) from the table, linearly interpolated. Any finite phase works: it is wrapped
    with floor, so negative phases read the period they fall in. A cosine is sineAt(phase + 0.25). */
inline float sineAt (float phase) noexcept
{
    return sineAtWrapped (phase - std::floor (phase));
}

/** sin(2 pi phase) for a phase in 0..1, from the odd Taylor series to x^15 on the first quarter
    turn: within 1e-11 of the library's sine (tests/engine/dsp/SineTest.cpp), a third of its cost,
    and no table, for per-sample modulation that must stay finer than a float can tell. */
inline double sineOfTurn (double phase) noexcept
{
    const double half = phase < 0.5 ? phase : phase - 0.5;
    const double sign = phase < 0.5 ? 1.0 : -1.0;
    const double quarter = half < 0.25 ? half : 0.5 - half;
    const double x = 6.283185307179586 * quarter;
    const double x2 = x * x;
    return sign * x * (1.0 + x2 * (-1.0 / 6.0 + x2 * (1.0 / 120.0 + x2 * (-1.0 / 5040.0 + x2 * (1.0 / 362880.0 + x2 * (-1.0 / 39916800.0 + x2 * (1.0 / 6227020800.0 + x2 * (-1.0 / 1307674368000.0))))))));
}

/** sineOfTurn on two phases side by side, each lane to the bit of the one-phase form. */
inline Double2 sineOfTurn2 (Double2 phase) noexcept
{
    const Double2 half = phase < 0.5 ? phase : phase - 0.5;
    const Double2 sign = phase < 0.5 ? splat2 (1.0) : splat2 (-1.0);
    const Double2 quarter = half < 0.25 ? half : 0.5 - half;
    const Double2 x = 6.283185307179586 * quarter;
    const Double2 x2 = x * x;
    return sign * x * (1.0 + x2 * (-1.0 / 6.0 + x2 * (1.0 / 120.0 + x2 * (-1.0 / 5040.0 + x2 * (1.0 / 362880.0 + x2 * (-1.0 / 39916800.0 + x2 * (1.0 / 6227020800.0 + x2 * (-1.0 / 1307674368000.0))))))));
}

/** sin(2 pi phase) on four lanes for phases in 0..1, in single precision: the half turn gives the
    sign, the quarter turn is mirrored into 0..1/4, and the odd Taylor series to x^11 covers that
    (its remainder is under 4e-8). Within 2.5e-7 of the exact sine over the turn (tests/engine/dsp/
    SineTest.cpp), closer than the library's float sine of the rounded 2 pi phase (4.1e-7), for
    oscillators that want a sine per sample without a call each. */
inline Float4 sineOfTurn4 (Float4 phase) noexcept
{
    const Float4 secondHalf = (Float4) (phase >= 0.5f);
    const Float4 half = phase - (Float4) ((Uint4) secondHalf & (Uint4) splat4 (0.5f));
    const Float4 quarter = select4 (half < 0.25f, half, 0.5f - half);
    const Float4 x = 6.28318530717958648f * quarter;
    const Float4 x2 = x * x;
    const Float4 series = x * (1.0f + x2 * (-1.0f / 6.0f + x2 * (1.0f / 120.0f + x2 * (-1.0f / 5040.0f + x2 * (1.0f / 362880.0f + x2 * (-1.0f / 39916800.0f))))));
    return (Float4) ((Uint4) series ^ ((Uint4) secondHalf & 0x80000000u));
}

namespace sineDetail
{
/** sin of angles in 0..pi in place, in double lanes of either width (Double2, or Double4 in AVX
    code, where a wide value passed by reference keeps the calling convention out of it): the
    second quarter mirrored with pi in two parts, then the odd Taylor series to x^15, within
    6.1e-12 of the sine (relative). The same operations on either width, so the same bits. */
template <typename D>
[[gnu::always_inline]] inline void sineOfAnglesInPlace (D& y) noexcept
{
    using Mask = decltype (y > y);
    const D mirrored = ((D {} + 3.141592653589793) - y) + 1.2246467991473532e-16;
    const Mask second = y > (D {} + 1.5707963267948966);
    const D r = (D) ((second & (Mask) mirrored) | (~second & (Mask) y));
    const D r2 = r * r;
    D p = D {} + -1.0 / 1307674368000.0;
    p = 1.0 / 6227020800.0 + r2 * p;
    p = -1.0 / 39916800.0 + r2 * p;
    p = 1.0 / 362880.0 + r2 * p;
    p = -1.0 / 5040.0 + r2 * p;
    p = 1.0 / 120.0 + r2 * p;
    p = -1.0 / 6.0 + r2 * p;
    p = 1.0 + r2 * p;
    y = r * p;
}

// Past the library's own error of 4e-9 (relative) before its rounding.
inline constexpr double kUnsureWithin = 5.0e-9;

inline Double2 sineOfAngles (Double2 y) noexcept
{
    sineOfAnglesInPlace (y);
    return y;
}
} // namespace sineDetail

/** std::sin of four float angles in 0..pi without a call: to the bit of the library's float sine
    in every lane whose bit in `unsure` is clear, about seven in eight; the caller takes the others
    from the library. Each sine is worked out in double precision (within 6.1e-12 of the sine,
    relative) and rounded to float. The library rounds its own double, which lies within 4e-9
    (relative) of the sine; so where every value within 5e-9 of this double rounds to the same
    float, that float is the library's, and only the lanes near a rounding boundary are unsure.
    Checked against the C library here (its FMA and its SSE2 forms) for every float angle in
    0..pi. */
inline Float4 sineOfAngle4 (Float4 angle, Int4& unsure) noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    const Double2 low = sineDetail::sineOfAngles ((Double2) _mm_cvtps_pd ((__m128) angle));
    const Double2 high = sineDetail::sineOfAngles ((Double2) _mm_cvtps_pd (_mm_movehl_ps ((__m128) angle, (__m128) angle)));
    const auto narrow = [] (Double2 a, Double2 b) noexcept
    { return (Float4) _mm_movelh_ps (_mm_cvtpd_ps ((__m128d) a), _mm_cvtpd_ps ((__m128d) b)); };
#else
    const Double2 low = sineDetail::sineOfAngles (Double2 { angle[0], angle[1] });
    const Double2 high = sineDetail::sineOfAngles (Double2 { angle[2], angle[3] });
    const auto narrow = [] (Double2 a, Double2 b) noexcept { return Float4 { (float) a[0], (float) a[1], (float) b[0], (float) b[1] }; };
#endif
    const Double2 up = splat2 (1.0 + sineDetail::kUnsureWithin), down = splat2 (1.0 - sineDetail::kUnsureWithin);
    unsure = narrow (low * up, high * up) != narrow (low * down, high * down);
    return narrow (low, high);
}

#if defined(__x86_64__) || defined(__i386__)
/** The same in one four-double register, for AVX code only (behind a run-time check): the same
    operations, so the same bits. */
[[gnu::always_inline]] __attribute__ ((target ("avx"))) inline Float4 sineOfAngle4Wide (Float4 angle, Int4& unsure) noexcept
{
    Double4 sine = (Double4) _mm256_cvtps_pd ((__m128) angle);
    sineDetail::sineOfAnglesInPlace (sine);
    unsure = (Float4) _mm256_cvtpd_ps ((__m256d) (sine * (1.0 + sineDetail::kUnsureWithin)))
             != (Float4) _mm256_cvtpd_ps ((__m256d) (sine * (1.0 - sineDetail::kUnsureWithin)));
    return (Float4) _mm256_cvtpd_ps ((__m256d) sine);
}
#endif

/** The same for a 32-bit phase, where a full turn is 2^32. */
inline float sineAtPhase32 (std::uint32_t phase) noexcept
{
    const std::uint32_t i = phase >> 23;
    const float f = static_cast<float> (phase << 9) * (1.0f / 4294967296.0f);
    return kSineTable[i] + (kSineTable[i + 1] - kSineTable[i]) * f;
}
} // namespace velmora
