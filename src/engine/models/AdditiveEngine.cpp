/*
 * Plays 24 sine harmonics of the note under a slowly eased, normalised spectral envelope. render
 * derives the envelope's width and ripple from MORPH and HARMONICS, and updateAmplitudes moves the
 * 24 arena amplitudes toward it once per block. The two HarmonicBank members then play them: the
 * low bank overwrites out with harmonics 1 to 12 and the high bank adds 13 to 24, so renderLow
 * must run first. Each bank ramps its own frequency and amplitudes linearly over the block and
 * keeps its phase across calls.
 */
#include "engine/models/AdditiveEngine.h"

#include "engine/dsp/BlockRamp.h"
#include "engine/dsp/Pitch.h"
#include "engine/dsp/Sine.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
template <bool high>
void HarmonicBank::render (float f0, const float* amplitudes, float* out, std::size_t size) noexcept
{
    // Clamped to half a cycle per sample, so the single wrap below always brings the phase back
    // under 1.
    const float f = std::min (0.5f, f0);
    const float firstHarmonic = high ? 13.0f : 1.0f;
    std::array<float, kHarmonics> step {};
    // Per-sample increments that carry each amplitude from its current value to the faded target
    // at the block's last sample; an empty block steps nothing.
    const float scale = size > 0 ? 1.0f / static_cast<float> (size) : 0.0f;
    for (int k = 0; k < kHarmonics; ++k)
    {
        // Harmonics fade out as they approach half the sampling rate.
        const float fade = 1.0f - 2.0f * std::min (0.5f, (firstHarmonic + static_cast<float> (k)) * f);
        // The fade reaches 0 at half the sample rate and stays there above it: with f = 0.02,
        // harmonic 13 (13 × 0.02 = 0.26) keeps 1 − 0.52 = 0.48 of its amplitude.
        step[static_cast<std::size_t> (k)] = (fade * amplitudes[k] - amplitude[static_cast<std::size_t> (k)]) * scale;
    }

    BlockRamp frequencyRamp (frequency, f, size);
    for (std::size_t i = 0; i < size; ++i)
    {
        phase += frequencyRamp.next();
        if (phase >= 1.0f)
            phase -= 1.0f;

        // u(k) = sin (k theta - (k - 1) pi / 2); the high bank starts from two lookups rather than
        // twelve steps of the recurrence's rounding.
        float twoS = 0.0f;
        float previous = 0.0f;
        float current = 0.0f;
        // u(k) = cos(k(θ − π/2)) obeys u(k + 1) = 2 sin θ · u(k) − u(k − 1), so twoS is the
        // recurrence factor; u(0) = 1 and u(1) = sin θ seed the low bank, u(12) = cos 12θ and
        // u(13) = sin 13θ the high.
        if constexpr (high)
        {
            twoS = 2.0f * sineAt (phase);
            previous = sineAt (12.0f * phase + 0.25f);
            current = sineAt (13.0f * phase);
        }
        else
        {
            const float s = sineAt (phase);
            twoS = 2.0f * s;
            previous = 1.0f;
            current = s;
        }

        float sum = 0.0f;
        for (std::size_t k = 0; k < kHarmonics; ++k)
        {
            amplitude[k] += step[k];
            sum += amplitude[k] * current;
            const float next = twoS * current - previous;
            previous = current;
            current = next;
        }
        if constexpr (high)
            out[i] += sum;
        else
            out[i] = sum;
    }
}

void HarmonicBank::renderLow (float f0, const float* amplitudes, float* out, std::size_t size) noexcept
{
    render<false> (f0, amplitudes, out, size);
}

void HarmonicBank::renderHigh (float f0, const float* amplitudes, float* out, std::size_t size) noexcept
{
    render<true> (f0, amplitudes, out, size);
}

void AdditiveEngine::init (EngineArena& arena)
{
    low = {};
    high = {};
    amplitudes = arena.allocate<float> (kHarmonicCount);
}

void AdditiveEngine::reset()
{
    if (amplitudes != nullptr)
        std::fill_n (amplitudes, kHarmonicCount, 0.0f);
}

void AdditiveEngine::updateAmplitudes (float centre, float width, float ripple, float* amplitudes, int count) noexcept
{
    // d pushes the peak's travel half of d past each end of the harmonics; with width 1, d is 0
    // and centre 0.5 puts the peak at index 11.5.
    const float d = (1.0f / width - 1.0f) / (ripple + 1.0f);
    const float position = (static_cast<float> (count - 1) + d) * centre - 0.5f * d;
    // Starting above 0 keeps the division finite when every amplitude is 0, and leaves the
    // normalised sum just under 1.
    float sum = 0.001f;
    for (int i = 0; i < count; ++i)
    {
        const float m = std::abs (static_cast<float> (i) - position) * width;
        const float window = 2.0f * std::max (0.0f, 1.0f - m);
        // A cosine ripple of period 1/ripple in m, times the squared triangular window; its fourth
        // power is the target.
        const float t = (1.0f + sineAt (ripple * m + 0.25f)) * window * window;
        const float t2 = t * t;
        // The normalised values are what gets stored, so the next call eases on from them.
        amplitudes[i] += (t2 * t2 - amplitudes[i]) * 0.001f;
        sum += amplitudes[i];
    }
    const float normalise = 1.0f / sum;
    for (int i = 0; i < count; ++i)
        amplitudes[i] *= normalise;
}

void AdditiveEngine::render (const ModelParams& params, float* out, float*, std::size_t size, bool*)
{
    // Without its arena block the engine renders silence.
    if (amplitudes == nullptr)
    {
        std::fill_n (out, size, 0.0f);
        return;
    }
    const float f0 = noteToFrequency (params.note);
    // ripple runs 0..16; width grows as the cube of w, from 0.01 at w = 0 to 2.0 at w = 1 (MORPH
    // 1, HARMONICS 0).
    const float ripple = 16.0f * params.harmonics * params.harmonics;
    const float w = (1.0f - 0.6f * params.harmonics) * params.morph;
    const float width = 1.99f * w * w * w + 0.01f;
    updateAmplitudes (params.timbre, width, ripple, amplitudes, kHarmonicCount);
    low.renderLow (f0, amplitudes, out, size);
    high.renderHigh (f0, amplitudes + HarmonicBank::kHarmonics, out, size);
}
} // namespace velmora
