#pragma once

#include "engine/dsp/EngineTables.h"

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

/** sin(2 pi phase) from the table, linearly interpolated. Any finite phase works: it is wrapped
    with floor, so negative phases read the period they fall in. A cosine is sineAt(phase + 0.25). */
inline float sineAt (float phase) noexcept
{
    return sineAtWrapped (phase - std::floor (phase));
}

/** The same for a 32-bit phase, where a full turn is 2^32. */
inline float sineAtPhase32 (std::uint32_t phase) noexcept
{
    const std::uint32_t i = phase >> 23;
    const float f = static_cast<float> (phase << 9) * (1.0f / 4294967296.0f);
    return kSineTable[i] + (kSineTable[i + 1] - kSineTable[i]) * f;
}
} // namespace velmora
