#pragma once

#include "engine/dsp/BandLimitedOscillators.h"

#include <cstddef>
#include <cstdint>

namespace velmora
{
/** A band-limited square whose phase is hard-synced to the note: shape 0.5 is nearly a plain
    square, lower shapes sync a slave at about half the note, higher ones up to about 4.9 times
    it. A voice whose phases are ever found outside -1..4 restarts itself. */
class SyncSquareVoice
{
public:
    /** n samples of the note (f cycles per sample) at the shape (0..1) into out. */
    void render (float f, float shape, float* out, std::size_t n) noexcept;

    /** The slave's frequency as a multiple of the note for a shape. */
    static float syncRatio (float shape) noexcept;

    VariableShapeOscillator oscillator;
};

/** The chip bass: a 16-level stepped triangle at low pitches (up to 1/64 cycle per sample), a
    smooth triangle from 1/32 on and a crossfade between, band-limited throughout. */
class StepTriangle
{
public:
    void render (float f, float* out, std::size_t n) noexcept;

    float phase = 0.0f;
    float nextSample = 0.0f;
    std::int32_t previousStep = 0;
    bool rising = true;
    float frequency = 0.001f;
};
} // namespace velmora
