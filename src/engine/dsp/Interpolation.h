#pragma once

#include "engine/dsp/Float4.h"

namespace velmora
{
namespace interpolationDetail
{
/** One formula for a float and for lanes, so both give the same bits. */
template <typename F>
inline F hermite (F xm1, F x0, F x1, F x2, F t) noexcept
{
    const F c = (x1 - xm1) * 0.5f;
    const F v = x0 - x1;
    const F w = c + v;
    const F a = w + v + (x2 - x0) * 0.5f;
    const F b = w + a;
    return ((a * t - b) * t + c) * t + x0;
}
} // namespace interpolationDetail

/** Four-point cubic (Catmull-Rom) between x0 and x1 at t in [0, 1); t = 0 gives x0 exactly. */
inline float interpolateHermite (float xm1, float x0, float x1, float x2, float t) noexcept
{
    return interpolationDetail::hermite (xm1, x0, x1, x2, t);
}

/** The same on four lanes, each to the bit of the float form. */
inline Float4 interpolateHermite (Float4 xm1, Float4 x0, Float4 x1, Float4 x2, Float4 t) noexcept
{
    return interpolationDetail::hermite (xm1, x0, x1, x2, t);
}

/** Linear read of a table of `size` entries at position x. Positions at or past the last entry
    give the last entry (a read there would otherwise touch the entry after the table with weight
    0, and 0 times garbage can be NaN); positions below 0 and NaN give the first. Inside the table
    it is the plain linear interpolation. Integer tables give raw values, scaled by the caller. */
template <typename Entry>
inline float interpolateLinear (const Entry* table, int size, float x) noexcept
{
    if (! (x > 0.0f))
        return static_cast<float> (table[0]);
    const int i = static_cast<int> (x);
    if (i >= size - 1 || x >= static_cast<float> (size - 1))
        return static_cast<float> (table[size - 1]);
    const float a = static_cast<float> (table[i]);
    const float b = static_cast<float> (table[i + 1]);
    return a + (b - a) * (x - static_cast<float> (i));
}
} // namespace velmora
