/*
 * Converts a patch's four rates and four levels into the per-stage levels and phase increments
 * that the shared four-stage envelope runs on, for both the operator and the pitch envelopes.
 */
#include "engine/models/SixOpEnvelope.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
int scaleSixOpLevel (int v) noexcept
{
    if (v >= 20)
        return v + 28;
    if (v >= 15)
        return v + 27;
    // Below 20 the scale is compressed: 14 gives 14 × 22 >> 3 = 38, 15 gives 42, 20 jumps to 48,
    // and 99 reaches 127.
    return (v * (36 - v)) >> 3;
}

void OperatorEnvelope::setUp (const std::uint8_t* rates, const std::uint8_t* levels, int o) noexcept
{
    for (int k = 0; k < 4; ++k)
    {
        // Example: level 99 (127, evened to 126) with an output level of 127 gives e = 120 and a
        // stage level of 15.
        const int e = (scaleSixOpLevel (levels[k]) & ~1) + o - 133;
        level[k] = 0.125f * (e >= 1 ? static_cast<float> (e) : 0.5f);
    }
    for (int k = 0; k < 4; ++k)
    {
        const int r = 41 * rates[k];
        // Rate 99 gives r 4059, mantissa 7 and shift 17, so base is 917504 / 2^24, about 0.055
        // level units per sample for a fall.
        const float base = static_cast<float> ((4 | ((r >> 6) & 3)) << ((r >> 8) + 2)) * (1.0f / 16777216.0f);
        const float from = level[(k + 3) & 3];
        const float to = level[k];
        float rate = 0.0f;
        if (from == to)
        {
            rate = base * 0.6f;
            // A first stage aiming at silence gets there almost at once.
            if (k == 0 && levels[0] == 0)
                rate *= 20.0f;
        }
        else if (from < to)
        {
            // Rises are measured between levels floored at 6.7, as the shape's curve is; when both
            // sit at the floor, the stage ends within one step.
            const float f = std::max (from, 6.7f);
            const float t = std::max (to, 6.7f);
            rate = f == t ? 1.0f : base * 7.2f / (t - f);
        }
        else
        {
            rate = base / (from - to);
        }
        increment[k] = rate * scale;
    }
}

void PitchEnvelope::setUp (const std::uint8_t* rates, const std::uint8_t* levels) noexcept
{
    for (int k = 0; k < 4; ++k)
    {
        const float x = static_cast<float> (levels[k] - 50) * 0.03125f;
        const float beyond = std::max (0.0f, std::abs (x + 0.02f) - 1.0f);
        // Past about ±1 octave the levels stretch, so 99 gives about +4 octaves, 0 about −4, and
        // 50 exactly 0.
        level[k] = x * (1.0f + 5.3056f * beyond * beyond);
    }
    for (int k = 0; k < 4; ++k)
    {
        const float from = level[(k + 3) & 3];
        const float to = level[k];
        const float r = static_cast<float> (rates[k]) * 0.01f;
        const float base = (1.0f + 192.0f * r * (r * r * r * r + 0.3333f)) / 939329.94f;
        float rate = 0.0f;
        if (from != to)
            rate = base / std::abs (to - from);
        else
            rate = k < 3 ? 0.2f : base;
        increment[k] = rate * scale;
    }
}
} // namespace velmora
