#pragma once

#include "engine/modules/FrequencyShiftTables.h"

#include <cstdint>

namespace velmora
{
/** One 16-bit stereo frame of the shifter's block interface. */
struct ShortFrame
{
    std::int16_t l;
    std::int16_t r;
};

/** Signed shift in Hz for a shift setting of 0.08..0.92 (0.5 = none): a cubic crawl up to 4 Hz,
    then 180 semitones per unit above that, about 388 Hz at either end. Not finite gives 0. */
float shiftFrequency (float shift) noexcept;

/** Sine/cosine pair whose increment glides linearly across each block to the new frequency. */
struct QuadratureOscillator
{
    float sampleTime;
    float phase;
    float increment;

    void reset (float sampleRate) noexcept;
    /** frequency in Hz, signed; writes n values to each row. */
    void render (float frequency, float* sineRow, float* cosineRow, int n) noexcept;
};

/** Two chains of first-order allpass sections whose outputs stay 90 degrees apart. */
struct QuadratureAllpass
{
    struct Section
    {
        float x1, y1, coefficient;
    };

    static constexpr int kCapacity = 24;

    std::int32_t sectionCount;
    Section sections[kCapacity];

    void reset() noexcept;
    /** Runs one sample through both chains; a is the even chain's output, b the odd chain's. */
    void process (float input, float& a, float& b) noexcept;
};
} // namespace velmora
