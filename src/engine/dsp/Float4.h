#pragma once

#include <cstdint>

namespace velmora
{
/** Four floats side by side in one vector register (SSE2 on x86-64), for stages that run
    independent filters, taps or channels in lanes. Arithmetic on it is lane by lane and rounds
    exactly as the same float operation on one value, so lane code sounds as the scalar code it
    replaces. Comparisons give all-ones or zero per lane. The compiler's own vector type rather
    than the framework's register (SoftClipLanes.h), because these stages need what that register
    lacks: division, conversion to whole numbers and shifts of the bit patterns. */
using Float4 = float __attribute__ ((vector_size (16)));
using Uint4 = std::uint32_t __attribute__ ((vector_size (16)));
using Int4 = std::int32_t __attribute__ ((vector_size (16)));

/** Per lane: a where the mask is all ones, b where it is zero. */
inline Float4 select4 (Uint4 mask, Float4 a, Float4 b) noexcept
{
    return (Float4) (((Uint4) a & mask) | ((Uint4) b & ~mask));
}

inline Float4 select4 (Int4 mask, Float4 a, Float4 b) noexcept
{
    return select4 ((Uint4) mask, a, b);
}

inline Float4 splat4 (float x) noexcept
{
    return Float4 { x, x, x, x };
}
} // namespace velmora
