/*
 * Renders the five synced-square voices one by one into aux, adding each to out with the amplitude
 * the chord bank gave its slot. It then overwrites aux with the bass. select must run before
 * computeInversion, because the inversion reads the chord that select just chose.
 */
#include "engine/models/ChipEngine.h"

#include "engine/dsp/Pitch.h"

#include <algorithm>

namespace velmora
{
void ChipEngine::init (EngineArena& arena)
{
    voices = {};
    bass = {};
    chords.init (arena);
}

void ChipEngine::render (const ModelParams& params, float* out, float* aux, std::size_t size, bool* alreadyEnveloped)
{
    const float f0 = noteToFrequency (params.note);
    const float shape = 0.995f * params.morph;
    if (alreadyEnveloped != nullptr)
        *alreadyEnveloped = false;

    chords.select (params.harmonics);
    float ratio[kChipSlots];
    float amplitude[kChipSlots];
    chords.computeInversion (params.timbre, ratio, amplitude);
    // Slots 1 and 3 play in inverted polarity.
    amplitude[1] = -amplitude[1];
    amplitude[3] = -amplitude[3];

    std::fill_n (out, size, 0.0f);
    for (int v = 0; v < kChipSlots; ++v)
    {
        voices[static_cast<std::size_t> (v)].render (f0 * ratio[v], shape, aux, size);
        for (std::size_t i = 0; i < size; ++i)
            out[i] += amplitude[v] * aux[i];
    }
    // The bass plays on the auxiliary output, which the voice does not use.
    bass.render (0.5f * f0, aux, size);
}
} // namespace velmora
