#pragma once

#include "engine/dsp/EngineTables.h"

namespace velmora
{
// The model engines' pitch constants assume this rate; the voice plays them at 48000 and corrects
// the difference with its per-model note offsets.
inline constexpr float kEngineReferenceRate = 47872.34f;

// 440 Hz / 32 in cycles per sample at the reference rate: note 9 (A at -5 octaves).
inline constexpr float kNote9Frequency = 0.00028722224f;

/** 2^(s / 12) from two tables, to a 256th of a semitone. Callers keep s + 128 in [0, 256). */
inline float semitonesToRatio (float semitones) noexcept
{
    const float y = semitones + 128.0f;
    const int i = static_cast<int> (y);
    const int j = static_cast<int> ((y - static_cast<float> (i)) * 256.0f);
    return kSemitoneRatioCoarse[i] * kSemitoneRatioFine[j];
}

/** Cycles per sample at the reference rate of a MIDI note (69 = 440 Hz). Notes outside
    -119..136 give the frequency of the nearer end; NaN gives the lowest. */
inline float noteToFrequency (float note) noexcept
{
    float s = note - 9.0f;
    if (! (s >= -128.0f))
        s = -128.0f;
    else if (s > 127.0f)
        s = 127.0f;
    return semitonesToRatio (s) * kNote9Frequency;
}
} // namespace velmora
