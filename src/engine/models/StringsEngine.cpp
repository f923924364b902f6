/*
 * Renders the Strings model. A smoothed MORPH blends two adjacent organ registration rows. The
 * four divide-down voices play the chord, alternating between out and aux. Two low-pass filters
 * shape and cross-mix the pair, and the ensemble then processes both channels in place. init takes
 * the chord bank's and ensemble's memory from the arena, and reset clears only those two.
 */
#include "engine/models/StringsEngine.h"

#include "engine/dsp/Pitch.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
void StringsEngine::init (EngineArena& arena)
{
    chords.init (arena);
    ensemble.init (arena);
    voices = {};
    left = {};
    right = {};
    morphSmoothed = 0.0f;
}

void StringsEngine::reset()
{
    chords.reset();
    ensemble.reset();
}

void StringsEngine::render (const ModelParams& params, float* out, float* aux, std::size_t size, bool*)
{
    // A one-pole glide that moves 10% of the way toward MORPH each block.
    morphSmoothed += 0.1f * (params.morph - morphSmoothed);
    chords.select (params.harmonics);

    // Scaling by 9.999 keeps y below 10, and clamping row to 9 keeps row + 1 a valid row. For
    // example, MORPH 0.55 gives y ≈ 5.4995, row 5 and fraction ≈ 0.4995.
    const float y = 9.999f * std::max (0.0f, morphSmoothed);
    const int row = std::clamp (static_cast<int> (y), 0, kOrganRegistrationCount - 2);
    const float fraction = y - static_cast<float> (row);
    float weights[kOrganFootages + 1];
    for (int j = 0; j < kOrganFootages; ++j)
    {
        const float a = kOrganRegistrations[static_cast<std::size_t> (row)][static_cast<std::size_t> (j)];
        const float b = kOrganRegistrations[static_cast<std::size_t> (row + 1)][static_cast<std::size_t> (j)];
        weights[j] = a + (b - a) * fraction;
    }
    // The seventh weight is the zero that DivideDownVoice reads as w[6].
    weights[kOrganFootages] = 0.0f;

    std::fill_n (out, size, 0.0f);
    std::fill_n (aux, size, 0.0f);
    const float f0 = 0.998f * noteToFrequency (params.note);
    const float* ratios = chords.ratios();
    for (int k = 0; k < kChordNotes; ++k)
    {
        const float f = f0 * ratios[k];
        // Voices fade out between 0.09375 and 0.125 cycles per sample, before they would alias.
        const float gain = 0.25f * std::clamp (4.0f - 32.0f * f, 0.0f, 1.0f);
        // Even chord notes go to out and odd ones to aux, which the filters below then cross-mix.
        voices[static_cast<std::size_t> (k)].render (f, weights, gain, (k & 1) == 0 ? out : aux, size);
    }

    const float cutoff = 2.2f * f0 * semitonesToRatio (120.0f * params.timbre);
    // The cutoff is limited to 0.158 cycles per sample before it becomes the filter coefficient.
    // The right filter opens 1.5 times wider.
    left.f = 6.28318531f * std::min (cutoff, 0.158f);
    right.f = 6.28318531f * std::min (1.5f * cutoff, 0.158f);
    left.damping = right.damping = 1.0f;
    for (std::size_t i = 0; i < size; ++i)
    {
        const float l = left.process (out[i]);
        const float r = right.process (aux[i]);
        // Each side keeps two thirds of its own filter and one third of the other.
        out[i] = 0.66f * l + 0.33f * r;
        aux[i] = 0.33f * l + 0.66f * r;
    }

    // TIMBRE 0.5 turns the ensemble off, and either end gives an amount of 1.
    ensemble.amount = 2.0f * std::abs (params.timbre - 0.5f);
    ensemble.depth = 0.35f + 0.65f * params.timbre;
    ensemble.process (out, aux, size);
}
} // namespace velmora
