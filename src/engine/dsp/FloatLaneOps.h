#pragma once

#include "engine/dsp/SoftClipLanes.h"

#include <cstdint>
#include <cstring>

namespace velmora
{
// Steps the framework's register lacks, for code that runs a scalar loop's samples side by side
// and must give the scalar's numbers to the bit: selection in place of a branch, the exact
// magnitude and negation of std::abs and unary minus, floor, and loads from unaligned buffers.
namespace lanes
{
using Ops = juce::dsp::SIMDNativeOps<float>;
using Mask = Ops::vSIMDType;

inline Mask greater (FloatLanes a, FloatLanes b) noexcept { return Ops::greaterThan (a.value, b.value); }
inline Mask greaterOrEqual (FloatLanes a, FloatLanes b) noexcept { return Ops::greaterThanOrEqual (a.value, b.value); }

// ifSet where the mask is set, else ifClear: the lanes' form of mask ? ifSet : ifClear.
inline FloatLanes choose (Mask mask, FloatLanes ifSet, FloatLanes ifClear) noexcept
{
    return FloatLanes::fromNative (Ops::bit_or (Ops::bit_and (mask, ifSet.value), Ops::bit_notand (mask, ifClear.value)));
}

// std::abs: the sign bit cleared (the register's own abs multiplies, which turns infinity into NaN).
inline FloatLanes magnitude (FloatLanes x) noexcept
{
    return x & juce::dsp::SIMDRegister<std::uint32_t>::expand (0x7fffffffu);
}

// Unary minus: the sign bit flipped (0 - x would turn -0 into +0).
inline FloatLanes negated (FloatLanes x) noexcept { return FloatLanes::fromNative (Ops::bit_xor (x.value, Ops::expand (-0.0f))); }

// std::floor, exact: below 2^23 the truncation, one lower where it rose above x, with x's sign
// (so -0 stays -0); from 2^23 on, and for NaN and the infinities, x itself.
inline FloatLanes floor (FloatLanes x) noexcept
{
    const FloatLanes one = FloatLanes::expand (1.0f);
    const FloatLanes truncated = FloatLanes::truncate (x);
    const FloatLanes lowered = truncated - FloatLanes::fromNative (Ops::bit_and (greater (truncated, x), one.value));
    const FloatLanes signed_ = FloatLanes::fromNative (Ops::bit_or (lowered.value, Ops::bit_and (x.value, Ops::expand (-0.0f))));
    return choose (greater (FloatLanes::expand (8388608.0f), magnitude (x)), signed_, x);
}

inline FloatLanes load (const float* p) noexcept
{
    FloatLanes v;
    std::memcpy (&v.value, p, sizeof (v.value));
    return v;
}

inline void store (FloatLanes v, float* p) noexcept { std::memcpy (p, &v.value, sizeof (v.value)); }
} // namespace lanes
} // namespace velmora
