#pragma once

#include "engine/dsp/HysteresisQuantizer.h"
#include "engine/models/ModelEngine.h"

#include <array>

namespace velmora
{
inline constexpr int kChordCount = 11;
inline constexpr int kChordNotes = 4;
inline constexpr int kChipSlots = 5;

// Four-note chords in semitones above the root, from a doubled root to a major chord with its
// octave.
inline constexpr std::array<std::array<float, kChordNotes>, kChordCount> kChords { {
    { 0.0f, 0.01f, 11.99f, 12.0f },
    { 0.0f, 7.0f, 7.01f, 12.0f },
    { 0.0f, 5.0f, 7.0f, 12.0f },
    { 0.0f, 3.0f, 7.0f, 12.0f },
    { 0.0f, 3.0f, 7.0f, 10.0f },
    { 0.0f, 3.0f, 10.0f, 14.0f },
    { 0.0f, 3.0f, 10.0f, 17.0f },
    { 0.0f, 2.0f, 9.0f, 16.0f },
    { 0.0f, 4.0f, 11.0f, 14.0f },
    { 0.0f, 4.0f, 7.0f, 11.0f },
    { 0.0f, 4.0f, 7.0f, 12.0f },
} };

/** The chord table of the chord-playing models: HARMONICS picks a chord (with hysteresis, so a
    control resting on a boundary does not flicker) and the bank gives its frequency ratios. */
class ChordBank
{
public:
    /** Takes the ratio table (44 floats) from the arena; reset fills it. */
    void init (EngineArena& arena) noexcept;
    void reset() noexcept;

    /** The chord for a HARMONICS value; remembered as the current one. */
    int select (float harmonics) noexcept { return quantizer.processStretched (harmonics); }
    int current() const noexcept { return quantizer.last; }
    /** The four ratios of the current chord. */
    const float* ratios() const noexcept;

    /** Spreads the current chord over five voices as an inversion (0..1 of the way from the
        chord two octaves down to five octaves up): each slot gets one ratio and one amplitude,
        and the note moving up crossfades between its old and new place. */
    void computeInversion (float inversion, float* ratio, float* amplitude) const noexcept;

private:
    HysteresisQuantizer quantizer;
    float* table = nullptr; // kChordCount x kChordNotes
};
} // namespace velmora
