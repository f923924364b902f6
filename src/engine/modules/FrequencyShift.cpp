/*
 * Maps a shift setting to a signed frequency and supplies the two halves of a quadrature shifter.
 * The first is a table oscillator writing sine and cosine rows whose increment glides across each
 * block. The second is a pair of interleaved allpass chains whose outputs stay 90 degrees apart.
 * Call reset before render or process.
 */
#include "engine/modules/FrequencyShift.h"

#include "engine/dsp/Pitch.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
float shiftFrequency (float shift) noexcept
{
    if (! std::isfinite (shift))
        return 0.0f;
    // Example: shift 0.6 gives x 0.2 and 62.5 x 0.008 = 0.5 Hz. The cubic reaches 4 Hz at x 0.4,
    // where the semitone curve starts from the same 4 Hz.
    const float direction = shift >= 0.5f ? 1.0f : -1.0f;
    // The system never sets more than 0.84; the bound keeps the semitone lookup inside its table.
    const float x = std::min (2.0f * std::abs (shift - 0.5f), 0.84f);
    const float f = x <= 0.4f ? 62.5f * x * x * x : 4.0f * semitonesToRatio (180.0f * (x - 0.4f));
    return direction * f;
}

void QuadratureOscillator::reset (float sampleRate) noexcept
{
    sampleTime = 1.0f / sampleRate;
    phase = 0.0f;
    increment = 0.0f;
}

float QuadratureOscillator::glideStep (float frequency, int n) const noexcept
{
    if (! std::isfinite (frequency))
        frequency = 0.0f;
    // The increment is in cycles per sample, kept within a quarter of the rate: 480 Hz at 48000
    // gives 0.01. After n steps the increment lands on this target.
    const float target = std::clamp (frequency * sampleTime, -0.25f, 0.25f);
    return (target - increment) / static_cast<float> (n);
}

void QuadratureOscillator::render (float frequency, float* sineRow, float* cosineRow, int n) noexcept
{
    const float step = glideStep (frequency, n);
    for (int i = 0; i < n; ++i)
        next (step, sineRow[i], cosineRow[i]);
}

void QuadratureAllpass::reset() noexcept
{
    sectionCount = kQuadratureSections;
    for (int k = 0; k < kCapacity; ++k)
        sections[k] = { 0.0f, 0.0f, k < kQuadratureSections ? kQuadratureAllpassCoefficients[k] : 0.0f };
}

void QuadratureAllpass::process (float input, float& a, float& b) noexcept
{
    float evenIn = input, oddIn = input;
    for (int k = 0; k < kQuadratureSections; ++k)
    {
        Section& sec = sections[k];
        float& in = (k & 1) == 0 ? evenIn : oddIn;
        // First-order allpass y = c x + x1 - c y1. The running value chosen by k & 1 carries each
        // section's output into the next section of the same chain.
        const float y = sec.coefficient * (in - sec.y1) + sec.x1;
        sec.x1 = in;
        sec.y1 = y;
        in = y;
    }
    a = evenIn;
    b = oddIn;
}
} // namespace velmora
