/*
 * Mixes a synced pulse and a detuned saw. render picks the saw's detune from an interval table by
 * HARMONICS, renders the pulse into its arena block (or aux) and the saw into out, then overwrites
 * out with their sum. The two gains ramp from the previous block's values, and the sync and saw
 * oscillators keep their state between blocks.
 */
#include "engine/models/AnalogEngine.h"

#include "engine/dsp/BlockRamp.h"
#include "engine/dsp/Pitch.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
void AnalogEngine::init (EngineArena& arena)
{
    sync = {};
    saw = {};
    squareGain = 0.0f;
    sawGain = 0.0f;
    syncBuffer = arena.allocate<float> (kEngineBlockSize);
}

void AnalogEngine::render (const ModelParams& params, float* out, float* aux, std::size_t size, bool*)
{
    // Without its arena block (or for an odd block size) the pulse borrows the scratch buffer.
    float* pulse = syncBuffer != nullptr && size <= kEngineBlockSize ? syncBuffer : aux;

    // HARMONICS below 0.5 detunes down, above it up; c spans −1..1 with a small flat margin at
    // each end, and x in [0, 4) blends table entries i and i + 1.
    const float c = std::clamp (2.05f * params.harmonics - 1.025f, -1.0f, 1.0f);
    const float sign = c < 0.0f ? -1.0f : 1.0f;
    const float x = std::abs (c) * 3.9999f;
    const int i = static_cast<int> (x);
    auto smooth = [] (float u) { return u * u * (3.0f - 2.0f * u); };
    // Smoothstep applied twice flattens the blend near each entry, so the detune lingers on each
    // interval: at HARMONICS 0.75, x ≈ 2.05 and the blend is only about 0.0002 of the way to entry
    // 3.
    const float s = smooth (smooth (x - static_cast<float> (i)));
    const float detune = sign * (kAnalogIntervals[static_cast<std::size_t> (i)]
                                 + (kAnalogIntervals[static_cast<std::size_t> (i + 1)] - kAnalogIntervals[static_cast<std::size_t> (i)]) * s);

    const float timbre = params.timbre;
    const float morph = params.morph;
    const float primary = noteToFrequency (params.note);
    const float sawFrequency = noteToFrequency (params.note + detune);
    // No sync shift below TIMBRE 0.5; at TIMBRE 1 the synced frequency is 192 × 0.25 = 48
    // semitones above the note.
    const float syncUp = timbre < 0.5f ? 0.0f : 192.0f * (timbre - 0.5f) * (timbre - 0.5f);
    sync.render (primary, noteToFrequency (params.note + syncUp), std::clamp (1.3f * timbre - 0.15f, 0.005f, 0.5f), 1.0f, pulse, size);
    saw.render (sawFrequency, std::clamp (1.1f * (morph < 0.5f ? morph + 0.5f : 1.0f - 2.0f * (morph - 0.5f)), 0.005f, 1.0f),
                std::clamp (10.0f - 21.0f * morph, 0.0f, 1.0f), out, size);

    const float sawLevel = std::clamp (8.0f * (1.0f - morph), 0.02f, 1.0f);
    const float squareLevel = std::min (8.0f * timbre, 1.0f);
    // Dividing by the louder level keeps the louder source at full gain: at MORPH 1 and TIMBRE 0
    // the saw's 0.02 becomes 0.5 × 0.02 × 50 = 0.5.
    const float norm = 1.0f / std::max (sawLevel, squareLevel);
    BlockRamp squareRamp (squareGain, 0.3f * squareLevel * norm, size);
    BlockRamp sawRamp (sawGain, 0.5f * sawLevel * norm, size);
    // out holds the saw and is overwritten in place with the mix.
    for (std::size_t n = 0; n < size; ++n)
        out[n] = squareRamp.next() * pulse[n] + sawRamp.next() * out[n];
}
} // namespace velmora
