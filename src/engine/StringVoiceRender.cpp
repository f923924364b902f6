/*
 * Renders one string voice, or a group of them, into a host block called a span. beginSpan and
 * beginPiece cut the span into pieces, ending a piece where a glide's new note starts. For each
 * piece, startPiece works out the drift, life, envelope, pan, sub, crusher and noise settings and
 * renders the engine and string section ahead of time. Then, run by run, stepsBeforeFilter writes
 * each string's pre-filter samples into a shared strided io array, VoiceFilterLanes::process
 * filters every string in one pass, and stepsAfterFilter applies gain, crusher and pan. Members
 * such as runGains, runActive and runCoefficients carry the run from the before-filter step to the
 * after-filter step, so the two must be called in pairs.
 */
#include "engine/StringVoice.h"

#include "engine/dsp/Float4.h"
#include "engine/dsp/Nearest.h"
#include "engine/dsp/PolyBlep.h"
#include "engine/dsp/Random.h"
#include "engine/dsp/Sanitize.h"
#include "engine/dsp/Sine.h"
#include "engine/dsp/SoftClip.h"
#include "engine/models/ModelInfo.h"
#include "engine/models/ResonatorSettings.h"
#include "engine/modules/CrossModulation.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <type_traits>

namespace velmora
{
namespace
{
// Returns x minus its floor, which lies in [0, 1) for finite x; for example, -0.25 gives 0.75.
float fraction (float x)
{
    return x - std::floor (x);
}

// A one-pole step: it moves value by coefficient times the gap to target. From 0 toward 1 with a
// coefficient of 0.25 it gives 0.25, a coefficient of 1 lands on the target, and 0 leaves the
// value unchanged.
float movedToward (float value, float target, float coefficient)
{
    return value + coefficient * (target - value);
}

// A linear congruential step modulo 2^32, through unsigned wraparound; it derives a second
// pseudo-random stream from pairState and lifeState.
std::uint32_t pairStep (std::uint32_t state)
{
    return state * 389569705u + 1196435762u;
}

// Maps a pan of -1..1 onto 0..π/2. -1 gives 0, so cos is 1 and sin is 0 (all left). 0 gives π/4,
// so cos and sin are both about 0.707 and left² + right² stays 1.
float panAngle (float x)
{
    return (0.5f * x + 0.5f) * 1.57079632679489662f;
}

} // namespace

// Turns millisecond times into per-sample steps. Attack is a linear increment that reaches 1 in
// the attack time (at least 0.5 ms): at rate 48000, 10 ms is 480 samples, so the step is 1/480.
// Decay is a one-pole fraction of the gap to sustain, with a floor of 1 ms. Release is a
// per-sample multiplier. Unlike EnvelopeSteps, decay here is already in the 1 - exp form that
// stepOscEnvelope adds directly.
StringVoice::OscEnvelopeSteps StringVoice::oscEnvelopeSteps (float attack, float decay, float sustain, float releaseTime) const
{
    const float r = static_cast<float> (rate);
    return { 1.0f / (std::max (0.5f, attack) * 0.001f * r), 1.0f - std::exp (-1.0f / (std::max (1.0f, decay) * 0.001f * r)),
             sustain, std::exp (-1.0f / (std::max (1.0f, releaseTime) * 0.001f * r)) };
}

// Advances one sample. Attack rises linearly and clamps at 1, then decay eases toward sustain and
// snaps into the sustain stage within 0.001 of it. Release multiplies the level down, and below
// 0.0001 it resets the envelope to a default-constructed Envelope.
void StringVoice::stepOscEnvelope (Envelope& e, const OscEnvelopeSteps& steps)
{
    switch (e.stage)
    {
        case kAttack:
            e.level += steps.attack;
            if (e.level >= 1.0f)
            {
                e.level = 1.0f;
                e.stage = kDecay;
            }
            break;
        case kDecay:
            e.level += steps.decay * (steps.sustain - e.level);
            if (std::abs (e.level - steps.sustain) < 0.001f)
                e.stage = kSustain;
            break;
        case kSustain: e.level = steps.sustain; break;
        case kRelease:
            e.level *= steps.release;
            if (e.level < 0.0001f)
                e = Envelope {};
            break;
        default: break;
    }
}

// Without the super engine, only the FM voice renders, into fmBuffer, and the oscillator A and B
// envelopes are skipped. With it, the per-string overrides apply when stringModel[index] is 0 or
// more. Model 17 goes to the classic oscillators in Hz and the other models go to macroVoices in
// semitones. Oscillator A's envelope and level then scale both buffers, and oscillator B is added
// on top.
void StringVoice::renderEngine (const SoundPatch& params, const SpanSettings& span, int n)
{
    const float r = static_cast<float> (rate);
    const float p = span.pitchOffset + params.pitch * 0.01f;
    if (!span.super)
    {
        // Cleared so that the FM render starts from silence over the n samples.
        std::fill_n (fmBuffer.data(), n, 0.0f);
        fm.setEnvelopeScale (params.dxEnvScale);
        FmVoice::MkOneColour colour;
        if (params.dxMk1)
            colour = { 1.0f - std::exp (-(2.0f * std::numbers::pi_v<float>) * 15000.0f / r), &fmLowpass };
        fm.render (fmBuffer.data(), n, params.fmVoice != nullptr ? *params.fmVoice : defaultFmVoice(), params.dxBright,
                   params.dxLfoDepth, p, params.dxMk1 ? &colour : nullptr);
        return;
    }

    // String numbers 1..6 map to indexes 0..5, and out-of-range numbers clamp to the ends.
    const int index = std::clamp (stringNumber - 1, 0, 5);
    const int own = params.stringModel[(size_t) index];
    const bool ownInUse = own >= 0;
    // An override model and the patch model are both clamped to 0..17, so 17 is the highest model
    // and selects the classic branch below.
    const int model = std::clamp (ownInUse ? own : params.model, 0, 17);
    float harmonics = ownInUse ? params.stringHarmonics[(size_t) index] : params.harmonics;
    const float timbre = ownInUse ? params.stringTimbre[(size_t) index] : params.timbre;
    const float morph = ownInUse ? params.stringMorph[(size_t) index] : params.morph;
    if (ownInUse && (model == 9 || model == 10))
        harmonics = 0.0f;

    if (model == 17)
    {
        classic[0].render (mainBuffer.data(), n, span.mainFrequency, harmonics, timbre, morph);
        if (span.pairOn)
            classic[1].render (unisonBuffer.data(), n, span.unisonFrequency, harmonics, timbre, morph);
    }
    else
    {
        // Pitch in semitones: the note plus p, which already holds the span's pitch offset and the
        // patch pitch scaled by 0.01.
        const float base = static_cast<float> (note) + p;
        // The pair detunes symmetrically: the main voice goes up by span.detune and the unison
        // voice goes down by it. With spread 1, detune is (9 + 3)/200 = 0.06 semitone each way.
        const float f = span.pairOn ? span.detune : 0.0f;
        // The resonator is switched off for engine rendering; the body resonator runs afterwards,
        // in renderStringSection, through processResonator.
        macroVoices[0].setResonator (kResonatorOff);
        macroVoices[0].render (mainBuffer.data(), n, model, harmonics, timbre, morph, base + f);
        if (span.pairOn)
        {
            macroVoices[1].setResonator (kResonatorOff);
            macroVoices[1].render (unisonBuffer.data(), n, model, harmonics, timbre, morph, base - f);
        }
    }

    const float level = ownInUse ? params.stringLevel[(size_t) index] : params.oscALevel;
    const float attack = ownInUse ? params.stringAttack[(size_t) index] : params.oscAAttack;
    const float decay = ownInUse ? params.stringDecay[(size_t) index] : params.oscADecay;
    const float sustain = ownInUse ? params.stringSustain[(size_t) index] : params.oscASustain;
    // fastRelease overrides every release time with 8 ms.
    const float releaseTime = fastRelease ? 8.0f : (ownInUse ? params.stringRelease[(size_t) index] : params.oscARelease);
    const float oscALevel = clampFinite (level, 0.0f, 1.0f);
    const auto oscASteps = oscEnvelopeSteps (attack, decay, sustain, releaseTime);
    // unisonBuffer is scaled even when the pair is off; later reads of it are gated by pairOn.
    for (int i = 0; i < n; ++i)
    {
        stepOscEnvelope (oscAEnv, oscASteps);
        const float g = oscALevel * oscAEnv.level;
        mainBuffer[(size_t) i] *= g;
        unisonBuffer[(size_t) i] *= g;
    }

    // Oscillator B frequency is relative to note 69 at 440 Hz. For example, note 81 with zero
    // octave, semi, fine and pitch gives 12 semitones, so 880 Hz.
    if (params.oscBLevel > 0.0f)
    {
        const float semitones = static_cast<float> (note - 69) + p + 12.0f * static_cast<float> (params.oscBOctave)
                                + static_cast<float> (params.oscBSemi) + 0.01f * params.oscBFine;
        const float frequency = 440.0f * std::exp2 (semitones / 12.0f);
        std::fill_n (oscBBuffer.data(), n, 0.0f);
        oscB.render (oscBBuffer.data(), n, params.oscBWave, frequency, params.oscBLevel, params.oscBWidth);
        const float bRelease = fastRelease ? 8.0f : params.oscBRelease;
        const auto oscBSteps = oscEnvelopeSteps (params.oscBAttack, params.oscBDecay, params.oscBSustain, bRelease);
        for (int i = 0; i < n; ++i)
        {
            stepOscEnvelope (oscBEnv, oscBSteps);
            const float b = oscBBuffer[(size_t) i] * oscBEnv.level;
            mainBuffer[(size_t) i] += b;
            // Oscillator B reaches the unison buffer only when the pair is on.
            if (span.pairOn)
                unisonBuffer[(size_t) i] += b;
        }
    }
}

// Works on the engine buffer (mainBuffer with the super engine, fmBuffer otherwise) and on
// unisonBuffer, in this order: strike crossfade, body resonator, string FM, then the chew fold and
// XOR passes. startPiece calls it only when resonatorOn is set.
void StringVoice::renderStringSection (const SoundPatch& params, const SpanSettings& span, int n)
{
    const float r = static_cast<float> (rate);
    float* engine = span.super ? mainBuffer.data() : fmBuffer.data();
    float* unison = unisonBuffer.data();

    const float s = params.strike;
    // A strike of 0.002 or less skips this stage, so the engine passes through untouched.
    if (s > 0.002f)
    {
        // A 3 kHz one-pole lowpass on the noise, plus a per-sample decay with a 6 ms time constant
        // (exp(-1/288) at 48 kHz).
        const float lowpass = 1.0f - std::exp (-(2.0f * std::numbers::pi_v<float>) * 3000.0f / r);
        const float decay = std::exp (-1.0f / (0.006f * r));
        // The accent goes from 0.64 at velocity 0 to 1.6 at velocity 1.
        const float accent = (0.6f * velocity + 0.4f) * 1.6f;
        for (int i = 0; i < n; ++i)
        {
            // While the strike envelope lasts, each buffer crossfades toward the strike noise by
            // s. After it has decayed, the buffers are scaled by 1 - s, so a strike of 1 leaves
            // silence once the burst ends.
            if (strikeEnvelope > 0.0001f)
            {
                strikeFilter += lowpass * (nextBipolar (strikeState) - strikeFilter);
                const float strike = strikeEnvelope * strikeFilter * accent;
                strikeEnvelope *= decay;
                engine[i] += (strike - engine[i]) * s;
                unison[i] += (strike - unison[i]) * s;
            }
            else
            {
                engine[i] *= 1.0f - s;
                unison[i] *= 1.0f - s;
            }
        }
    }

    if (params.bodyOn)
    {
        // Both voices get the same body settings, but each runs its own resonator state on its own
        // buffer.
        const ResonatorSettings body { true, params.bodyModel, params.bodyStructure, params.bodyBrightness,
                                       params.bodyDamping, params.bodyPosition, params.bodyAmount };
        macroVoices[0].setResonator (body);
        macroVoices[0].processResonator (engine, n);
        macroVoices[1].setResonator (body);
        macroVoices[1].processResonator (unison, n);
    }

    if (params.stringFm.on)
    {
        crossModulate (stringFmPhase[0], engine, n, params.stringFm, span.mainFrequency, r);
        if (span.pairOn)
            crossModulate (stringFmPhase[1], unison, n, params.stringFm, span.unisonFrequency, r);
    }

    const float c = params.chew;
    if (c > 0.002f)
    {
        // The fold depths grow with chew and saturate: c/0.4 reaches 1 at c = 0.4, and 3c reaches
        // 1 at about 0.33.
        StringFmSettings fold { true, 1, 0, 1, 0.0f, std::min (1.0f, c / 0.4f), 0.3f, std::min (1.0f, 3.0f * c) };
        crossModulate (chewPhase[0], engine, n, fold, span.mainFrequency, r);
        crossModulate (chewPhase[1], unison, n, fold, span.unisonFrequency, r);
        // Above 0.33 an XOR pass (algorithm 4) is added. Its amount rises from 0 at c = 0.33 to
        // 0.8 at c = 1, and its mix saturates near c = 0.66; for example, c = 0.5 gives an amount
        // of about 0.20 and a mix of 0.51.
        if (c > 0.33f)
        {
            StringFmSettings xorPass = fold;
            xorPass.algorithm = 4;
            xorPass.amount = (c - 0.33f) / 0.67f * 0.8f;
            xorPass.mix = std::min (1.0f, 3.0f * (c - 0.33f));
            crossModulate (chewPhase[2], engine, n, xorPass, span.mainFrequency, r);
            crossModulate (chewPhase[3], unison, n, xorPass, span.unisonFrequency, r);
        }
    }
}

// Inlined: it runs twice per sample of every string.
[[gnu::always_inline]] inline void StringVoice::stepEnvelope (Envelope& e, const EnvelopeSteps& steps)
{
    // Here decay and release are retention factors of the form exp(-1/τ), hence the 1 - factor
    // terms. The fast attack approaches 1 exponentially with a coefficient of 1 -
    // exp(-5.3/attackSamples), so after attackSamples samples the gap is exp(-5.3), about 0.005,
    // which is where the 0.995 snap to decay fires.
    switch (e.stage)
    {
        case kAttack:
            if (steps.fastAttack)
            {
                e.level += (1.0f - e.level) * steps.attack;
                if (e.level >= 0.995f)
                {
                    e.level = 1.0f;
                    e.stage = kDecay;
                }
            }
            else
            {
                e.level += steps.attack;
                if (e.level >= 1.0f)
                {
                    e.level = 1.0f;
                    e.stage = kDecay;
                }
            }
            break;
        case kDecay:
            e.level += (1.0f - steps.decay) * (steps.sustain - e.level);
            if (std::abs (e.level - steps.sustain) < 0.001f)
                e.stage = kSustain;
            break;
        case kSustain: e.level = steps.sustain; break;
        case kRelease:
            // Equivalent to level *= release.
            e.level -= (1.0f - steps.release) * e.level;
            if (e.level < 0.0001f)
                e = Envelope {};
            break;
        default: break;
    }
}

// A one-string wrapper around renderTogether. Its stack io holds kRun rows of 4 lanes, which is
// enough for the two chains (main and unison) of a single string. Output is added into left and
// right, so the caller clears them first.
void StringVoice::render (float* left, float* right, int count, const SoundPatch& params, float pan, float subGate)
{
    alignas (16) std::array<float, kRun * 4> io {};
    std::array<float, 2 * kRun> out;
    StringVoice* self = this;
    renderTogether (&self, &pan, &subGate, 1, left, right, count, params, io.data(), 4, out.data());
}

void StringVoice::renderTogether (StringVoice* const* voices, const float* pans, const float* subGates, int voiceCount,
                                  float* left, float* right, int count, const SoundPatch& params, float* io, int stride,
                                  float* out)
{
    // Some engines draw from the one shared random generator, so every string's engine work must
    // come in string order, as render() one string after another does it. A string whose glide
    // starts a new note inside the span renders that note's engine part-way through: it closes a
    // group, and the next string starts after the group is done.
    voiceCount = std::clamp (voiceCount, 0, kMaxTogether);
    int first = 0;
    while (first < voiceCount)
    {
        int last = first;
        while (last < voiceCount)
        {
            auto& voice = *voices[last];
            // beginSpan lays out each string's first piece before the group closes, so
            // glideAtPieceEnd is known at this point.
            voice.beginSpan (count, params, pans[last], subGates[last]);
            ++last;
            // A string with samples left whose current piece ends at a glide closes the group, and
            // the strings after it begin in the next group.
            if (voice.spanPosition < voice.spanCount && voice.glideAtPieceEnd)
                break;
        }
        renderGroup (voices + first, last - first, left, right, count, params, io, stride, out);
        first = last;
    }
}

void StringVoice::renderGroup (StringVoice* const* voices, int voiceCount, float* left, float* right, int count,
                               const SoundPatch& params, float* io, int stride, float* out)
{
    // Run by run of the span: each string's steps up to the filter, one filter pass for all of
    // them, each string's steps after it. A string whose piece ends inside the run (a glide's new
    // note starts there) goes round again for the rest while the others wait. Each string adds
    // into a buffer of its own, and those are summed string by string, so every output sample is
    // the same sum in the same order as render() one string after another gives.
    std::array<VoiceFilterChain, VoiceFilterLanes::kMaxChains> chains;
    // lane[s] is the io column of string s's main chain; its unison chain uses the next column,
    // because stepsBeforeFilter gets xs at io + chainCount and us one column after it.
    std::array<int, kMaxTogether> lane {};
    // Runs are kRun samples long, and the last one is shorter. For example, a count of 2.5·kRun
    // gives two full runs and a half run.
    for (int from = 0; from < count; from += kRun)
    {
        const int to = std::min (count, from + kRun);
        unsigned sounding = 0;
        for (int s = 0; s < voiceCount; ++s)
        {
            // A string whose spanPosition is already at or past the end of the run drops out.
            // beginPiece sets spanPosition to spanCount when nothing is left to render.
            if (voices[s]->spanPosition < to)
            {
                sounding |= 1u << s;
                // Each string's output area holds kRun left samples followed by kRun right
                // samples.
                std::fill_n (out + s * 2 * kRun, 2 * kRun, 0.0f);
            }
        }
        if (sounding == 0)
            continue;

        // Each round takes every unfinished string up to the end of its piece or to the end of the
        // run. When a glide piece ends inside the run, stepsAfterFilter starts the next piece, and
        // a later round continues that string from its new spanPosition.
        for (;;)
        {
            int chainCount = 0;
            unsigned round = 0;
            for (int s = 0; s < voiceCount; ++s)
            {
                auto& voice = *voices[s];
                if ((sounding & (1u << s)) == 0 || voice.spanPosition >= to)
                    continue;
                round |= 1u << s;
                lane[(size_t) s] = chainCount;
                // Adds 0, 1 or 2 chains: none for a string that is idle over the whole run, and a
                // second for the unison voice.
                chainCount += voice.stepsBeforeFilter (to, params, io + chainCount, io + chainCount + 1, stride,
                                                       chains.data() + chainCount);
            }
            // Stops once every sounding string has reached the end of the run.
            if (round == 0)
                break;
            VoiceFilterLanes::process (io, stride, chains.data(), chainCount, params);
            for (int s = 0; s < voiceCount; ++s)
            {
                if ((round & (1u << s)) == 0)
                    continue;
                auto& voice = *voices[s];
                // The offset runFrom - from places a later round's samples after the ones the
                // earlier rounds wrote.
                float* l = out + s * 2 * kRun + (voice.runFrom - from);
                // Called even for a string that added no chains, so that its piece end and glide
                // start are still handled.
                voice.stepsAfterFilter (io + lane[(size_t) s], io + lane[(size_t) s] + 1, stride, l, l + kRun, params);
            }
        }

        // Summed string by string, in string order, into the caller's buffers.
        for (int s = 0; s < voiceCount; ++s)
        {
            if ((sounding & (1u << s)) == 0)
                continue;
            const float* l = out + s * 2 * kRun;
            const float* r = l + kRun;
            for (int i = 0; i < to - from; ++i)
            {
                left[from + i] += l[i];
                right[from + i] += r[i];
            }
        }
    }
}

// A negative count is treated as 0. The pan and sub gate are kept for startPiece, which reads them
// for every piece of this span.
void StringVoice::beginSpan (int count, const SoundPatch& params, float pan, float subGate)
{
    spanCount = std::max (count, 0);
    spanPosition = 0;
    spanPan = pan;
    spanSubGate = subGate;
    beginPiece (params);
}

void StringVoice::beginPiece (const SoundPatch& params)
{
    // The engines render a whole piece ahead of the per-sample work, so a glide's new note is cut
    // out as a piece of its own: its engine then starts on its first sample wherever the host's
    // blocks happen to fall.
    while (spanPosition < spanCount)
    {
        const int remaining = spanCount - spanPosition;
        int k = remaining;
        glideAtPieceEnd = false;
        // Counts how many samples the fade stays above 0 while fadeStep is taken off each sample.
        // For example, fade 1 and fadeStep 0.25 leave 0.75, 0.5, 0.25, then 0, so j is 3: the
        // piece is 3 samples and the new note starts on the fourth.
        if (pendingNote >= 0)
        {
            float f = fade;
            int j = 0;
            while (j < remaining && (f -= fadeStep) > 0.0f)
                ++j;
            // If the fade outlasts the span, the piece takes all the remaining samples and no
            // glide ends it.
            if (j < remaining)
            {
                k = j;
                glideAtPieceEnd = true;
            }
        }
        // Returns false when the voice is idle with no pending note, or when k is 0 or less.
        if (startPiece (k, params))
        {
            pieceStart = spanPosition;
            pieceEnd = spanPosition + k;
            return;
        }
        if (!glideAtPieceEnd)
        {
            // Nothing sounds for the rest of the span, so the span is marked as finished.
            spanPosition = spanCount;
            return;
        }
        // The sample the new note starts on adds nothing.
        fade -= fadeStep;
        startNote (pendingNote, pendingVelocity, params);
        // Reached only with k at 0, since glideAtPieceEnd means a note is pending. This skips over
        // the start sample.
        spanPosition += k + 1;
    }
}

// Sets up the piece for count samples. The drift, pair and life smoothers advance once per piece
// using 1 - exp(-n/(τ·rate)), which equals n per-sample steps of a one-pole with time constant τ,
// so the result does not depend on how the span was split.
bool StringVoice::startPiece (int count, const SoundPatch& params)
{
    if ((amp.stage == kIdle && pendingNote < 0) || count <= 0)
        return false;
    const float pan = spanPan, subGate = spanSubGate;
    const int n = count;
    const float r = static_cast<float> (rate);
    const float fn = static_cast<float> (n);
    noteAge += n;

    // Drift: a slow wander of pitch, brightness, pan and time, different on every string.
    const float d = finiteOr (params.drift, 0.0f);
    // A new drift target every 0.6 s; the value then eases toward it with a 0.35 s time constant.
    driftCountdown -= n;
    if (driftCountdown < 1)
    {
        driftCountdown = static_cast<std::int32_t> (0.6 * rate);
        driftTarget = nextBipolar (driftState);
    }
    driftValue = movedToward (driftValue, driftTarget, 1.0f - std::exp (-fn / (0.35f * r)));
    pairCountdown -= n;
    if (pairCountdown < 1)
    {
        pairCountdown = static_cast<std::int32_t> (1.1 * rate);
        pairTarget[0] = lcgBipolar (lcgNext (pairState));
        pairState = pairStep (pairState);
        pairTarget[1] = lcgBipolar (pairState);
    }
    const float pairCoefficient = 1.0f - std::exp (-fn / (0.6f * r));
    for (int i = 0; i < 2; ++i)
        pairValue[(size_t) i] = movedToward (pairValue[(size_t) i], pairTarget[(size_t) i], pairCoefficient);

    piece = PieceSettings {};
    SpanSettings& span = piece.span;
    // With a drift of 0, timeScale and the brightness factor are both 1, and the envelope and
    // filter times are the patch's own.
    const float timeScale = 1.0f + 0.1f * d * r3;
    span.brightness = (1.0f + 0.06f * d * r2) * (1.0f + 0.1f * d * pairValue[0]);
    float panOffset = 0.1f * d * pairValue[1];
    // In semitones, added to the note at the frequency step: a drift of 1 with driftValue at 1
    // contributes 0.04 semitone from that term.
    span.pitchOffset = 0.01f * d * (4.0f * driftValue + 3.0f * r1);

    // Life: the player's hand on this note.
    const float lifeAmount = life;
    if (lifeAmount > 0.0f)
    {
        lifeCountdown -= n;
        if (lifeCountdown <= 0)
        {
            lifeCountdown = static_cast<std::int32_t> (0.8 * rate);
            lifeTarget[0] = lcgBipolar (lcgNext (lifeState));
            lifeTarget[1] = lcgBipolar (pairStep (lifeState));
            lifeState = lifeState * 0xAF490A95u + 0xD1CCF6E9u;
            lifeTarget[2] = lcgBipolar (lifeState);
        }
        const float lifeCoefficient = 1.0f - std::exp (-fn / (0.5f * r));
        for (int i = 0; i < 3; ++i)
            lifeValue[(size_t) i] = movedToward (lifeValue[(size_t) i], lifeTarget[(size_t) i], lifeCoefficient);
        // The vibrato phase advances by the whole piece at once and is sampled once, so its sine
        // is held flat across the piece.
        vibratoPhase = fraction (vibratoPhase + fn * vibratoRate / r);
        // The vibrato fade-in reaches full depth after 0.5 s of pieces.
        vibratoFadeIn = std::min (1.0f, vibratoFadeIn + fn / (0.5f * r));
        span.brightness *= 1.0f + 0.25f * lifeAmount * lifeValue[1];
        span.amplitudeFactor = 1.0f + 0.15f * lifeAmount * lifeValue[2];
        panOffset += 0.35f * lifeAmount * lifeValue[0];
        // At full fade-in and a life of 1, the vibrato swings ±0.07 semitone.
        span.pitchOffset += 0.01f * lifeAmount
                            * (7.0f * vibratoFadeIn * std::sin ((2.0f * std::numbers::pi_v<float>) * vibratoPhase) + 3.0f * lifeValue[0]);
    }
    const float g = clampFinite (pan + panOffset, -1.0f, 1.0f);

    // Envelope coefficients.
    const float attackSamples = std::max (0.5f, finiteOr (params.attack, 0.5f)) * timeScale * 0.001f * r;
    piece.amp.fastAttack = params.attackShape == 1;
    piece.amp.attack = piece.amp.fastAttack ? 1.0f - std::exp (-5.3f / attackSamples) : 1.0f / attackSamples;
    piece.amp.decay = std::exp (-1.0f / (std::max (1.0f, timeScale * params.decay) * 0.001f * r));
    const float releaseMs = fastRelease ? 8.0f : timeScale * params.release;
    piece.amp.release = std::exp (-1.0f / (std::max (1.0f, releaseMs) * 0.001f * r));
    piece.filter.attack = 1.0f / (std::max (0.5f, finiteOr (params.filterAttack, 0.5f)) * 0.001f * timeScale * r);
    piece.filter.decay = std::exp (-1.0f / (std::max (1.0f, timeScale * params.filterDecay) * 0.001f * r));
    const float filterReleaseMs = fastRelease ? 8.0f : timeScale * params.filterRelease;
    piece.filter.release = std::exp (-1.0f / (std::max (1.0f, filterReleaseMs) * 0.001f * r));
    // The curve maps to the envelope's exponent: 0 gives 1 (linear), 0.5 gives 2 (the squared fast
    // path in stepsBeforeFilter), and 1 gives 3.
    piece.exponent = 2.0f * finiteOr (params.curve, 0.5f) + 1.0f;
    piece.amp.sustain = finiteOr (params.sustain, 0.0f);
    piece.filter.sustain = finiteOr (params.filterSustain, 0.0f);

    // Unison pair.
    const float m = clampFinite (params.spread, 0.0f, 1.0f);
    span.super = params.engine != 0;
    // The unison pair sounds only with the super engine and a spread above 0.
    span.pairOn = m > 0.0f && span.super;
    span.detune = (9.0f * m + 3.0f) / 200.0f;
    // The spread moves the main voice left and the unison voice right by m, both clamped. A centre
    // gain of 0.707 stops the pair summing louder than a single voice.
    const float mainPan = span.pairOn ? std::clamp (g - m, -1.0f, 1.0f) : g;
    const float unisonPan = std::clamp (g + m, -1.0f, 1.0f);
    piece.centreGain = span.pairOn ? 0.707f : 1.0f;
    // Laid out as main left, main right, unison left, unison right; stepsAfterFilter reads them in
    // that order.
    piece.panGains = { std::cos (panAngle (mainPan)), std::sin (panAngle (mainPan)),
                                              span.pairOn ? std::cos (panAngle (unisonPan)) : 0.0f,
                                              span.pairOn ? std::sin (panAngle (unisonPan)) : 0.0f };

    coefficients.setStages (params, r);

    const float pitch = params.pitch * 0.01f + span.pitchOffset;
    const float f = span.pairOn ? span.detune : 0.0f;
    // Note 69 with zero pitch and the pair off gives 440 Hz. The unison frequency is always
    // detuned down, and the chew passes use it whether the pair is on or not.
    span.mainFrequency = 440.0f * std::exp2 ((static_cast<float> (note - 69) + pitch + f) / 12.0f);
    span.unisonFrequency = 440.0f * std::exp2 ((static_cast<float> (note - 69) + pitch - span.detune) / 12.0f);

    // Sub.
    subGateSmoothed += (1.0f - std::exp (-fn / (0.01f * r))) * (clampFinite (subGate, 0.0f, 1.0f) - subGateSmoothed);
    const bool subOn = piece.subOn = params.subOn && subGateSmoothed > 0.0001f && params.subLevel > 0.0f && amp.stage != kIdle;
    // The phase increment in turns per sample. A subPitch of -12 with a main frequency of 220 Hz
    // at 48 kHz gives 110/48000, about 0.0023.
    piece.subStep = subOn ? std::exp2 (params.subPitch / 12.0f) * span.mainFrequency / r : 0.0f;
    piece.subGain = subOn ? std::min (1.0f, params.subLevel) * 0.8f * subGateSmoothed : 0.0f;
    piece.subDrive = 1.0f + 5.0f * clampFinite (params.subDrive, 0.0f, 1.0f);
    // Chosen so that an input of 0.9 comes out as 0.9: softClip(0.9·drive) times
    // 0.9/softClip(0.9·drive).
    piece.subNormaliser = 0.9f / softClip (0.9f * piece.subDrive);

    // Crusher.
    const float c = params.chew;
    // The crusher depth q is 0 up to a chew of 0.66 and rises to 0.8 at chew 1. At q = 0.8 there
    // are 2^4.6, about 24, levels, and at 48 kHz holdStep is (2000/48000)^0.8, about 0.079, so a
    // new value is held about every 12.7 samples. At q = 0, holdStep is 1 and every sample is
    // taken.
    const float q = c > 0.66f ? (c - 0.66f) / 0.34f * 0.8f : 0.0f;
    piece.crusherOn = params.resonatorOn && q > 0.002f;
    piece.crusherLevels = std::exp2 (15.0f - 13.0f * q);
    piece.holdStep = std::pow (2000.0f / r, q);
    piece.crusherFade = 1.0f - std::exp (-1.0f / (0.01f * r));

    // Engine samples past kBufferSize are not rendered, and stepsBeforeFilter reads them as 0.
    piece.engineCount = std::min (n, kBufferSize);
    // An idle voice leaves the buffers as they were; stepsBeforeFilter reads no engine sample
    // while the amp stage is idle.
    if (amp.stage != kIdle)
    {
        renderEngine (params, span, piece.engineCount);
        if (params.resonatorOn)
            renderStringSection (params, span, piece.engineCount);
    }

    // Noise.
    piece.noiseTarget = clampFinite (params.noiseLevel, 0.0f, 1.0f) * 2.0f;
    piece.noiseOn = piece.noiseTarget > 0.0f || noiseSmoothed > 0.00001f;
    if (piece.noiseOn)
    {
        float& noiseG = piece.noiseG;
        float& noiseK = piece.noiseK;
        float& noiseFocus = piece.noiseFocus;
        // A state-variable filter coefficient g = tan(π·fc/rate), with fc clamped between 20 Hz
        // and 0.45·rate. A focus of 0 gives k = 1.414; a focus of 1 gives k ≈ 0.05 and a band
        // compensation of (1.414/k)^0.4 ≈ 3.8.
        noiseG = std::tan (3.14159265358979f * std::min (0.45f * r, std::max (20.0f, finiteOr (params.noiseTone, 20.0f))) / r);
        noiseFocus = clampFinite (params.noiseFocus, 0.0f, 1.0f);
        noiseK = 1.414f * std::pow (0.035f, noiseFocus);
        piece.noiseCompensation = std::pow (1.414f / noiseK, 0.4f);
        // A decay of 4999 ms or more holds the noise level. Otherwise 6.9 ≈ ln 1000, so the level
        // falls to 1/1000 over the decay time.
        piece.noiseDecay = params.noiseDecay >= 4999.0f
                         ? 1.0f
                         : std::exp (-6.9f / (std::max (5.0f, finiteOr (params.noiseDecay, 5.0f)) * 0.001f * r));
        piece.noiseSmoothing = 1.0f - std::exp (-1.0f / (0.005f * r));
    }
    else
    {
        // Zeroed so that the next onset ramps up from 0.
        noiseSmoothed = 0.0f;
    }
    return true;
}

// Writes samples spanPosition up to min(end, pieceEnd) into xs, and into us when the pair is on,
// at the given stride. It stores each sample's gain in runGains and a filter coefficient set at
// each renewal, and returns the number of filter chains (0, 1 or 2) for the shared filter pass.
int StringVoice::stepsBeforeFilter (int end, const SoundPatch& params, float* xs, float* us, int stride,
                                    VoiceFilterChain* chains)
{
    const float r = static_cast<float> (rate);
    const SpanSettings& span = piece.span;
    const float* engine = span.super ? mainBuffer.data() : fmBuffer.data();
    runFrom = spanPosition;
    const int runEnd = std::min (end, pieceEnd);
    // Only the "Clean" type needs the band's tangent: the other types leave it owed at each
    // renewal, and a run of the "Clean" type first brings it up to the cutoff in force.
    const bool withBand = params.filterType == 2;
    if (withBand)
        coefficients.bringBandUp();
    // Entry 0 holds the coefficients in force at the start of the run. The i-th renewal stores its
    // sample in runRenewalAt[i] and its new set at index i + 1.
    runCoefficients[0] = coefficients;
    runRenewals = 0;

    // The sub's share of each sample of the run, worked out ahead of the other steps: its phase is
    // a chain of its own, and the sine and the clipper then run four samples to a register.
    // Samples past the string's fall to idle are worked out too but left unused, and the phase
    // goes on from the last sample that sounded.
    const int runLength = runEnd - runFrom;
    alignas (16) std::array<float, kRun> subShare;
    alignas (16) std::array<float, kRun> subPhases;
    if (piece.subOn && runLength > 0)
    {
        float phase = subPhase;
        for (int i = 0; i < runLength; ++i)
        {
            // Inside (0, 1) the floor is 0 and the fraction the sum itself: the chain skips the
            // floor's round trip through the integers but for the sample that wraps.
            const float sum = phase + piece.subStep;
            phase = sum > 0.0f && sum < 1.0f ? sum : fraction (sum);
            subPhases[(size_t) i] = phase;
        }
        // Rounds up to a whole register, assuming kFloat4Width is a power of two; with a width of
        // 4, 5 samples become 8. The padding phases are set to 0.
        const int lanes = (runLength + (int) kFloat4Width - 1) & ~((int) kFloat4Width - 1);
        std::fill (subPhases.begin() + runLength, subPhases.begin() + lanes, 0.0f);
        if (params.subWave == 0)
        {
            for (int i = 0; i < lanes; i += (int) kFloat4Width)
                store4 (sineOfTurn4 (load4 (subPhases.data() + i)), subShare.data() + i);
        }
        else
        {
            for (int i = 0; i < lanes; ++i)
            {
                const float t = subPhases[(size_t) i];
                // A triangle from the phase, where t = 0 and t = 1 give 1 and t = 0.5 gives -1.
                // Any other wave gets the band-limited square.
                subShare[(size_t) i] = params.subWave == 1 ? std::abs (2.0f * t - 1.0f) * 2.0f - 1.0f
                                                           : blepSquare (t, piece.subStep);
            }
        }
        // Drive, soft clip, normalise, then scale by the sub gain, four samples at a time.
        for (int i = 0; i < lanes; i += (int) kFloat4Width)
            store4 (softClip (load4 (subShare.data() + i) * piece.subDrive) * piece.subNormaliser * piece.subGain,
                    subShare.data() + i);
    }

    int active = -1; // samples of the run before the string fell idle
    // The recurrences in locals: as members, every store to the buffers could have changed them
    // for all the compiler knew, and each sample waited on their trip through memory.
    Envelope ampNow = amp, filterNow = filterEnv;
    float fadeNow = fade;
    std::int32_t countdown = filterCountdown;
    // The fade falls each sample only while a note is pending.
    const bool gliding = pendingNote >= 0;
    const float gainBase = velocity * 0.5f * span.amplitudeFactor * piece.centreGain;
    // The noise's states and settings too: the noise generator's call in between would otherwise
    // send every one of them through memory again.
    const bool noiseOn = piece.noiseOn;
    const int noiseType = params.noiseType;
    const float noiseG = piece.noiseG, noiseK = piece.noiseK, noiseFocus = piece.noiseFocus;
    const float noiseDenominator = 1.0f + noiseG * (noiseG + noiseK);
    const float noiseCompensation = piece.noiseCompensation, noiseDecay = piece.noiseDecay;
    const float noiseSmoothing = piece.noiseSmoothing, noiseTarget = piece.noiseTarget;
    float smoothed = noiseSmoothed, noiseLevel = noiseEnvelope, s1 = noiseS1, s2 = noiseS2;
    // The piece's settings as well: every store to the buffers could have changed them for all the
    // compiler knew, and it read them again on every sample.
    const EnvelopeSteps ampSteps = piece.amp, filterSteps = piece.filter;
    const bool pairOn = span.pairOn, subOn = piece.subOn;
    const int engineCount = piece.engineCount, start = pieceStart;
    const float exponent = piece.exponent;
    const float* unison = unisonBuffer.data();
    // In two forms, with the noise and without: in one loop for both, the compiler kept the
    // noise's four states packed in one register and took them apart and back on every sample.
    const auto steps = [&] (auto withNoise) __attribute__ ((always_inline)) {
        for (int k = runFrom; k < runEnd; ++k)
        {
            // The piece ends before a glide's fade would reach 0.
            if (gliding)
                fadeNow -= fadeStep;

            stepEnvelope (ampNow, ampSteps);
            stepEnvelope (filterNow, filterSteps);

            const int i = k - runFrom;
            // stepEnvelope leaves an idle stage unchanged, so once idle the rest of the run is
            // skipped, and active records the first idle sample.
            if (ampNow.stage == kIdle)
            {
                // Idle from here on: nothing but a glide's start wakes the string again.
                fastRelease = false;
                if (active < 0)
                    active = i;
                continue;
            }

            const int e = k - start;
            // e counts from the piece start, which is where startPiece rendered the engine buffers
            // from.
            float x = e < engineCount ? engine[e] : 0.0f;
            float u = pairOn && e < engineCount ? unison[e] : 0.0f;

            if (subOn)
                x += subShare[(size_t) i];

            if constexpr (decltype (withNoise)::value)
            {
                smoothed += noiseSmoothing * (noiseTarget - smoothed);
                if (noiseLevel > 0.00001f)
                {
                    const float w = noise.noiseSample (noiseType);
                    // A trapezoidal state-variable filter step: band and low come from the two
                    // states, and each state is updated to twice its output minus its old value.
                    const float band = (noiseG * (w - s2) + s1) / noiseDenominator;
                    const float low = s2 + noiseG * band;
                    s1 = 2.0f * band - s1;
                    s2 = 2.0f * low - s2;
                    // A focus of 0 gives pure lowpass; a focus of 1 gives bandpass scaled by k and
                    // the compensation. Both voices get the same noise.
                    const float out = (noiseFocus * band * noiseK * noiseCompensation + (1.0f - noiseFocus) * low)
                                      * smoothed * noiseLevel;
                    x += out;
                    u += out;
                    noiseLevel *= noiseDecay;
                }
            }

            // Coefficients are renewed every 16 samples. The countdown is stored in
            // filterCountdown between runs, so the 16-sample spacing continues across run and
            // piece boundaries.
            if (--countdown <= 0)
            {
                countdown = 16;
                coefficients.setCutoff (voiceFilterCutoffHz (params, span.brightness, velocity, filterNow.level, note, r),
                                        params.resonance, params.highPass, r, withBand);
                runRenewalAt[(size_t) runRenewals++] = i;
                runCoefficients[(size_t) runRenewals] = coefficients;
            }

            // An exponent of 2 (curve 0.5) skips the pow call.
            const float level = exponent == 2.0f ? ampNow.level * ampNow.level : std::pow (ampNow.level, exponent);
            xs[(size_t) i * (size_t) stride] = x;
            if (pairOn)
                us[(size_t) i * (size_t) stride] = u;
            // Velocity 1, level 1 and every factor at 1 give a gain of 0.5.
            runGains[(size_t) i] = gainBase * level * fadeNow;
        }
    };
    // The tag's type picks the branch at compile time, so the loop without noise has none of the
    // noise code.
    if (noiseOn)
        steps (std::true_type {});
    else
        steps (std::false_type {});
    noiseSmoothed = smoothed;
    noiseEnvelope = noiseLevel;
    noiseS1 = s1;
    noiseS2 = s2;
    amp = ampNow;
    filterEnv = filterNow;
    fade = fadeNow;
    filterCountdown = countdown;
    // runActive is the number of samples written. A string that went idle at sample i hands on
    // only the first i.
    runActive = active < 0 ? runEnd - runFrom : active;
    if (piece.subOn && runActive > 0)
        subPhase = subPhases[(size_t) runActive - 1];
    // Advanced past idle samples too, so renderGroup counts the run as finished.
    spanPosition = runEnd;
    if (runActive == 0)
        return 0;
    // The main chain (filters[0]) and the unison chain (filters[1]) share the run's coefficient
    // sets and renewal points.
    chains[0] = { &filters[0], runActive, runCoefficients.data(), runRenewalAt.data(), runRenewals };
    if (!span.pairOn)
        return 1;
    chains[1] = { &filters[1], runActive, runCoefficients.data(), runRenewalAt.data(), runRenewals };
    return 2;
}

// Reads the filtered samples and applies the stored gain, the optional crusher and the pan, adding
// into the string's own output area. At the end of a piece it flushes state and, if a glide ends
// there, starts the pending note and lays out the next piece.
void StringVoice::stepsAfterFilter (const float* xs, const float* us, int stride, float* outLeft, float* outRight,
                                    const SoundPatch& params)
{
    const bool pairOn = piece.span.pairOn;
    // New pan gains take effect at the run's first filter renewal, so pan and filter change on the
    // same sample; a run with no renewal keeps the previous gains.
    const int firstRenewal = runRenewals > 0 ? runRenewalAt[0] : runActive;
    for (int i = 0; i < runActive; ++i)
    {
        if (i == firstRenewal)
            panGains = piece.panGains;
        const float gain = runGains[(size_t) i];
        float y = xs[(size_t) i * (size_t) stride] * gain;
        float z = pairOn ? us[(size_t) i * (size_t) stride] * gain : 0.0f;

        if (piece.crusherOn || crusherMix > 0.00001f)
        {
            // The crusher mix fades toward 1 or 0 with a 10 ms time constant, and processing
            // continues until a fade-out has finished.
            crusherMix += piece.crusherFade * ((piece.crusherOn ? 1.0f : 0.0f) - crusherMix);
            crusherHoldPhase += piece.holdStep;
            if (crusherHoldPhase >= 1.0f)
            {
                crusherHoldPhase -= std::floor (crusherHoldPhase);
                // Rounded to steps of 1/crusherLevels; with about 24.25 levels, 0.3 becomes
                // 7/24.25, about 0.289.
                crusherHeld[0] = static_cast<float> (nearest (y * piece.crusherLevels)) / piece.crusherLevels;
                crusherHeld[1] = static_cast<float> (nearest (z * piece.crusherLevels)) / piece.crusherLevels;
            }
            y += (crusherHeld[0] - y) * crusherMix;
            z += (crusherHeld[1] - z) * crusherMix;
        }

        outLeft[i] += y * panGains[0] + z * panGains[2];
        outRight[i] += y * panGains[1] + z * panGains[3];
    }
    if (runRenewals > 0)
        panGains = piece.panGains;

    // The run ended inside the piece, and the next run continues it.
    if (spanPosition < pieceEnd)
        return;
    // Per-piece filter and noise states are flushed at each piece end.
    flushStates();
    if (!glideAtPieceEnd)
        return;
    // The sample the new note starts on adds nothing.
    fade -= fadeStep;
    startNote (pendingNote, pendingVelocity, params);
    // The start sample is skipped, then the rest of the span is laid out from there.
    spanPosition = pieceEnd + 1;
    beginPiece (params);
}

// Flushes both voice filters, the noise source, the noise filter states, the strike filter and the
// two FM lowpass states.
void StringVoice::flushStates()
{
    for (auto& f : filters)
        f.flush();
    noise.flush();
    for (float* s : { &noiseS1, &noiseS2, &strikeFilter, &fmLowpass[0], &fmLowpass[1] })
        flushState (*s);
}
} // namespace velmora
