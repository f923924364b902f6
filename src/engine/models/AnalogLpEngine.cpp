/*
 * Renders a variable-shape oscillator into out and a square at 0.501 times the note into aux,
 * mixes them, and runs the mix through two soft-clipped state-variable low-pass stages. Cutoff,
 * resonance, drive, sub level and second-stage mix each ramp across the block, from a stored
 * member value to this block's target. On return aux no longer holds the sub: it holds the first
 * stage's soft-clipped high-pass.
 */
#include "engine/models/AnalogLpEngine.h"

#include "engine/dsp/BlockRamp.h"
#include "engine/dsp/Pitch.h"
#include "engine/dsp/SoftClip.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
void AnalogLpEngine::init (EngineArena& arena)
{
    noOp (arena);
    main = {};
    sub = {};
    first = {};
    second = {};
    first.reset();
    second.reset();
    cutoff = resonance = inputGain = auxAmount = mix = 0.0f;
}

void AnalogLpEngine::render (const ModelParams& params, float* out, float* aux, std::size_t size, bool*)
{
    const float f0 = noteToFrequency (params.note);
    const float morph = params.morph;
    const float harmonics = params.harmonics;

    // Examples: MORPH 0.25 gives width 0.5 and shape 0.5, MORPH 0.6 gives 0.7, MORPH 0.75 gives
    // 1.0 clamped to 0.98, and MORPH 1 gives 0.5 again with shape 1.
    const float pw = std::clamp (morph <= 0.75f ? 2.0f * morph - 0.5f : 2.5f - 2.0f * morph, 0.5f, 0.98f);
    main.renderFree (f0, pw, std::clamp (2.0f * morph, 0.5f, 1.0f), out, size);
    sub.renderFree (0.501f * f0, 0.5f, 1.0f, aux, size);

    // There is a dead zone for HARMONICS within 0.125 of the middle, where q is 0. At either end q
    // reaches 1, so the resonance target reaches 48.
    const float q = std::max (0.0f, std::abs (harmonics - 0.5f) - 0.125f) * 2.667f;
    const float q2 = q * q;
    const float resonanceTarget = 48.0f * q2 * q2;
    const float gainAtResonance = 0.7f - 0.3f * q2;
    // HARMONICS 0 gives q 1, so gainAtResonance is 0.4, which beats 0.15 and is used. HARMONICS 1
    // gives min(1, 1.15), which is 1.
    const float gainTarget = gainAtResonance > harmonics + 0.15f ? gainAtResonance : std::min (1.0f, harmonics + 0.15f);

    // TIMBRE 0.2 puts the cutoff on the note, and each further 0.1 adds 12 semitones.
    BlockRamp cutoffRamp (cutoff, f0 * semitonesToRatio ((params.timbre - 0.2f) * 120.0f), size);
    BlockRamp resonanceRamp (resonance, resonanceTarget, size);
    BlockRamp gainRamp (inputGain, gainTarget, size);
    // The sub is silent for MORPH between 0.2 and 0.8 and reaches 1 at either end.
    BlockRamp auxRamp (auxAmount, 5.0f * std::max (0.0f, std::abs (morph - 0.5f) - 0.3f), size);
    // The second stage is fully in for HARMONICS up to 0.4 and gone from 0.65.
    BlockRamp mixRamp (mix, std::clamp (1.0f - 4.0f * (harmonics - 0.4f), 0.0f, 1.0f), size);

    for (std::size_t i = 0; i < size; ++i)
    {
        const float g = tanPiAccurate (std::min (cutoffRamp.next(), 0.25f));
        const float r = resonanceRamp.next();
        first.setCoefficients (g, 1.0f / (r + 0.5f));
        // The second stage is damped far more: at r 48 its damping is about 0.59, against about
        // 0.02 for the first.
        second.setCoefficients (g, 1.0f / (0.025f * r + 0.5f));
        const float gain = gainRamp.next();
        const float subAmount = auxRamp.next();
        const float m = mixRamp.next();

        const float x = softClip ((subAmount * aux[i] + out[i]) * gain);
        const auto stage1 = first.process (x);
        const float y = softClip (stage1.lowPass * gain);
        const float lp2 = second.process (y).lowPass;
        out[i] = y + (softClip (lp2) - y) * m;
        aux[i] = softClip (stage1.highPass * gain);
    }
}
} // namespace velmora
