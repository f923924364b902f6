#pragma once

#include <cmath>

namespace velmora
{
/** x limited to lo..hi, with NaN read as 0 first. Every float that becomes an index, a sample
    count or an integer sample goes through this before the conversion, so broken automation or a
    damaged state can never reach an undefined float-to-integer step. */
inline float clampFinite (float x, float lo, float hi) noexcept
{
    if (std::isnan (x))
        x = 0.0f;
    return x < lo ? lo : (x > hi ? hi : x);
}

inline double clampFinite (double x, double lo, double hi) noexcept
{
    if (std::isnan (x))
        x = 0.0;
    return x < lo ? lo : (x > hi ? hi : x);
}

/** A setting that is no finite number takes the given default. */
inline float finiteOr (float x, float fallback) noexcept
{
    return std::isfinite (x) ? x : fallback;
}

/** End-of-chunk care of a filter or delay state: values too small to hear (they would turn into
    denormals) and values that are no finite number become 0, so one bad input sample cannot keep
    a stage silent or noisy for good. */
inline void flushState (float& s) noexcept
{
    const float a = std::abs (s);
    if (! (a >= 1.0e-20f && a <= 3.0e38f))
        s = 0.0f;
}
} // namespace velmora
