#pragma once

#include "engine/modules/FrequencyShiftTables.h"

#include <algorithm>
#include <cstdint>

namespace velmora
{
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
    /** The increment's step per sample over a block of n gliding to frequency (Hz, signed). */
    float glideStep (float frequency, int n) const noexcept;

    /** One sample of a block: the increment moves by step, the phase by the increment. */
    void next (float step, float& sine, float& cosine) noexcept
    {
        increment += step;
        phase += increment;
        if (phase <= 0.0f)
            phase += 1.0f;
        else if (phase >= 1.0f)
            phase -= 1.0f;
        const float position = 1024.0f * phase;
        const int k = std::clamp (static_cast<int> (position), 0, 1023);
        const float r = position - static_cast<float> (k);
        const float* s = kQuadratureWaves[0];
        const float* c = kQuadratureWaves[1];
        sine = s[k] + (s[k + 1] - s[k]) * r;
        cosine = c[k] + (c[k + 1] - c[k]) * r;
    }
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
