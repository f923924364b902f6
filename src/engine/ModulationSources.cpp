/*
 * Advances the modulation sources once per sub-block and turns the cached parameters into their
 * per-block settings. readModSourceSettings resolves each sync choice to a rate and a beat length
 * and scales percentage parameters to fractions. process then restarts or releases the envelopes,
 * steps every source by the sub-block's sample count, writes the nine values into
 * state.sourceValues and the editor's atomics, and sets the route amounts. writeHistoryRow keeps a
 * copy of those values per chunk, which modulatedValueAt reads to rebuild a parameter's modulated
 * value for any chunk of the block.
 */
#include "engine/ModulationSources.h"

#include "engine/dsp/Nearest.h"
#include "engine/dsp/Random.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
namespace
{
// The fractional part, in 0..1 even for negative input (-0.25 gives 0.75); NaN or infinity gives
// 0, so a bad beat position cannot carry into a phase.
float fractionOf (double x) noexcept
{
    if (!std::isfinite (x))
        return 0.0f;
    return static_cast<float> (x - std::floor (x));
}

// A non-positive or non-finite host tempo falls back to 120 bpm, so the division in syncedRate
// stays finite.
double safeBpm (double bpm) noexcept
{
    return std::isfinite (bpm) && bpm > 0.0 ? bpm : 120.0;
}

// Rounds the sync parameter to a choice and clamps it into kSyncBeats; callers treat index 0 as
// free-running.
int syncIndexOf (const ParameterCache::Parameter& sync) noexcept
{
    return std::clamp (nearest (sync.plain()), 0, static_cast<int> (kSyncBeats.size()) - 1);
}

ModSourceSettings::Lfo readLfo (const ParameterCache::Parameter& sync, const ParameterCache::Parameter& rate,
                                const ParameterCache::Parameter& shape, double bpm) noexcept
{
    ModSourceSettings::Lfo lfo;
    const int index = syncIndexOf (sync);
    lfo.rate = syncedRate (index, rate.plain(), bpm);
    // A syncBeats of 0 is what advanceLfo reads as free-running; the shape is clamped to the five
    // cases of lfoValue.
    lfo.syncBeats = index > 0 ? kSyncBeats[(size_t) index] : 0.0f;
    lfo.shape = std::clamp (nearest (shape.plain()), 0, 4);
    return lfo;
}

void advanceLfo (ModulationState::Lfo& lfo, const ModSourceSettings::Lfo& s, const ModSourceSettings& settings,
                 int n, float sampleRate) noexcept
{
    // A synced LFO takes its phase straight from the host beat, so it stays locked to the
    // transport: with syncBeats 2 and beat 5 the phase is 0.5. A new phase below the old one is a
    // wrap and draws a new held value; a stopped transport holds the phase at 0.
    if (s.syncBeats > 0.0f)
    {
        const float f = settings.playing ? fractionOf (settings.beat / s.syncBeats) : 0.0f;
        if (f < lfo.phase)
            lfo.heldValue = nextBipolar (lfo.randomState);
        lfo.phase = f;
    }
    else
    {
        // A free LFO accumulates n * rate / sampleRate: 64 samples at 2 Hz and 48000 add about
        // 0.00267. Only one held value is drawn per sub-block even if several cycles pass, and
        // subtracting the floor keeps the phase in 0..1, also for a falling phase.
        lfo.phase += static_cast<float> (n) * s.rate / sampleRate;
        if (!std::isfinite (lfo.phase))
            lfo.phase = 0.0f;
        if (lfo.phase >= 1.0f)
        {
            lfo.heldValue = nextBipolar (lfo.randomState);
            lfo.phase -= std::floor (lfo.phase);
        }
        else if (lfo.phase < 0.0f)
        {
            lfo.phase -= std::floor (lfo.phase);
        }
    }
}

float lfoValue (const ModulationState::Lfo& lfo, int shape) noexcept
{
    constexpr float twoPi = 6.28318530717958647692f;
    switch (shape)
    {
        // Triangle is 1 at phase 0 and 1 and -1 at 0.5; saw rises from -1 to 1; square is 1 for
        // the first half; shape 4 returns the value drawn at the last wrap; any other shape is a
        // sine.
        case 1: return std::abs (lfo.phase - 0.5f) * 4.0f - 1.0f;
        case 2: return 2.0f * lfo.phase - 1.0f;
        case 3: return lfo.phase < 0.5f ? 1.0f : -1.0f;
        case 4: return lfo.heldValue;
        default: return std::sin (twoPi * lfo.phase);
    }
}

float advanceEnvelope (ModulationState::Envelope& env, float attackMs, float decayMs, float ms) noexcept
{
    if (!env.active)
        return 0.0f;
    if (env.attacking)
    {
        env.level += ms / std::max (attackMs, 0.1f);
        if (env.level >= 1.0f)
        {
            env.level = 1.0f;
            env.attacking = false;
        }
    }
    else
    {
        env.level *= std::exp (-ms / std::max (decayMs, 1.0f));
        if (env.level < 0.0001f)
        {
            env.level = 0.0f;
            env.active = false;
        }
    }
    return env.level;
}

float advanceAdsr (ModulationState::AmpEnvelopeFollower& env, const ModSourceSettings::Adsr& s, float ms) noexcept
{
    // Stage 1 rises linearly over the attack (at least 0.5 ms), 2 decays exponentially toward
    // sustain and snaps to it within 0.0001, 3 holds sustain, 4 decays toward 0 and goes idle
    // below 0.0001; any other stage is idle at 0. A 300 ms decay keeps about 0.9956 of the
    // remaining distance per 1.333 ms step.
    switch (env.stage)
    {
        case 1:
            env.level += ms / std::max (s.attack, 0.5f);
            if (env.level >= 1.0f)
            {
                env.level = 1.0f;
                env.stage = 2;
            }
            break;
        case 2:
            env.level = s.sustain + (env.level - s.sustain) * std::exp (-ms / std::max (s.decay, 1.0f));
            if (std::abs (env.level - s.sustain) < 0.0001f)
            {
                env.level = s.sustain;
                env.stage = 3;
            }
            break;
        case 3: env.level = s.sustain; break;
        case 4:
            env.level *= std::exp (-ms / std::max (s.release, 1.0f));
            if (env.level < 0.0001f)
            {
                env.level = 0.0f;
                env.stage = 0;
            }
            break;
        default: env.level = 0.0f; env.stage = 0; break;
    }
    return env.level;
}

float advanceTide (ModulationState& state, const ModSourceSettings& s, int n) noexcept
{
    int samples = n;
    // A synced tide restarts the generator whenever floor(beat / tideSyncBeats) changes. While
    // stopped it resets once, with -1 marking that it has, and advances zero samples, so it holds
    // still; a free tide just advances by n.
    if (s.tideSyncBeats > 0.0f)
    {
        if (s.playing)
        {
            const double k = std::isfinite (s.beat) ? std::floor (s.beat / s.tideSyncBeats) : 0.0;
            if (k != state.tideLastStep)
            {
                state.tide->reset();
                state.tideLastStep = k;
            }
        }
        else
        {
            if (state.tideLastStep >= 0.0)
            {
                state.tide->reset();
                state.tideLastStep = -1.0;
            }
            samples = 0;
        }
    }
    return state.tide->nextValue (s.tide, samples, state.sampleRate);
}

float advanceDice (ModulationState& state, const ModSourceSettings::Dice& d, const ModSourceSettings& s, int n)
    noexcept
{
    bool draw = false;
    // A synced dice draws only while playing, once per new step; a free dice draws each time its
    // phase wraps. The target is the draw scaled by spread plus bias, clamped to -1..1.
    if (d.syncBeats > 0.0f)
    {
        if (s.playing)
        {
            const double k = std::isfinite (s.beat) ? std::floor (s.beat / d.syncBeats) : 0.0;
            if (k != state.diceLastStep)
            {
                state.diceLastStep = k;
                draw = true;
            }
        }
    }
    else
    {
        state.dicePhase += static_cast<float> (n) * d.rate / state.sampleRate;
        if (!std::isfinite (state.dicePhase))
            state.dicePhase = 0.0f;
        if (state.dicePhase >= 1.0f)
        {
            state.dicePhase -= std::floor (state.dicePhase);
            draw = true;
        }
    }
    if (draw)
        state.diceTarget = std::clamp (nextBipolar (state.diceRandom) * d.spread + d.bias, -1.0f, 1.0f);

    // The glide time is smooth times the period, or times 1 s when rate is at most 0.001; at 2 Hz
    // and smooth 0.3 it is 0.15 s, so 64 samples at 48000 move about 0.0089 of the distance. A
    // glide under 0.001 s jumps straight to the target.
    const float glide = (d.rate > 0.001f ? 1.0f / d.rate : 1.0f) * d.smooth;
    if (glide < 0.001f)
        state.diceValue = state.diceTarget;
    else
        state.diceValue += (state.diceTarget - state.diceValue)
                           * std::min (1.0f, (static_cast<float> (n) / state.sampleRate) / glide);
    return state.diceValue;
}
} // namespace

// Cycles per second are bpm / 60 / beats of the chosen entry: if the entry is 4 beats, 120 bpm
// gives 0.5 Hz.
float syncedRate (int syncIndex, float freeRate, double bpm) noexcept
{
    if (syncIndex < 1)
        return freeRate;
    const auto index = static_cast<size_t> (std::min (syncIndex, static_cast<int> (kSyncBeats.size()) - 1));
    return static_cast<float> (safeBpm (bpm) / 60.0 / kSyncBeats[index]);
}

ModSourceSettings readModSourceSettings (const ParameterCache& c, double bpm) noexcept
{
    ModSourceSettings s;
    s.lfo1 = readLfo (c.lfo1Sync, c.lfo1Rate, c.lfo1Shape, bpm);
    s.lfo2 = readLfo (c.lfo2Sync, c.lfo2Rate, c.lfo2Shape, bpm);
    s.env1Attack = c.menvA.plain();
    s.env2Attack = c.menv2A.plain();
    s.env1Decay = c.menvD.plain();
    s.env2Decay = c.menv2D.plain();

    const int tideSync = syncIndexOf (c.tideSync);
    s.tide.rate = syncedRate (tideSync, c.tideRate.plain(), bpm);
    // Percentages become 0..1 fractions here, the ADSR sustains as well, while times stay in
    // milliseconds.
    s.tide.shape = c.tideShape.plain() * 0.01f;
    s.tide.slope = c.tideSlope.plain() * 0.01f;
    s.tide.smooth = c.tideSmooth.plain() * 0.01f;
    s.tideSyncBeats = tideSync > 0 ? kSyncBeats[(size_t) tideSync] : 0.0f;

    const int diceSync = syncIndexOf (c.diceSync);
    s.dice.rate = syncedRate (diceSync, c.diceRate.plain(), bpm);
    s.dice.syncBeats = diceSync > 0 ? kSyncBeats[(size_t) diceSync] : 0.0f;
    s.dice.spread = c.diceSpread.plain() * 0.01f;
    s.dice.bias = c.diceBias.plain() * 0.01f;
    s.dice.smooth = c.diceSmooth.plain() * 0.01f;

    s.oscA = {c.oscAAttack.plain(), c.oscADecay.plain(), c.oscASustain.plain() * 0.01f, c.oscARelease.plain()};
    s.oscB = {c.oscBAttack.plain(), c.oscBDecay.plain(), c.oscBSustain.plain() * 0.01f, c.oscBRelease.plain()};
    return s;
}

void ModulationSources::process (ModulationState& state, int count, bool noteOn, const ModSourceSettings& settings,
                                 bool release) noexcept
{
    // A negative count advances nothing; an unset sample rate falls back to 48000 so ms stays
    // finite.
    const int n = std::max (0, count);
    const float sampleRate = state.sampleRate > 1.0f ? state.sampleRate : 48000.0f;
    const float ms = static_cast<float> (n) * 1000.0f / sampleRate;

    // The route table is taken first so the amounts set at the end use the newest one.
    state.takePublishedRoutes();

    // A note-on restarts both attack-decay envelopes from 0 and both ADSR followers in stage 1,
    // and takes precedence over a release in the same sub-block.
    if (noteOn)
    {
        state.env1 = {0.0f, true, true};
        state.env2 = {0.0f, true, true};
        state.oscAEnv = {1, 0.0f};
        state.oscBEnv = {1, 0.0f};
    }
    else if (release)
    {
        // Only the ADSR followers that are not idle move to release; the attack-decay envelopes
        // finish on their own.
        for (auto* env : {&state.oscAEnv, &state.oscBEnv})
            if (env->stage != 0)
                env->stage = 4;
    }

    auto& values = state.sourceValues;
    advanceLfo (state.lfo1, settings.lfo1, settings, n, sampleRate);
    advanceLfo (state.lfo2, settings.lfo2, settings, n, sampleRate);
    values[0] = lfoValue (state.lfo1, settings.lfo1.shape);
    values[1] = lfoValue (state.lfo2, settings.lfo2.shape);
    state.editorLfoPhase[0].store (state.lfo1.phase, std::memory_order_relaxed);
    state.editorLfoPhase[1].store (state.lfo2.phase, std::memory_order_relaxed);

    values[2] = advanceEnvelope (state.env1, settings.env1Attack, settings.env1Decay, ms);
    values[3] = advanceEnvelope (state.env2, settings.env2Attack, settings.env2Decay, ms);
    values[4] = advanceTide (state, settings, n);
    values[5] = advanceDice (state, settings.dice, settings, n);
    values[6] = advanceAdsr (state.oscAEnv, settings.oscA, ms);
    values[7] = advanceAdsr (state.oscBEnv, settings.oscB, ms);
    // Velocity is clamped to 0..1, with NaN as 0.
    values[8] = std::isfinite (settings.velocity) ? std::clamp (settings.velocity, 0.0f, 1.0f) : 0.0f;

    for (int i = 0; i < kModulationSourceCount; ++i)
        state.editorValues[i].store (values[i], std::memory_order_relaxed);

    // Runs after every value is written, so each route reads this sub-block's sources.
    state.applyRouteAmounts();
}

void ModulationSources::clearHistory (ModulationState& state) noexcept
{
    state.traceRows = 0;
}

void ModulationSources::writeHistoryRow (ModulationState& state, int startSample) noexcept
{
    // The row is the chunk the sub-block starts in: a start of 130 with a step of 64 is row 2.
    // Rows past kTraceRows are dropped, and traceRows becomes row + 1 so readers clamp to the last
    // row written.
    const int row = std::max (0, startSample) / ModulationState::kTraceStep;
    if (row >= ModulationState::kTraceRows)
        return;
    std::copy (std::begin (state.sourceValues), std::end (state.sourceValues), state.sourceTrace[row]);
    state.traceRows = row + 1;
}

// A null value gives 0; without audio routes the plain value is returned, and without history this
// block the state's modulatedValue is used. Otherwise every route to this parameter adds source
// times depth from the chunk's row, and the sum is added in normalised space and clamped: on a
// linear 0..100 range, plain 50 with a sum of 0.2 gives 70. A non-finite plain value is replaced
// by the default, and an out-of-range one is clamped first.
float modulatedValueAt (const ModulationState& state, const std::atomic<float>* rawValue, int chunk) noexcept
{
    if (rawValue == nullptr)
        return 0.0f;
    const float plain = rawValue->load (std::memory_order_relaxed);
    if (state.audioCount == 0)
        return plain;
    if (state.traceRows == 0)
        return state.modulatedValue (rawValue);

    const int row = std::clamp (chunk, 0, state.traceRows - 1);
    float sum = 0.0f;
    const juce::RangedAudioParameter* target = nullptr;
    for (int i = 0; i < state.audioCount; ++i)
    {
        const auto& route = state.audioRoutes[i];
        if (route.rawValue != rawValue)
            continue;
        sum += state.sourceTrace[row][route.source] * route.depth;
        target = route.target;
    }
    if (target == nullptr)
        return plain;

    const auto& range = target->getNormalisableRange();
    const float safePlain = std::isfinite (plain) ? std::clamp (plain, range.start, range.end)
                                                  : range.convertFrom0to1 (target->getDefaultValue());
    if (!std::isfinite (sum))
        sum = 0.0f;
    return range.convertFrom0to1 (std::clamp (range.convertTo0to1 (safePlain) + sum, 0.0f, 1.0f));
}
} // namespace velmora
