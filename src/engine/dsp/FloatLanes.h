#pragma once

#include <cstdint>

namespace velmora
{
/** Four floats side by side in one vector register (SSE2 on x86-64), for stages that run
    independent filters, taps or channels in lanes. Arithmetic on it is lane by lane and rounds
    exactly as the same float operation on one value, so lane code sounds as the scalar code it
    replaces. Comparisons give all-ones or zero per lane. */
using FloatLanes = float __attribute__ ((vector_size (16)));
using UintLanes = std::uint32_t __attribute__ ((vector_size (16)));
using IntLanes = std::int32_t __attribute__ ((vector_size (16)));

/** Per lane: a where the mask is all ones, b where it is zero. */
inline FloatLanes selectLanes (UintLanes mask, FloatLanes a, FloatLanes b) noexcept
{
    return (FloatLanes) (((UintLanes) a & mask) | ((UintLanes) b & ~mask));
}

inline FloatLanes selectLanes (IntLanes mask, FloatLanes a, FloatLanes b) noexcept
{
    return selectLanes ((UintLanes) mask, a, b);
}

inline FloatLanes splatLanes (float x) noexcept
{
    return FloatLanes { x, x, x, x };
}
} // namespace velmora
