#include "engine/FmVoice.h"

#include "engine/FmVoiceTables.h"
#include "engine/dsp/Nearest.h"
#include "engine/dsp/Sine.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
namespace
{
using V = FmVoiceData;

const FmVoiceData kDefaultFmVoice = [] {
    FmVoiceData voice;
    makeInitFmVoice (voice);
    return voice;
}();

// Byte b of operator op (0 = operator 1), clamped to its range.
int opValue (const FmVoiceData& voice, int op, int b)
{
    return fmVoiceValue (voice, V::operatorOffset (op) + b);
}

int scaledLevel (int value)
{
    value = std::clamp (value, 0, 99);
    return value < 20 ? kFmLevelCurve[value] : value + 28;
}

constexpr float kAmpModSensitivity[4] = { 0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f };

float pitchLevel (int value)
{
    return static_cast<float> (kFmPitchEnvelopeLevels[std::clamp (value, 0, 99)]) / 32.0f;
}

float phaseFraction (float x)
{
    return x - std::floor (x);
}
} // namespace

const FmVoiceData& defaultFmVoice()
{
    return kDefaultFmVoice;
}

void FmVoice::prepare (double sampleRate)
{
    rate = sampleRate > 1.0 ? static_cast<float> (sampleRate) : 48000.0f;
}

void FmVoice::setEnvelopeScale (float value)
{
    scale = std::isfinite (value) ? std::clamp (value, 0.1f, 8.0f) : 1.0f;
}

void FmVoice::setOperatorStage (Envelope& e, int stage)
{
    e.stage = stage;
    if (stage >= 4)
        return;
    const int l = scaledLevel (e.levels[static_cast<std::size_t> (stage)]);
    e.target = std::max (16.0f, static_cast<float> ((l & ~1) * 32) + e.outputLevel - 4256.0f) / 256.0f;
    e.rising = e.target > e.level;
    const int q = std::clamp ((e.rates[static_cast<std::size_t> (stage)] * 41 >> 6) + e.rateScaling, 0, 63);
    e.increment = static_cast<float> ((q & 3) + 4) * std::ldexp (1.0f, (q >> 2) - 16) * 689.0625f / e.scaledRate;
}

void FmVoice::setPitchStage (Envelope& e, int stage)
{
    e.stage = stage;
    if (stage >= 4)
        return;
    e.target = pitchLevel (e.levels[static_cast<std::size_t> (stage)]);
    e.rising = e.target > e.level;
    e.increment = static_cast<float> (kFmPitchEnvelopeRates[std::clamp (e.rates[static_cast<std::size_t> (stage)], 0, 99)])
                  / 21.3f / e.scaledRate;
}

void FmVoice::noteSetup (const FmVoiceData& voice, int noteNumber, float noteVelocity)
{
    note = noteNumber;
    velocity = std::isfinite (noteVelocity) ? noteVelocity : 0.0f;
    const float scaledRate = rate * scale;
    const bool keySync = fmVoiceValue (voice, V::kOscillatorKeySync) != 0;
    const int v = std::clamp (nearest (velocity * 127.0f), 0, 127);

    for (int op = 0; op < 6; ++op)
    {
        auto& o = ops[static_cast<std::size_t> (op)];
        auto& e = o.envelope;

        const int d = note - opValue (voice, op, V::kOpBreakPoint) - 17;
        const bool left = d < 0;
        const int group = left ? -d / 3 : d / 3;
        const int depth = opValue (voice, op, left ? V::kOpLeftDepth : V::kOpRightDepth);
        const int curve = opValue (voice, op, left ? V::kOpLeftCurve : V::kOpRightCurve);
        const bool linear = curve == 0 || curve == 3;
        const int s = linear ? depth * group * 329 >> 12 : depth * kFmExpScaling[std::min (group, 32)] * 329 >> 15;
        const bool negative = curve < 2;

        const int h = std::min (scaledLevel (opValue (voice, op, V::kOpOutputLevel)) + (negative ? -s : s), 127) * 32;
        const int sensitivity = opValue (voice, op, V::kOpKeyVelocity);
        const int velocityTerm = ((kFmVelocityCurve[v >> 1] * 2 - 478) * sensitivity + 14) & ~15;
        e.outputLevel = static_cast<float> (std::max (0, h + velocityTerm));

        e.rateScaling = std::clamp (note / 3 - 7, 0, 31) * opValue (voice, op, V::kOpRateScaling) >> 3;
        for (int i = 0; i < 4; ++i)
        {
            e.rates[static_cast<std::size_t> (i)] = opValue (voice, op, V::kOpEgRates + i);
            e.levels[static_cast<std::size_t> (i)] = opValue (voice, op, V::kOpEgLevels + i);
        }
        e.scaledRate = scaledRate;
        e.level = 0.0f;
        e.keyDown = true;
        setOperatorStage (e, 0);
        if (keySync)
            o.phase = 0.0f;
        o.output = 0.0f;
    }

    auto& p = pitchEnvelope;
    for (int i = 0; i < 4; ++i)
    {
        p.rates[static_cast<std::size_t> (i)] = fmVoiceValue (voice, V::kPitchEgRates + i);
        p.levels[static_cast<std::size_t> (i)] = fmVoiceValue (voice, V::kPitchEgLevels + i);
    }
    p.scaledRate = scaledRate;
    p.keyDown = true;
    p.level = pitchLevel (p.levels[3]);
    setPitchStage (p, 0);

    const int speed = fmVoiceValue (voice, V::kLfoSpeed);
    const int base = speed == 0 ? 1 : speed * 165 >> 6;
    const int step = speed <= 62 ? 11 : 11 + (((speed * 165 >> 6) - 160) >> 4);
    lfoIncrement = static_cast<float> (step * base) * 0.0058654f / rate;
    lfoWave = fmVoiceValue (voice, V::kLfoWave);
    lfoKeySync = fmVoiceValue (voice, V::kLfoKeySync) != 0;
    if (lfoKeySync)
        lfoPhase = 0.5f;

    const int delay = fmVoiceValue (voice, V::kLfoDelay);
    delayOff = delay == 0;
    delayRamp = 0.0f;
    if (!delayOff)
    {
        const int a = 99 - delay;
        const int t = ((a & 15) | 16) << ((a >> 4) + 1);
        const int second = (t & ~127) != 0 ? (t & ~127) : 128;
        delayStepFirst = static_cast<float> (t) * 0.0058651026f / rate;
        delayStepSecond = static_cast<float> (second) * 0.0058651026f / rate;
    }

    sampleCounter = 0;
    active = true;
    fadeOut = false;
    fadeLevel = 1.0f;
}

void FmVoice::resetEnvelopes()
{
    for (auto& o : ops)
    {
        o.envelope.stage = 4;
        o.envelope.level = 0.0f;
        o.envelope.keyDown = false;
        o.output = 0.0f;
        o.targetGain = 0.0f;
        o.smoothedGain = 0.0f;
    }
    pitchEnvelope.stage = 4;
    pitchEnvelope.level = 0.0f;
    pitchEnvelope.keyDown = false;
    feedbackHistory = {};
    active = false;
    fadeOut = false;
    fadeLevel = 1.0f;
    lfoPhase = 0.5f;
    delayRamp = 0.0f;
}

void FmVoice::keyUp()
{
    for (auto& o : ops)
    {
        if (o.envelope.keyDown)
        {
            o.envelope.keyDown = false;
            setOperatorStage (o.envelope, 3);
        }
    }
    if (pitchEnvelope.keyDown)
    {
        pitchEnvelope.keyDown = false;
        setPitchStage (pitchEnvelope, 3);
    }
}

void FmVoice::advancePitchEnvelope()
{
    auto& e = pitchEnvelope;
    if (e.stage > 3 || (e.stage == 3 && e.keyDown))
        return;
    if (e.rising ? (e.level += e.increment) >= e.target : (e.level -= e.increment) <= e.target)
    {
        e.level = e.target;
        setPitchStage (e, e.stage + 1);
    }
}

float FmVoice::lfoValue()
{
    lfoPhase += lfoIncrement;
    if (lfoPhase >= 1.0f)
    {
        lfoPhase -= std::floor (lfoPhase);
        lfoHeld = phaseFraction (lfoHeld * 179.0f + 0.0667f);
    }
    switch (lfoWave)
    {
        case 0: return 1.0f - std::abs (2.0f * lfoPhase - 1.0f);
        case 1: return phaseFraction (0.5f - lfoPhase);
        case 2: return phaseFraction (lfoPhase + 0.5f);
        case 3: return lfoPhase < 0.5f ? 1.0f : 0.0f;
        case 4: return 0.5f + 0.5f * sineAt (lfoPhase);
        default: return lfoHeld;
    }
}

float FmVoice::lfoDelayFactor()
{
    if (delayOff)
        return 1.0f;
    if (delayRamp >= 1.0f)
        return 1.0f;
    delayRamp += delayRamp < 0.5f ? delayStepFirst : delayStepSecond;
    if (delayRamp < 0.5f)
        return 0.0f;
    return std::min ((delayRamp - 0.5f) * 2.0f, 1.0f);
}

void FmVoice::render (float* out, int n, const FmVoiceData& voice, float bright, float lfoDepth, float pitchOffset)
{
    if (!active || n <= 0)
        return;
    if (!std::isfinite (bright))
        bright = 0.0f;
    if (!std::isfinite (lfoDepth))
        lfoDepth = 0.0f;
    if (!std::isfinite (pitchOffset))
        pitchOffset = 0.0f;

    const auto& routing = kFmRoutings[fmVoiceValue (voice, V::kAlgorithm)];
    const int feedbackOp = routing.feedbackOperator;
    const float e = std::exp2 ((static_cast<float> (fmVoiceValue (voice, V::kTranspose) + note - 24 - 69) + pitchOffset) / 12.0f);

    std::array<float, 6> phaseStep {};
    std::array<float, 6> boost {};
    std::array<float, 6> ampMod {};
    for (int op = 0; op < 6; ++op)
    {
        const int coarse = opValue (voice, op, V::kOpCoarse);
        const float fine = static_cast<float> (opValue (voice, op, V::kOpFine));
        float f;
        if (opValue (voice, op, V::kOpMode) != 0)
            f = std::pow (10.0f, static_cast<float> (coarse & 3)) * std::pow (10.0f, fine / 100.0f);
        else
            f = 440.0f * e * (coarse == 0 ? 0.5f : static_cast<float> (coarse)) * (1.0f + fine / 100.0f)
                * std::exp2 (static_cast<float> (opValue (voice, op, V::kOpDetune) - 7) * 0.00075137615f);
        phaseStep[static_cast<std::size_t> (op)] = f / rate;
        boost[static_cast<std::size_t> (op)] = (routing.carriers >> op & 1) != 0 ? 0.0f : 3.75f * bright;
        ampMod[static_cast<std::size_t> (op)] = kAmpModSensitivity[opValue (voice, op, V::kOpAmpModSensitivity)];
    }

    const int feedback = fmVoiceValue (voice, V::kFeedback);
    const float feedbackScale = feedback == 0 ? 0.0f : std::ldexp (1.0f, feedback - 8);
    const float fadeStep = 1.0f / (0.008f * rate);
    const float pitchDepth = static_cast<float> (kFmPitchModSensitivity[fmVoiceValue (voice, V::kPitchModSensitivity)])
                             * static_cast<float> (fmVoiceValue (voice, V::kLfoPitchDepth) * 165 >> 6) * lfoDepth
                             * (1.0f / 65536.0f);
    const float ampDepth = static_cast<float> (fmVoiceValue (voice, V::kLfoAmpDepth)) / 99.0f * lfoDepth;

    // The routing as index lists, in the order the masks name them, so the sample loop adds the
    // same terms in the same order without testing six bits per operator.
    std::array<std::array<std::uint8_t, 6>, 6> modulatorList {};
    std::array<int, 6> modulatorCount {};
    for (std::size_t op = 0; op < 6; ++op)
        for (std::uint8_t m = 0; m < 6; ++m)
            if ((routing.modulators[op] >> m & 1) != 0)
                modulatorList[op][static_cast<std::size_t> (modulatorCount[op]++)] = m;

    // The pitch and level exponents mostly hold still over a block (held envelopes, no LFO depth):
    // exp2 only when one moves.
    // Local, so the compiler can fold the envelope step into the sample loop; the stage change
    // stays a call, being rare.
    const auto stepOperatorEnvelope = [this] (Envelope& env) {
        if (env.rising)
        {
            env.level = std::max (env.level, 6.703125f);
            env.level += std::trunc (17.0f - env.level) * env.increment;
            if (env.level < env.target)
                return;
        }
        else
        {
            env.level -= env.increment;
            if (env.level > env.target)
                return;
        }
        env.level = env.target;
        setOperatorStage (env, env.stage + 1);
    };

    float pitchExponent = 0.0f;
    float h = 1.0f;
    std::array<float, 6> gainLevel {}; // level 0 is under the 0.25 floor: gain 0
    std::array<float, 6> gainValue {};

    for (int i = 0; i < n; ++i)
    {
        const float lfo = lfoValue();
        const float delay = lfoDelayFactor();
        advancePitchEnvelope();
        const float x = pitchDepth * delay * (lfo - 0.5f) + pitchEnvelope.level;
        if (x != pitchExponent || i == 0)
        {
            pitchExponent = x;
            h = std::exp2 (x);
        }

        for (auto& o : ops)
            if (o.envelope.stage < 3 || (o.envelope.stage == 3 && !o.envelope.keyDown))
                stepOperatorEnvelope (o.envelope);
        if ((sampleCounter & 7) == 0)
        {
            const float amp = ampDepth * delay * (1.0f - lfo);
            for (std::size_t op = 0; op < 6; ++op)
            {
                const float level = boost[op] + ops[op].envelope.level - amp * ampMod[op];
                if (level != gainLevel[op])
                {
                    gainLevel[op] = level;
                    gainValue[op] = level < 0.25f ? 0.0f : std::exp2 (level - 14.0f);
                }
                ops[op].targetGain = gainValue[op];
            }
        }
        ++sampleCounter;

        float carrierSum = 0.0f;
        bool sounding = false;
        for (int op = 5; op >= 0; --op)
        {
            auto& o = ops[static_cast<std::size_t> (op)];
            o.smoothedGain += (o.targetGain - o.smoothedGain) * 0.125f;
            float input = 0.0f;
            const auto& list = modulatorList[static_cast<std::size_t> (op)];
            for (int k = 0; k < modulatorCount[static_cast<std::size_t> (op)]; ++k)
                input += ops[list[static_cast<std::size_t> (k)]].output;
            if (op == feedbackOp)
                input += feedbackScale * 0.5f * (feedbackHistory[0] + feedbackHistory[1]);
            o.output = sineAt (o.phase + input) * o.smoothedGain;
            o.phase += h * phaseStep[static_cast<std::size_t> (op)];
            o.phase -= std::floor (o.phase);
            if (op == feedbackOp)
            {
                feedbackHistory[1] = feedbackHistory[0];
                feedbackHistory[0] = o.output;
            }
            if ((routing.carriers >> op & 1) != 0)
                carrierSum += o.output;
            const auto& env = o.envelope;
            sounding = sounding || env.stage < 4 || env.keyDown || env.level >= 0.5f || o.smoothedGain > 0.00001f;
        }

        float gain = 0.25f;
        bool stop = !sounding;
        if (fadeOut)
        {
            fadeLevel -= fadeStep;
            if (fadeLevel < 0.0f)
            {
                fadeLevel = 0.0f;
                stop = true;
            }
            gain *= fadeLevel;
        }
        out[i] += gain * carrierSum;

        if (stop)
        {
            active = false;
            fadeOut = false;
            fadeLevel = 1.0f;
            for (auto& o : ops)
                o.output = 0.0f;
            return;
        }
    }
}
} // namespace velmora
