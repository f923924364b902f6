/*
 * Plays one six-operator FM note from a SixOpPatch. setPatch only records the patch and marks it
 * dirty. The next render then builds the per-operator envelopes, headroom and frequency ratios and
 * returns without sound. Later renders compute, once per span, the pitch, each operator's
 * frequency and target level. They then hand runs of operators to the compiled algorithm's calls,
 * which write into the buses. A rising gate latches velocity and note and can reset the operator
 * phases.
 */
#include "engine/models/SixOpVoice.h"

#include "engine/dsp/FastPow2.h"
#include "engine/dsp/Interpolation.h"
#include "engine/models/SixOpPatch.h"
#include "engine/models/SixOpTables.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
// 120 semitones are ten octaves, a factor of 1024. For example, x = 250 folds to 10 with a factor
// of 1024 × 1024.
float semitonesToRatioWide (float x) noexcept
{
    float factor = 1.0f;
    while (x > 120.0f)
    {
        x -= 120.0f;
        factor *= 1024.0f;
    }
    while (x < -120.0f)
    {
        x += 120.0f;
        factor /= 1024.0f;
    }
    return semitonesToRatio (x) * factor;
}

void SixOpVoice::init (const CompiledFmAlgorithms* algorithms) noexcept
{
    *this = SixOpVoice {};
    // Set after the reset, because the assignment above clears compiled.
    compiled = algorithms;
}

void SixOpVoice::setPatch (const SixOpPatch* newPatch) noexcept
{
    patch = newPatch;
    dirty = true;
}

void SixOpVoice::setUpPatch() noexcept
{
    using V = FmVoiceData;
    pitchEnvelope.setUp (patch->bytes + V::kPitchEgRates, patch->bytes + V::kPitchEgLevels);
    for (int i = 0; i < kSixOpOperators; ++i)
    {
        const std::uint8_t* op = patch->op (i);
        const auto k = static_cast<std::size_t> (i);
        const int o = scaleSixOpLevel (op[V::kOpOutputLevel]);
        envelopes[k].setUp (op + V::kOpEgRates, op + V::kOpEgLevels, o);
        // Headroom caps how far the key, velocity and brightness offset in render can raise this
        // operator's level.
        headroom[k] = static_cast<float> (127 - o);

        const int coarse = op[V::kOpCoarse], fine = op[V::kOpFine];
        // Detune 0 to 14 is centred on 7: 0 gives -0.105 semitones and 14 gives +0.105.
        const float detune = static_cast<float> (op[V::kOpDetune] - 7) * 0.015f;
        if (op[V::kOpMode] == 0)
        {
            // Fine 50 gives a multiplier of 1.5, and fine 0 gives 1.
            const float multiplier = fine == 0 ? 1.0f : 1.0f + static_cast<float> (fine) * 0.01f;
            ratio[k] = multiplier * semitonesToRatioWide (kCoarseRatioSemitones[coarse] + detune);
        }
        else
        {
            // Fixed frequencies: 1, 10, 100 or 1000 Hz for coarse & 3, fine in 1/100 decades.
            const float semitones = static_cast<float> ((coarse & 3) * 100 + fine) * 0.39864f;
            // The negative sign tells render that this operator has a fixed frequency rather than
            // a ratio.
            ratio[k] = -semitonesToRatioWide (semitones + detune);
        }
    }
    dirty = false;
}

void SixOpVoice::render (const Parameters& parameters, float* const* buses, int n) noexcept
{
    using V = FmVoiceData;
    if (patch == nullptr || compiled == nullptr)
        return;
    if (dirty)
    {
        setUpPatch();
        // The span that sets up a new patch adds nothing to the buses.
        return;
    }

    const float c = parameters.envelopeControl;
    // At envelopeControl 0.5 the gate-on argument is 0, and the release argument is largest at
    // 0.3.
    const float gateOnScale = exponentScale ((0.5f - c) * 8.0f);
    const float releaseScale = exponentScale (-8.0f * std::abs (c - 0.3f));
    const bool gate = parameters.gate;
    const float envelopeScale = gate ? gateOnScale : releaseScale;

    const float pitch = pitchEnvelope.step (gate, envelopeScale, n);
    // The pitch envelope and pitchMod are in octaves, so ×12 brings them to semitones before they
    // join the note. a0 is 55 Hz in cycles per sample.
    const float f0 = semitonesToRatioWide ((pitch + parameters.pitchMod) * 12.0f + parameters.note - 9.0f) * a0 * 0.25f;

    // Only the rising edge latches velocity and note, so later note changes leave rate and level
    // scaling as they were.
    if (gate && ! previousGate)
    {
        const float v = interpolateLinear (kVelocityCubeRoot, 17, parameters.velocity * 16.0f);
        // Velocity 0.5 reads index 8, whose cube root is 0.7937, giving (0.7937 - 0.918) × 16 ≈
        // -1.99. Velocity 1 gives about +1.31.
        velocityFactor = (v - 0.918f) * 16.0f;
        noteAtTrigger = parameters.note;
        if (patch->bytes[V::kOscillatorKeySync] != 0)
            for (auto& op : operators)
                op.phase = 0;
    }
    previousGate = gate;

    const int algorithm = patch->bytes[V::kAlgorithm] & 31;
    const auto& opcodes = kSixOpAlgorithms[static_cast<std::size_t> (algorithm)];
    std::array<float, kSixOpOperators> frequency {}, target {};
    for (int i = 0; i < kSixOpOperators; ++i)
    {
        const std::uint8_t* op = patch->op (i);
        const auto k = static_cast<std::size_t> (i);
        // A positive ratio follows f0. A negated entry is a fixed frequency in Hz, converted to
        // cycles per sample with oneHz.
        frequency[k] = ratio[k] >= 0.0f ? f0 * ratio[k] : -ratio[k] * oneHz;

        // The exponent is 0 at note 21, since 21 × 0.33333 ≈ 7. Higher notes speed this operator's
        // envelope up in proportion to its rate-scaling byte.
        const float rateScaling = exponentScale ((noteAtTrigger * 0.33333f - 7.0f) * static_cast<float> (op[V::kOpRateScaling]) * 0.03125f);
        const float envelope = envelopes[k].step (gate, envelopeScale * rateScaling, n);

        // Notes above break point + 15 use the right curve and depth, and all others use the left
        // ones.
        const float h = noteAtTrigger - static_cast<float> (op[V::kOpBreakPoint]) - 15.0f;
        const bool right = h > 0.0f;
        const int curve = op[right ? V::kOpRightCurve : V::kOpLeftCurve];
        const int depth = op[right ? V::kOpRightDepth : V::kOpLeftDepth];
        float curveValue = std::abs (h);
        // Curves 1 and 2 are cubic and saturate at 96 once |h| reaches about 95.5. Curves 0 and 3
        // stay linear in |h|.
        if (curve == 1 || curve == 2)
        {
            const float x = std::min (1.0f, 0.010467f * curveValue);
            curveValue = x * x * x * 96.0f;
        }
        // Curves 0 and 1 lower the level away from the break point, and curves 2 and 3 raise it.
        if (curve <= 1)
            curveValue = -curveValue;

        float offset = static_cast<float> (op[V::kOpKeyVelocity]) * velocityFactor
                       + static_cast<float> (depth) * curveValue * 0.02677f;
        // Brightness moves only operators whose opcode has a nonzero destination.
        if (opcodeDestination (opcodes[k]) != 0)
            offset += (parameters.brightness - 0.5f) * 32.0f;
        // The offset is capped at headroom and then scaled by 1/8 before it joins the envelope.
        const float level = std::min (headroom[k], offset) * 0.125f + envelope;
        const float ampMod = kAmpModSensitivity[op[V::kOpAmpModSensitivity] & 3] * parameters.ampMod;
        // ampMod 0 gives fastPow2(-6.4) ≈ 0.012, keeping about 99% of level. ampMod 1 gives 1,
        // which zeroes level and leaves the target at 2^-14.
        target[k] = fastPow2 ((1.0f - fastPow2 ((ampMod - 1.0f) * 6.4f)) * level - 14.0f);
    }

    const int feedbackAmount = patch->bytes[V::kFeedback] & 7;
    const auto& calls = (*compiled)[static_cast<std::size_t> (algorithm)];
    for (int j = 0; j < kSixOpOperators;)
    {
        const auto& call = calls[static_cast<std::size_t> (j)];
        // An empty call advances one slot. A real call renders call.operators operators starting
        // at j, and the index skips past them.
        if (call.operators == 0)
        {
            ++j;
            continue;
        }
        // Any input bus other than 1 or 2 reads bus 0.
        call.render (operators.data() + j, frequency.data() + j, target.data() + j, feedback, feedbackAmount,
                     buses[call.inputBus == 1 || call.inputBus == 2 ? call.inputBus : 0], buses[call.outputBus], n);
        j += call.operators;
    }
}
} // namespace velmora
