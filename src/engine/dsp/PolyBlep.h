#pragma once

#include <cmath>

namespace velmora
{
// The two-sided polynomial correction of a unit jump at phase 0 of an oscillator whose phase t
// (0..1) advances by dt per sample: it rounds off the sample before and the sample after the
// wrap, which removes most of a naive waveform's aliasing.
inline float blep (float t, float dt) noexcept
{
    if (t < dt)
    {
        const float a = t / dt;
        return 2.0f * a - a * a - 1.0f;
    }
    if (t > 1.0f - dt)
    {
        const float a = (t - 1.0f) / dt;
        return a * a + 2.0f * a + 1.0f;
    }
    return 0.0f;
}

inline float wrapPhase (float t) noexcept { return t - std::floor (t); }

// Band-limited waveforms read at phase t, -1..1.
inline float blepSaw (float t, float dt) noexcept { return 2.0f * t - 1.0f - blep (t, dt); }

inline float blepSquare (float t, float dt) noexcept
{
    return (t < 0.5f ? 1.0f : -1.0f) + blep (t, dt) - blep (wrapPhase (t + 0.5f), dt);
}

// A pulse of width w, without the offset its asymmetry would give it.
inline float blepPulse (float t, float dt, float w) noexcept
{
    return (t < w ? 1.0f : -1.0f) + blep (t, dt) - blep (wrapPhase (t - w), dt) - (2.0f * w - 1.0f);
}
} // namespace velmora
