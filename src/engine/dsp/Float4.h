#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace velmora
{
/** Four floats side by side in one vector register (SSE2 on x86-64), for stages that run
    independent filters, taps, channels or a scalar loop's samples in lanes. Arithmetic on it is
    lane by lane and rounds exactly as the same float operation on one value, so lane code sounds
    as the scalar code it replaces. Comparisons (a > b, a >= b ...) give all-ones or zero per lane,
    and unary minus flips the sign bit, as the scalar's does (so -0 and +0 trade places, where
    0 - x would turn -0 into +0). The compiler's own vector type rather than the framework's
    register, because lane code needs what that register lacks: division, conversion to whole
    numbers and shifts of the bit patterns. */
using Float4 = float __attribute__ ((vector_size (16)));
using Uint4 = std::uint32_t __attribute__ ((vector_size (16)));
using Int4 = std::int32_t __attribute__ ((vector_size (16)));

inline constexpr std::size_t kFloat4Width = 4;

/** Eight floats, for AVX code only: use it inside functions compiled for AVX
    (__attribute__ ((target ("avx")))) and reached behind a run-time CPU check. */
using Float8 = float __attribute__ ((vector_size (32)));
using Uint8 = std::uint32_t __attribute__ ((vector_size (32)));

/** Per lane: a where the mask is all ones, b where it is zero; the lanes' form of
    mask ? a : b, a selection in place of a branch. */
inline Float4 select4 (Uint4 mask, Float4 a, Float4 b) noexcept
{
    return (Float4) (((Uint4) a & mask) | ((Uint4) b & ~mask));
}

inline Float4 select4 (Int4 mask, Float4 a, Float4 b) noexcept
{
    return select4 ((Uint4) mask, a, b);
}

/** Per lane a < b ? a : b and a > b ? a : b, one instruction each: where either is NaN the
    comparison fails and b comes out, so min4 (splat4 (c), x) is select4 (x > c, splat4 (c), x)
    to the bit, NaN lanes included. */
inline Float4 min4 (Float4 a, Float4 b) noexcept
{
#if defined(__SSE__)
    return __builtin_ia32_minps (a, b);
#else
    return select4 (a < b, a, b);
#endif
}

inline Float4 max4 (Float4 a, Float4 b) noexcept
{
#if defined(__SSE__)
    return __builtin_ia32_maxps (a, b);
#else
    return select4 (a > b, a, b);
#endif
}

inline Float4 splat4 (float x) noexcept
{
    return Float4 { x, x, x, x };
}

/** Four floats from a buffer of any alignment. */
inline Float4 load4 (const float* p) noexcept
{
    Float4 v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

inline void store4 (Float4 v, float* p) noexcept
{
    std::memcpy (p, &v, sizeof (v));
}

/** The same for masks that outlive a sample (which way an envelope moves, whether it moves at
    all), kept in memory as whole words beside the floats they select. */
inline Uint4 load4 (const std::uint32_t* p) noexcept
{
    Uint4 v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

inline void store4 (Uint4 v, std::uint32_t* p) noexcept
{
    std::memcpy (p, &v, sizeof (v));
}

/** Four reads of two neighbouring samples each, for interpolated taps: lane k of `here` is
    base[index[k]] and lane k of `there` base[index[k] + 1], for indices from 0 on. SSE2 has no
    gather; on x86 each pair comes in one 64-bit load and two shuffles part them, instead of eight
    loads of one float. The indices are taken as unsigned, which the processor widens for free. */
inline void loadPairs4 (const float* base, Int4 index, Float4& here, Float4& there) noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    const auto pair = [base] (std::int32_t i) noexcept { return reinterpret_cast<const __m64*> (base + static_cast<std::uint32_t> (i)); };
    const __m128 low = _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), pair (index[0])), pair (index[1]));
    const __m128 high = _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), pair (index[2])), pair (index[3]));
    here = (Float4) _mm_shuffle_ps (low, high, _MM_SHUFFLE (2, 0, 2, 0));
    there = (Float4) _mm_shuffle_ps (low, high, _MM_SHUFFLE (3, 1, 3, 1));
#else
    here = Float4 { base[index[0]], base[index[1]], base[index[2]], base[index[3]] };
    there = Float4 { base[index[0] + 1], base[index[1] + 1], base[index[2] + 1], base[index[3] + 1] };
#endif
}

/** A block of four registers, each four lanes, turned over: lane j of register i goes to lane i of
    register j. Lines worked side by side in lanes become each line's run of samples, and back. */
inline void transpose4 (Float4& a, Float4& b, Float4& c, Float4& d) noexcept
{
    using Mask = Int4;
    const Float4 ab0 = __builtin_shuffle (a, b, Mask { 0, 4, 1, 5 }), ab1 = __builtin_shuffle (a, b, Mask { 2, 6, 3, 7 });
    const Float4 cd0 = __builtin_shuffle (c, d, Mask { 0, 4, 1, 5 }), cd1 = __builtin_shuffle (c, d, Mask { 2, 6, 3, 7 });
    a = __builtin_shuffle (ab0, cd0, Mask { 0, 1, 4, 5 });
    b = __builtin_shuffle (ab0, cd0, Mask { 2, 3, 6, 7 });
    c = __builtin_shuffle (ab1, cd1, Mask { 0, 1, 4, 5 });
    d = __builtin_shuffle (ab1, cd1, Mask { 2, 3, 6, 7 });
}

/** Two doubles side by side, for arithmetic that has to stay in double precision; it rounds as
    the same double operation on one value does. */
using Double2 = double __attribute__ ((vector_size (16)));

inline Double2 splat2 (double x) noexcept
{
    return Double2 { x, x };
}

inline Double2 load2 (const double* p) noexcept
{
    Double2 v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

/** Two floats from a buffer, widened to doubles (exactly, as every float is a double). */
inline Double2 widen2 (const float* p) noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    double pair;
    std::memcpy (&pair, p, sizeof (pair));
    return (Double2) _mm_cvtps_pd (_mm_castpd_ps (_mm_load_sd (&pair)));
#else
    return Double2 { (double) p[0], (double) p[1] };
#endif
}

/** Per lane std::max (floor, x): x where it is above the floor, else the floor (NaN too). */
inline Double2 atLeast2 (Double2 x, Double2 floor) noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    return (Double2) _mm_max_pd ((__m128d) x, (__m128d) floor);
#else
    return x > floor ? x : floor;
#endif
}

/** Per lane std::min (x, ceiling): the ceiling where it is below x, else x (NaN stays NaN). */
inline Double2 atMost2 (Double2 x, Double2 ceiling) noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    return (Double2) _mm_min_pd ((__m128d) ceiling, (__m128d) x);
#else
    return ceiling < x ? ceiling : x;
#endif
}

/** Per lane the whole part toward zero, as (int) x gives it, and what is left of x above it as a
    float, as (float) (x - (double) whole) gives it: two of each written from `whole` and
    `fraction`. */
inline void splitWhole2 (Double2 x, std::int32_t* whole, float* fraction) noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    const __m128i w = _mm_cvttpd_epi32 ((__m128d) x);
    _mm_storel_epi64 (reinterpret_cast<__m128i*> (whole), w);
    _mm_storel_pi (reinterpret_cast<__m64*> (fraction), _mm_cvtpd_ps (_mm_sub_pd ((__m128d) x, _mm_cvtepi32_pd (w))));
#else
    for (int k = 0; k < 2; ++k)
    {
        whole[k] = (std::int32_t) x[k];
        fraction[k] = (float) (x[k] - (double) whole[k]);
    }
#endif
}

/** Whether the processor runs AVX instructions: the eight-wide paths are chosen by it, once. */
inline bool processorHasAvx() noexcept
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    static const bool present = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx") != 0;
    }();
    return present;
#else
    return false;
#endif
}

#if defined(__x86_64__) || defined(__i386__)
/** Four doubles, for AVX code only, as Float8: the same steps as Double2 on twice the lanes. Code
    compiled for AVX that goes on into SSE code clears the registers' upper halves first
    (_mm256_zeroupper), or every SSE instruction after it runs several times slower. */
using Double4 = double __attribute__ ((vector_size (32)));

__attribute__ ((target ("avx"))) inline Double4 widen4 (const float* p) noexcept
{
    return (Double4) _mm256_cvtps_pd (_mm_loadu_ps (p));
}

__attribute__ ((target ("avx"))) inline Double4 atLeast4 (Double4 x, Double4 floor) noexcept
{
    return (Double4) _mm256_max_pd ((__m256d) x, (__m256d) floor);
}

__attribute__ ((target ("avx"))) inline Double4 atMost4 (Double4 x, Double4 ceiling) noexcept
{
    return (Double4) _mm256_min_pd ((__m256d) ceiling, (__m256d) x);
}

__attribute__ ((target ("avx"))) inline void splitWhole4 (Double4 x, std::int32_t* whole, float* fraction) noexcept
{
    const __m128i w = _mm256_cvttpd_epi32 ((__m256d) x);
    _mm_storeu_si128 (reinterpret_cast<__m128i*> (whole), w);
    _mm_storeu_ps (fraction, _mm256_cvtpd_ps (_mm256_sub_pd ((__m256d) x, _mm256_cvtepi32_pd (w))));
}
#endif

/** A comparison's mask as four bits, lane k in bit k (the lane's top bit). */
inline int laneBits (Int4 mask) noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    return _mm_movemask_ps ((__m128) mask);
#else
    const Uint4 top = (Uint4) mask >> 31;
    return (int) (top[0] | top[1] << 1 | top[2] << 2 | top[3] << 3);
#endif
}

/** Whether any lane of a comparison's mask is set. */
inline bool anyLane (Int4 mask) noexcept
{
    return laneBits (mask) != 0;
}

/** std::abs: the sign bit cleared (a multiplication by the sign would turn infinity into NaN). */
inline Float4 magnitude4 (Float4 x) noexcept
{
    return (Float4) ((Uint4) x & 0x7fffffffu);
}

/** std::floor, exact: below 2^23 the truncation, one lower where it rose above x, with x's sign
    (so -0 stays -0); from 2^23 on, and for NaN and the infinities, x itself. Those lanes are
    zeroed before the conversion, which is defined only for whole numbers that fit. */
inline Float4 floor4 (Float4 x) noexcept
{
    const Uint4 small = (Uint4) (splat4 (8388608.0f) > magnitude4 (x));
    const Float4 truncated = __builtin_convertvector (__builtin_convertvector ((Float4) ((Uint4) x & small), Int4), Float4);
    const Float4 lowered = truncated - (Float4) ((Uint4) (truncated > x) & (Uint4) splat4 (1.0f));
    const Float4 signed_ = (Float4) ((Uint4) lowered | ((Uint4) x & 0x80000000u));
    return select4 (small, signed_, x);
}

/** min4 and max4 under one name for either width, for code written once for both. */
inline Float4 lanesMin (const Float4& a, const Float4& b) noexcept
{
    return min4 (a, b);
}

inline Float4 lanesMax (const Float4& a, const Float4& b) noexcept
{
    return max4 (a, b);
}

#if defined(__x86_64__) || defined(__i386__)
/** The same on Float8, for AVX code only. */
__attribute__ ((target ("avx"))) inline Float8 lanesMin (const Float8& a, const Float8& b) noexcept
{
    return __builtin_ia32_minps256 (a, b);
}

__attribute__ ((target ("avx"))) inline Float8 lanesMax (const Float8& a, const Float8& b) noexcept
{
    return __builtin_ia32_maxps256 (a, b);
}
#endif

/** softClip (SoftClip.h) in place on lanes of either width, to the bit: beyond +-3 the input is
    held at +-3, where the rational function gives exactly +-1, the scalar's rails; NaN fails every
    comparison and still comes out NaN, and the rails against the last ulp stay. Always inlined, so
    on Float8 it is AVX code wherever it runs; the compiler's note on the ABI of eight-float returns
    does not apply to it. */
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
template <typename V>
[[gnu::always_inline]] inline void softClipInPlace (V& x) noexcept
{
    const V three = V {} + 3.0f, one = V {} + 1.0f;
    const V held = lanesMax (-three, lanesMin (three, x));
    const V y = held * (held * held + 27.0f) / (9.0f * held * held + 27.0f);
    x = lanesMax (-one, lanesMin (one, y));
}

/** softClipInPlace to the bit, in fewer cycles from input to output and more instructions: for a
    clipper inside a recursion, where every sample waits on it. The rational function takes the input
    unheld, and the lanes that go to a rail are found beside the division: beyond +-3 from the input,
    and within it where the quotient would pass 1, that is where the numerator passes the
    denominator (always positive there), since the rounded quotient passes 1 only when the exact one
    does and the exact one past 1 rounds to 1 at least. So after the division only a selection waits,
    where the held input and the clamped output put two minimums and two maximums on the chain. NaN
    fails every comparison and comes out as the quotient gives it, as in softClipInPlace. */
template <typename V>
[[gnu::always_inline]] inline void softClipInPlaceInChain (V& x) noexcept
{
    using Mask = decltype (x < x);
    const Mask magnitudeBits = Mask {} + 0x7fffffff, oneBits = Mask {} + 0x3f800000;
    const V three = V {} + 3.0f;
    const V numerator = x * (x * x + 27.0f);
    const V denominator = 9.0f * x * x + 27.0f;
    const Mask railed = ((V) ((Mask) x & magnitudeBits) > three)
                        | ((V) ((Mask) numerator & magnitudeBits) > denominator);
    const Mask rail = railed & (((Mask) x & ~magnitudeBits) | oneBits);
    x = (V) (((Mask) (numerator / denominator) & ~railed) | rail);
}
#pragma GCC diagnostic pop

inline Float4 softClip (Float4 x) noexcept
{
    softClipInPlace (x);
    return x;
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__ ((target ("avx"))) inline Float8 softClip (Float8 x) noexcept
{
    softClipInPlace (x);
    return x;
}
#endif
} // namespace velmora
