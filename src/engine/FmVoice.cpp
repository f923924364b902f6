#include "engine/FmVoice.h"

#include "engine/FmVoiceTables.h"
#include "engine/dsp/Float4.h"
#include "engine/dsp/Nearest.h"
#include "engine/dsp/Sine.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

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

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
    #define VELMORA_FM_ROUNDING_TARGET __attribute__ ((target ("sse4.1")))
const bool kFmRoundingInstructions = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports ("sse4.1") != 0;
}();
#else
    #define VELMORA_FM_ROUNDING_TARGET
constexpr bool kFmRoundingInstructions = false;
#endif

// x - floor(x) to the bit, by a truncation where SSE2 has no rounding instruction (the library's
// floor is several times longer). From 2^23 up every float is whole, so the clamp changes no
// result; it keeps the conversion in range and takes anything not a number to 0.
constexpr float kFmWhole = 8388608.0f;

float fmWrap (float x)
{
    const float c = std::max (-kFmWhole, std::min (kFmWhole, x));
    const float d = c - static_cast<float> (static_cast<int> (c));
    return d < 0.0f ? d + 1.0f : d;
}

// The clamp as minps and maxps take it (NaN gives the bound); 1 or 0 is added, not selected,
// so -0 comes out +0 as before.
Float4 fmWrap (Float4 x)
{
    const Float4 low = select4 (x < kFmWhole, x, splat4 (kFmWhole));
    const Float4 c = select4 (low > -kFmWhole, low, splat4 (-kFmWhole));
    const Float4 d = c - __builtin_convertvector (__builtin_convertvector (c, Int4), Float4);
    return d + select4 (d < 0.0f, splat4 (1.0f), splat4 (0.0f));
}
// Mk I colouring: a sample quantised to ten bits of its own binary range, as a floating
// converter with seven exponent steps would give it: the magnitude doubled (up to seven times)
// until it reaches 0.5, the doublings read from its exponent.
float mkOneQuantise (float y)
{
    const float magnitude = std::abs (y);
    if (!(magnitude > 1.0e-7f))
        return 0.0f;
    const int exponent = (std::bit_cast<std::int32_t> (magnitude) >> 23) - 127;
    const int doublings = std::clamp (-1 - exponent, 0, 7);
    const float e = std::bit_cast<float> ((127 + doublings) << 23);
    const float x = 1023.0f * (magnitude * e);
    // Halves away from zero, as nearest() rounds, without the library call below 2^23.
    float steps;
    if (x < 8388608.0f)
    {
        const float t = static_cast<float> (static_cast<int> (x));
        steps = t + (x - t >= 0.5f ? 1.0f : 0.0f);
    }
    else
        steps = static_cast<float> (nearest (x));
    const float q = steps / 1023.0f / e;
    return y < 0.0f ? -q : q;
}

// mkOneQuantise over a span whose every sample is under 8000 in magnitude (as a voice's are), to
// the bit, in a form the compiler runs four samples to a register: the choices are masks, and
// dividing by the power of two is multiplying by its inverse.
void mkOneQuantiseSpan (float* samples, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const float y = samples[i];
        const float magnitude = std::abs (y);
        const std::int32_t doublings = std::min (std::max (126 - (std::bit_cast<std::int32_t> (magnitude) >> 23), 0), 7);
        const float e = std::bit_cast<float> ((127 + doublings) << 23);
        const float inverse = std::bit_cast<float> ((127 - doublings) << 23);
        const float x = 1023.0f * (magnitude * e);
        const float t = static_cast<float> (static_cast<std::int32_t> (x));
        const std::int32_t up = -static_cast<std::int32_t> (x - t >= 0.5f);
        const float steps = t + std::bit_cast<float> (std::bit_cast<std::int32_t> (1.0f) & up);
        const float q = std::copysign (steps / 1023.0f * inverse, y);
        const std::int32_t heard = -static_cast<std::int32_t> (magnitude > 1.0e-7f);
        samples[i] = std::bit_cast<float> (std::bit_cast<std::int32_t> (q) & heard);
    }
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

void FmVoice::advanceLfo()
{
    lfoPhase += lfoIncrement;
    if (lfoPhase >= 1.0f)
    {
        lfoPhase -= std::floor (lfoPhase);
        lfoHeld = phaseFraction (lfoHeld * 179.0f + 0.0667f);
    }
}

float FmVoice::lfoValue() const
{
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

struct FmVoice::BlockSetup
{
    // Per operator, padded to two four-lane registers; the padding lanes stay silent.
    alignas (16) std::array<float, 8> phaseStep {};
    alignas (16) std::array<float, 8> boost {};
    alignas (16) std::array<float, 8> ampMod {};
    float feedbackHalf = 0.0f; // feedback scale x 0.5
    bool phasesInRange = false; // every phase step of the block stays far below 2^23
    float fadeStep = 0.0f;
    float pitchDepth = 0.0f;
    float ampDepth = 0.0f;
    const MkOneColour* colour = nullptr;
};

// Samples per chunk: the per-sample values of one chunk stay in the first-level cache.
constexpr int kChunk = 64;

struct FmVoice::BlockState
{
    // The operators' running values, lane k for operator k + 1, loaded when a block starts and
    // written back when it ends. The padding lanes stay silent.
    alignas (16) std::array<float, 8> phase {};
    alignas (16) std::array<float, 8> smoothed {};
    alignas (16) std::array<float, 8> targetGain {};
    alignas (16) std::array<float, 8> level {};
    alignas (16) std::array<float, 8> envTarget {};
    alignas (16) std::array<float, 8> envIncrement {};
    alignas (16) std::array<std::uint32_t, 8> rising {};
    alignas (16) std::array<std::uint32_t, 8> stepping {};
    bool anyStepping = false;
    bool held = false; // some envelope unfinished or its key down: the voice sounds whatever its levels
    bool first = true;
    bool stopped = false;
    float pitchExponent = 0.0f;
    float h = 1.0f;
    alignas (16) std::array<float, 8> gainLevel {}; // level 0 is under the 0.25 floor: gain 0
    alignas (16) std::array<float, 8> gainValue {};
    float history0 = 0.0f;
    float history1 = 0.0f;
    std::array<float, 6> lastOutput {};

    // The Mk I colouring: the last chunk's quantised samples wait in the caller's buffer for its
    // poles, which run in the next chunk's sample loop, beside the feedback operator's chain.
    bool coloured = false;
    float coefficient = 0.0f;
    float low0 = 0.0f;
    float low1 = 0.0f;
    float* pending = nullptr;
    int pendingCount = 0;
    int pendingDone = 0;

    // One chunk's samples: each operator's phase before its step and smoothed gain, a sample's six
    // side by side as the sample loop makes them, then turned into each operator's run; each
    // operator's output and the output gain. A chunk that ends short of a multiple of four is
    // padded with silent samples to the next one.
    alignas (16) float phaseAt[kChunk][8];
    alignas (16) float gainAt[kChunk][8];
    alignas (16) float phaseOf[8][kChunk];
    alignas (16) float gainOf[8][kChunk];
    alignas (16) float outputAt[6][kChunk];
    alignas (16) float outGain[kChunk];
    alignas (16) float lowpassed[kChunk];
};

// Each routing's loop twice: with the rounding instructions of SSE4.1 where the processor has them
// (a floor in one instruction), and with SSE2 alone.
struct FmVoice::Loops
{
    using Renderer = void (*) (FmVoice&, float*, int, const BlockSetup&);

    template <int Algorithm>
    static void plain (FmVoice& voice, float* out, int n, const BlockSetup& setup)
    {
        voice.renderAlgorithm<Algorithm, false> (out, n, setup);
    }

    template <int Algorithm>
    VELMORA_FM_ROUNDING_TARGET static void rounding (FmVoice& voice, float* out, int n, const BlockSetup& setup)
    {
        voice.renderAlgorithm<Algorithm, true> (out, n, setup);
    }

    template <int FeedbackOp, bool PhasesInRange>
    static int plainControl (FmVoice& voice, BlockState& state, const BlockSetup& setup, int count)
    {
        return voice.controlChunk<false, FeedbackOp, PhasesInRange> (state, setup, count);
    }

    template <int FeedbackOp, bool PhasesInRange>
    VELMORA_FM_ROUNDING_TARGET static int roundingControl (FmVoice& voice, BlockState& state, const BlockSetup& setup, int count)
    {
        return voice.controlChunk<true, FeedbackOp, PhasesInRange> (state, setup, count);
    }

};

void FmVoice::render (float* out, int n, const FmVoiceData& voice, float bright, float lfoDepth, float pitchOffset,
                      const MkOneColour* colour)
{
    if (n <= 0)
        return;
    if (!active)
    {
        if (colour != nullptr)
        {
            quantiseMkOne (out, n);
            BlockState state;
            state.pending = out;
            state.pendingCount = n;
            state.coefficient = colour->coefficient;
            state.low0 = (*colour->lowpass)[0];
            state.low1 = (*colour->lowpass)[1];
            lowpassMkOne (state);
            *colour->lowpass = { state.low0, state.low1 };
        }
        return;
    }
    if (!std::isfinite (bright))
        bright = 0.0f;
    if (!std::isfinite (lfoDepth))
        lfoDepth = 0.0f;
    if (!std::isfinite (pitchOffset))
        pitchOffset = 0.0f;

    const int algorithm = fmVoiceValue (voice, V::kAlgorithm);
    const auto& routing = kFmRoutings[algorithm];
    const float e = std::exp2 ((static_cast<float> (fmVoiceValue (voice, V::kTranspose) + note - 24 - 69) + pitchOffset) / 12.0f);

    BlockSetup setup;
    setup.colour = colour;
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
        setup.phaseStep[static_cast<std::size_t> (op)] = f / rate;
        setup.boost[static_cast<std::size_t> (op)] = (routing.carriers >> op & 1) != 0 ? 0.0f : 3.75f * bright;
        setup.ampMod[static_cast<std::size_t> (op)] = kAmpModSensitivity[opValue (voice, op, V::kOpAmpModSensitivity)];
    }

    const int feedback = fmVoiceValue (voice, V::kFeedback);
    const float feedbackScale = feedback == 0 ? 0.0f : std::ldexp (1.0f, feedback - 8);
    setup.feedbackHalf = feedbackScale * 0.5f;
    setup.fadeStep = 1.0f / (0.008f * rate);
    setup.pitchDepth = static_cast<float> (kFmPitchModSensitivity[fmVoiceValue (voice, V::kPitchModSensitivity)])
                       * static_cast<float> (fmVoiceValue (voice, V::kLfoPitchDepth) * 165 >> 6) * lfoDepth
                       * (1.0f / 65536.0f);
    setup.ampDepth = static_cast<float> (fmVoiceValue (voice, V::kLfoAmpDepth)) / 99.0f * lfoDepth;

    // The pitch factor's exponent stays within the LFO's half swing around the pitch envelope,
    // whose level stays between where it is and its stages' levels. Every phase step then stays
    // under 2^20 where this bound times each step does (a wide margin for rounding), and the
    // phases need no clamp; anything not a number fails the comparison.
    float pitchBound = std::abs (pitchEnvelope.level);
    for (const int level : pitchEnvelope.levels)
        pitchBound = std::max (pitchBound, std::abs (pitchLevel (level)));
    pitchBound += 0.5f * std::abs (setup.pitchDepth) + 1.0f;
    const float factorBound = pitchBound < 64.0f ? std::exp2 (pitchBound) : std::numeric_limits<float>::infinity();
    setup.phasesInRange = true;
    for (const float step : setup.phaseStep)
        setup.phasesInRange = setup.phasesInRange && step >= 0.0f && step * factorBound < 1048576.0f;

    static constexpr auto renderers = []<std::size_t... A> (std::index_sequence<A...>) {
        return std::array<std::array<Loops::Renderer, sizeof...(A)>, 2> {
            std::array<Loops::Renderer, sizeof...(A)> { &Loops::plain<static_cast<int> (A)>... },
            std::array<Loops::Renderer, sizeof...(A)> { &Loops::rounding<static_cast<int> (A)>... },
        };
    }(std::make_index_sequence<std::size (kFmRoutings)> {});
    const bool rounding = kFmRoundingInstructions && roundingAllowed;
    renderers[rounding ? 1 : 0][static_cast<std::size_t> (algorithm)] (*this, out, n, setup);
}

void FmVoice::loadEnvelope (BlockState& state, std::size_t op) const
{
    const auto& env = ops[op].envelope;
    state.level[op] = env.level;
    state.envTarget[op] = env.target;
    state.envIncrement[op] = env.increment;
    state.rising[op] = env.rising ? ~0u : 0u;
    state.stepping[op] = env.stage < 3 || (env.stage == 3 && !env.keyDown) ? ~0u : 0u;
}

void FmVoice::summariseEnvelopes (BlockState& state) const
{
    state.anyStepping = false;
    state.held = false;
    for (std::size_t op = 0; op < 6; ++op)
    {
        state.anyStepping = state.anyStepping || state.stepping[op] != 0;
        state.held = state.held || ops[op].envelope.stage < 4 || ops[op].envelope.keyDown;
    }
}

void FmVoice::loadBlock (BlockState& state)
{
    for (std::size_t op = 0; op < 6; ++op)
    {
        state.phase[op] = ops[op].phase;
        state.smoothed[op] = ops[op].smoothedGain;
        state.targetGain[op] = ops[op].targetGain;
        state.lastOutput[op] = ops[op].output;
        loadEnvelope (state, op);
    }
    summariseEnvelopes (state);
    state.history0 = feedbackHistory[0];
    state.history1 = feedbackHistory[1];
}

void FmVoice::storeBlock (const BlockState& state)
{
    for (std::size_t op = 0; op < 6; ++op)
    {
        ops[op].phase = state.phase[op];
        ops[op].smoothedGain = state.smoothed[op];
        ops[op].targetGain = state.targetGain[op];
        ops[op].output = state.lastOutput[op];
        ops[op].envelope.level = state.level[op];
    }
    feedbackHistory = { state.history0, state.history1 };
}

// One sample's step of every stepping envelope, side by side; a stage change, being rare, is
// handled an operator at a time.
inline void FmVoice::stepEnvelopes (BlockState& state)
{
    alignas (16) std::array<std::uint32_t, 8> crossed;
    Uint4 anyCrossed {};
    for (std::size_t k = 0; k < 8; k += 4)
    {
        const Float4 now = load4 (&state.level[k]);
        const Float4 goal = load4 (&state.envTarget[k]);
        const Float4 step = load4 (&state.envIncrement[k]);
        const Uint4 up = load4 (&state.rising[k]);
        const Uint4 moving = load4 (&state.stepping[k]);
        Float4 raised = select4 (now > 6.703125f, now, splat4 (6.703125f));
        raised += __builtin_convertvector (__builtin_convertvector (17.0f - raised, Int4), Float4) * step;
        const Float4 lowered = now - step;
        const Float4 next = select4 (moving, select4 (up, raised, lowered), now);
        const Uint4 reached = moving & ((up & (Uint4) (next >= goal)) | (~up & (Uint4) (next <= goal)));
        store4 (next, &state.level[k]);
        store4 (reached, &crossed[k]);
        anyCrossed |= reached;
    }
    if (anyLane ((Int4) anyCrossed))
        changeEnvelopeStages (state, crossed.data());
}

void FmVoice::changeEnvelopeStages (BlockState& state, const std::uint32_t* crossed)
{
    for (std::size_t op = 0; op < 6; ++op)
    {
        if (crossed[op] == 0)
            continue;
        auto& env = ops[op].envelope;
        env.level = state.envTarget[op];
        setOperatorStage (env, env.stage + 1);
        loadEnvelope (state, op);
    }
    summariseEnvelopes (state);
}

// x - floor(x): the library's floor is one instruction where the rounding instructions exist.
template <bool Rounding>
[[gnu::always_inline]] inline float fmWrapWith (float x)
{
    if constexpr (Rounding)
        return x - std::floor (x);
    else
        return fmWrap (x);
}

// The same on four lanes. Where SSE2 stands alone, the lanes' wrap gives +0 where the scalar's gives
// -0 (for an input of -0), and the table reads both as the same sine.
template <bool Rounding>
[[gnu::always_inline]] inline Float4 fmWrapWith (Float4 x)
{
    if constexpr (Rounding)
        return x - __builtin_ia32_roundps (x, 9); // toward minus infinity, no inexact exception
    else
        return fmWrap (x);
}

// phase + step - floor(phase + step) for a phase in 0..1 and a step from 0 up to far below 2^23:
// the clamp and the lift of a negative remainder in fmWrap change nothing there.
[[gnu::always_inline]] inline Float4 fmWrapInRange (Float4 x)
{
    return x - __builtin_convertvector (__builtin_convertvector (x, Int4), Float4);
}

// sineAtWrapped (x - floor (x)) to the bit, for the feedback operator's chain, where each sample
// waits on the one before: the table index goes straight into a 64-bit register, and where the
// rounding instructions exist the fraction comes from one of them instead of converting the index
// back, so it no longer waits on the index's conversion.
template <bool Rounding>
[[gnu::always_inline]] inline float fmChainSine (float p)
{
    const float x = fmWrapWith<Rounding> (p) * 512.0f;
    const std::int64_t i = static_cast<std::int64_t> (x);
    float whole;
    if constexpr (Rounding)
        whole = std::trunc (x);
    else
        whole = static_cast<float> (i);
    return kSineTable[i] + (kSineTable[i + 1] - kSineTable[i]) * (x - whole);
}

template <bool Rounding, int FeedbackOp, bool PhasesInRange>
inline int FmVoice::controlChunk (BlockState& state, const BlockSetup& setup, int count)
{
    const bool lfoHeard = setup.pitchDepth != 0.0f || setup.ampDepth != 0.0f;
    // The feedback's input, half the scale times the sum of the last two outputs, is the sum of
    // each output times half the scale to the bit: the scale is a power of two (or 0), and the
    // phase is never -0. Each output times half the scale is the sine times the gain's product
    // with it (exact), so the chain from one sample's sine to the next sample's phase is a
    // multiplication and two additions instead of two of each.
    const float feedbackHalf = setup.feedbackHalf;
    float history0 = state.history0;
    float history1 = state.history1;
    float scaled0 = feedbackHalf * history0;
    float scaled1 = feedbackHalf * history1;
    // A finished or held pitch envelope and no pitch depth: every sample's exponent equals the one
    // the block's first sample set, and nothing in the envelope moves.
    const auto& pitch = pitchEnvelope;
    const bool pitchStill = !state.first && setup.pitchDepth == 0.0f && (pitch.stage > 3 || (pitch.stage == 3 && pitch.keyDown));
    int done = count;
    const float* pending = state.pending;
    const int pendingCount = state.pendingCount;
    const float coefficient = state.coefficient;
    float low0 = state.low0;
    float low1 = state.low1;
    for (int i = 0; i < count; ++i)
    {
        if (i < pendingCount)
        {
            low0 += coefficient * (pending[i] - low0);
            low1 += coefficient * (low0 - low1);
            state.lowpassed[i] = low1;
        }
        advanceLfo();
        // Without pitch or amplitude depth the value only ever meets a factor 0.
        const float lfo = lfoHeard ? lfoValue() : 0.5f;
        const float delay = lfoDelayFactor();
        if (!pitchStill)
        {
            advancePitchEnvelope();
            const float x = setup.pitchDepth * delay * (lfo - 0.5f) + pitchEnvelope.level;
            if (x != state.pitchExponent || state.first)
            {
                state.first = false;
                state.pitchExponent = x;
                state.h = std::exp2 (x);
            }
        }

        if (state.anyStepping)
            stepEnvelopes (state);
        if ((sampleCounter & 7) == 0)
        {
            const float amp = setup.ampDepth * delay * (1.0f - lfo);
            alignas (16) std::array<float, 8> levelNow {};
            for (std::size_t k = 0; k < 8; k += 4)
            {
                const Float4 now = load4 (&setup.boost[k]) + load4 (&state.level[k]) - amp * load4 (&setup.ampMod[k]);
                store4 (now, &levelNow[k]);
            }
            for (std::size_t op = 0; op < 6; ++op)
            {
                if (levelNow[op] != state.gainLevel[op])
                {
                    state.gainLevel[op] = levelNow[op];
                    state.gainValue[op] = levelNow[op] < 0.25f ? 0.0f : std::exp2 (levelNow[op] - 14.0f);
                }
                state.targetGain[op] = state.gainValue[op];
            }
        }
        ++sampleCounter;

        Float4 gains[2];
        Float4 phases[2];
        for (std::size_t k = 0; k < 8; k += 4)
        {
            Float4 gain = load4 (&state.smoothed[k]);
            gain += (load4 (&state.targetGain[k]) - gain) * 0.125f;
            store4 (gain, &state.smoothed[k]);
            store4 (gain, &state.gainAt[i][k]);
            const Float4 phase = load4 (&state.phase[k]);
            store4 (phase, &state.phaseAt[i][k]);
            gains[k / 4] = gain;
            phases[k / 4] = phase;
            const Float4 next = phase + state.h * load4 (&setup.phaseStep[k]);
            if constexpr (PhasesInRange)
                store4 (fmWrapInRange (next), &state.phase[k]);
            else
                store4 (fmWrap (next), &state.phase[k]);
        }

        // The feedback operator has no other modulator. Its phase is never -0, so adding its
        // feedback alone gives the same phase as adding it to a modulation sum of 0.
        {
            const float phase = phases[FeedbackOp / 4][FeedbackOp % 4];
            const float gain = gains[FeedbackOp / 4][FeedbackOp % 4];
            const float sine = fmChainSine<Rounding> (phase + (scaled1 + scaled0));
            const float y = sine * gain;
            state.outputAt[FeedbackOp][i] = y;
            history1 = history0;
            history0 = y;
            scaled1 = scaled0;
            scaled0 = sine * (feedbackHalf * gain);
        }

        bool sounding = state.held;
        for (std::size_t op = 0; op < 6 && !sounding; ++op)
            sounding = state.level[op] >= 0.5f || state.smoothed[op] > 0.00001f;

        float gain = 0.25f;
        bool stop = !sounding;
        if (fadeOut)
        {
            fadeLevel -= setup.fadeStep;
            if (fadeLevel < 0.0f)
            {
                fadeLevel = 0.0f;
                stop = true;
            }
            gain *= fadeLevel;
        }
        state.outGain[i] = gain;
        if (stop)
        {
            state.stopped = true;
            done = i + 1;
            break;
        }
    }
    state.history0 = history0;
    state.history1 = history1;
    state.low0 = low0;
    state.low1 = low1;
    state.pendingDone = std::min (done, pendingCount);
    return done;
}

template <int Algorithm, bool Rounding>
inline void FmVoice::operatorChunk (BlockState& state, const BlockSetup&, float* out, int count)
{
    constexpr FmRouting routing = kFmRoutings[Algorithm];
    constexpr int feedbackOp = routing.feedbackOperator;
    static_assert (routing.modulators[static_cast<std::size_t> (feedbackOp)] == 0,
                   "the feedback operator runs in the sample loop, before every other operator");

    // Silent samples up to the next multiple of four, so that every run is read four at a time;
    // then the samples turned into the operators' runs, four by four.
    const int padded = (count + 3) & ~3;
    for (int i = count; i < padded; ++i)
    {
        std::fill (std::begin (state.phaseAt[i]), std::end (state.phaseAt[i]), 0.0f);
        std::fill (std::begin (state.gainAt[i]), std::end (state.gainAt[i]), 0.0f);
        state.outputAt[feedbackOp][i] = 0.0f;
    }
    const auto turn = [padded] (const float (*at)[8], float (*of)[kChunk]) {
        for (int i = 0; i < padded; i += 4)
            for (std::size_t k = 0; k < 8; k += 4)
            {
                Float4 a = load4 (&at[i][k]), b = load4 (&at[i + 1][k]), c = load4 (&at[i + 2][k]), d = load4 (&at[i + 3][k]);
                transpose4 (a, b, c, d);
                store4 (a, &of[k][i]);
                store4 (b, &of[k + 1][i]);
                store4 (c, &of[k + 2][i]);
                store4 (d, &of[k + 3][i]);
            }
    };
    turn (state.phaseAt, state.phaseOf);
    turn (state.gainAt, state.gainOf);

    // The other operators from 6 down to 1, each over the whole chunk, four samples to a register;
    // a modulator always has the higher number, so its outputs for the chunk are ready. Its
    // modulators' outputs are added in the order of the routing's mask.
    // Inlined however the build optimises: the lanes' wrap takes the rounding instruction, which
    // only the enclosing function is compiled for (lambdas do not take its target).
    const auto operatorOver = [&]<int op>() __attribute__ ((always_inline)) {
        if constexpr (op != feedbackOp)
        {
            constexpr unsigned modulators = routing.modulators[static_cast<std::size_t> (op)];
            float* output = state.outputAt[op];
            const float* phase = state.phaseOf[op];
            const float* gain = state.gainOf[op];
            for (int i = 0; i < padded; i += 4)
            {
                Float4 x = load4 (phase + i);
                if constexpr (modulators != 0)
                {
                    Float4 input = splat4 (0.0f);
                    const auto addModulator = [&]<int m>() {
                        if constexpr ((modulators >> m & 1) != 0)
                            input += load4 (state.outputAt[m] + i);
                    };
                    [&]<int... m> (std::integer_sequence<int, m...>) {
                        (addModulator.template operator()<m>(), ...);
                    }(std::make_integer_sequence<int, 6> {});
                    x = x + input;
                }
                store4 (sineAtWrapped (fmWrapWith<Rounding> (x)) * load4 (gain + i), output + i);
            }
        }
        state.lastOutput[static_cast<std::size_t> (op)] = state.outputAt[op][count - 1];
    };
    [&]<int... k> (std::integer_sequence<int, k...>) __attribute__ ((always_inline)) {
        (operatorOver.template operator()<5 - k>(), ...);
    }(std::make_integer_sequence<int, 6> {});

    // The carriers from the highest operator down, as the sample loop always summed them; the
    // last samples short of four one at a time, as the caller's buffer ends there.
    const auto carrierSum = [&]<typename T> (int i, T zero) {
        T sum = zero;
        const auto addCarrier = [&]<int op>() {
            if constexpr ((routing.carriers >> op & 1) != 0)
            {
                if constexpr (std::is_same_v<T, Float4>)
                    sum += load4 (state.outputAt[op] + i);
                else
                    sum += state.outputAt[op][i];
            }
        };
        [&]<int... k> (std::integer_sequence<int, k...>) {
            (addCarrier.template operator()<5 - k>(), ...);
        }(std::make_integer_sequence<int, 6> {});
        return sum;
    };
    int i = 0;
    for (; i + 4 <= count; i += 4)
        store4 (load4 (out + i) + load4 (state.outGain + i) * carrierSum (i, splat4 (0.0f)), out + i);
    for (; i < count; ++i)
        out[i] += state.outGain[i] * carrierSum (i, 0.0f);
}

void FmVoice::quantiseMkOne (float* samples, int n)
{
    bool inRange = true;
    for (int i = 0; i < n; ++i)
        inRange &= std::abs (samples[i]) < 8000.0f;
    if (inRange)
        mkOneQuantiseSpan (samples, n);
    else
        for (int i = 0; i < n; ++i)
            samples[i] = mkOneQuantise (samples[i]);
}

// The pending chunk's poles: what the sample loop did, then the rest of it.
void FmVoice::lowpassMkOne (BlockState& state)
{
    std::copy_n (state.lowpassed, state.pendingDone, state.pending);
    float low0 = state.low0;
    float low1 = state.low1;
    float* samples = state.pending;
    for (int i = state.pendingDone; i < state.pendingCount; ++i)
    {
        low0 += state.coefficient * (samples[i] - low0);
        low1 += state.coefficient * (low0 - low1);
        samples[i] = low1;
    }
    state.low0 = low0;
    state.low1 = low1;
    state.pendingCount = 0;
    state.pendingDone = 0;
}

template <int Algorithm, bool Rounding>
inline void FmVoice::renderAlgorithm (float* out, int n, const BlockSetup& setup)
{
    BlockState state;
    loadBlock (state);
    if (setup.colour != nullptr)
    {
        state.coloured = true;
        state.coefficient = setup.colour->coefficient;
        state.low0 = (*setup.colour->lowpass)[0];
        state.low1 = (*setup.colour->lowpass)[1];
    }
    // The last chunk's poles, the rest of the span quantised and through them where the voice
    // stopped, and the poles' states back to the caller.
    const auto finishColour = [&] (int done) {
        if (!state.coloured)
            return;
        if (done < n)
        {
            quantiseMkOne (out + done, n - done);
            if (state.pendingCount == 0)
                state.pending = out + done;
            state.pendingCount += n - done;
        }
        lowpassMkOne (state);
        *setup.colour->lowpass = { state.low0, state.low1 };
    };
    for (int done = 0; done < n;)
    {
        const int length = std::min (kChunk, n - done);
        int count;
        constexpr int feedbackOp = kFmRoutings[Algorithm].feedbackOperator;
        if constexpr (Rounding)
            count = setup.phasesInRange ? Loops::roundingControl<feedbackOp, true> (*this, state, setup, length)
                                        : Loops::roundingControl<feedbackOp, false> (*this, state, setup, length);
        else
            count = setup.phasesInRange ? Loops::plainControl<feedbackOp, true> (*this, state, setup, length)
                                        : Loops::plainControl<feedbackOp, false> (*this, state, setup, length);
        if (state.pendingCount > 0)
            lowpassMkOne (state);
        operatorChunk<Algorithm, Rounding> (state, setup, out + done, count);
        if (state.coloured)
        {
            quantiseMkOne (out + done, count);
            state.pending = out + done;
            state.pendingCount = count;
        }
        done += count;
        if (state.stopped)
        {
            finishColour (done);
            storeBlock (state);
            active = false;
            fadeOut = false;
            fadeLevel = 1.0f;
            for (auto& o : ops)
                o.output = 0.0f;
            return;
        }
    }
    finishColour (n);
    storeBlock (state);
}
} // namespace velmora

#undef VELMORA_FM_ROUNDING_TARGET
