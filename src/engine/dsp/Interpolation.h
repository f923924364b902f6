#pragma once

namespace velmora
{
/** Four-point cubic (Catmull-Rom) between x0 and x1 at t in [0, 1); t = 0 gives x0 exactly. */
inline float interpolateHermite (float xm1, float x0, float x1, float x2, float t) noexcept
{
    const float c = (x1 - xm1) * 0.5f;
    const float v = x0 - x1;
    const float w = c + v;
    const float a = w + v + (x2 - x0) * 0.5f;
    const float b = w + a;
    return ((a * t - b) * t + c) * t + x0;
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
