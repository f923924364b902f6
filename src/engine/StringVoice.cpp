/*
 * Sets up, resets and starts one string voice. prepare derives the string's constants and seeds
 * from its number, sizes the four render buffers and prepares every oscillator, then calls reset.
 * The note methods move the four envelopes and the pending-note and fade state that rendering
 * reads: startNote restarts from silence, restartInPlace from the present levels, glideTo defers
 * the new note behind a fade, and release and rearticulate end the note fast or normally. Engine 0
 * is the FM voice; any other engine drives both macro voices.
 */
#include "engine/StringVoice.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
namespace
{
// Mixes the bits so neighbouring string numbers give unrelated results.
std::uint32_t hash32 (std::uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// A fixed value in -1..1 drawn from the string's number, so each string keeps its character.
float stringConstant (std::uint32_t s, std::uint32_t multiplier)
{
    // The low 24 bits scaled into -1 up to just below 1: 0 gives -1, 0x800000 gives 0.
    return 2.0f * static_cast<float> (hash32 (s * multiplier) & 0xFFFFFFu) / 16777216.0f - 1.0f;
}
} // namespace

StringVoice::StringVoice() = default;

StringVoice::~StringVoice() = default;

void StringVoice::prepare (int number, double sampleRate)
{
    stringNumber = number;
    rate = sampleRate > 1.0 ? sampleRate : 48000.0;
    const auto s = static_cast<std::uint32_t> (number);
    r1 = stringConstant (s, 0x9E3779B1u);
    r2 = stringConstant (s, 0x85EBCA6Bu);
    r3 = stringConstant (s, 0xC2B2AE35u);
    // With r1 in -1..1 this lies between 3.7 and 5.5.
    vibratoRate = 4.6f + 0.9f * r1;
    driftState = s ^ 0xA511E9B3u;
    lifeState = (s * 7919u) ^ 0x5BD1E995u;
    pairState = (s * 104729u) ^ 0x7F4A7C15u;

    fm.prepare (rate);
    fm.resetEnvelopes();
    // Each buffer is resized to kBufferSize, which allocates.
    for (auto* buffer : { &fmBuffer, &mainBuffer, &unisonBuffer, &oscBBuffer })
        buffer->assign (kBufferSize, 0.0f);
    for (auto& voice : macroVoices)
        voice.prepare (rate);
    for (auto& osc : classic)
        osc.prepare (static_cast<float> (rate));
    oscB.prepare (static_cast<float> (rate));
    noise.prepare (static_cast<float> (rate));
    reset();
}

void StringVoice::reset()
{
    // Every seed comes from the string number, so each reset repeats the same start values: string
    // 3 gives classic[0] 3/7 and 3/5, and classic[1], from 10, gives 3/7 and 0.
    const auto s = static_cast<std::uint32_t> (stringNumber);
    amp = filterEnv = oscAEnv = oscBEnv = Envelope {};
    noise.reset ((s * 0x9E3779B1u) ^ 0x2545F491u);
    noiseS1 = noiseS2 = 0.0f;
    noiseEnvelope = noiseSmoothed = 0.0f;
    filters = {};
    fade = 1.0f;
    fadeStep = 0.0f;
    pendingNote = -1;
    note = -1;
    pendingVelocity = velocity = 0.0f;
    fastRelease = false;
    filterCountdown = 0;
    coefficients.ladder = coefficients.feedback = coefficients.bandG = coefficients.damping = coefficients.highPassG = 0.0f;
    coefficients.highPassRate = coefficients.owedBandRate = 0.0f;
    pairTarget = pairValue = {};
    pairCountdown = 0;
    fm.resetEnvelopes();
    for (auto& voice : macroVoices)
        voice.reset();
    classic[0].reset (s ^ 0x9E3779B1u, static_cast<float> (s % 7) / 7.0f, static_cast<float> (s % 5) / 5.0f);
    const auto u = s + 7;
    classic[1].reset (u ^ 0x9E3779B1u, static_cast<float> (u % 7) / 7.0f, static_cast<float> (u % 5) / 5.0f);
    oscB.reset ((s + 13) ^ 0x2545F491u, static_cast<float> ((s + 13) % 11) / 11.0f);
    stringFmPhase = { static_cast<float> ((s + 29) % 13) / 13.0f, static_cast<float> ((s + 31) % 13) / 13.0f };
}

void StringVoice::release()
{
    // A note waiting out a glide's fade would start after the release and hold at its sustain.
    // The fade stays where it is, so the release goes on from the level heard.
    pendingNote = -1;
    if (amp.stage == kIdle)
        return;
    amp.stage = kRelease;
    for (auto* e : { &filterEnv, &oscAEnv, &oscBEnv })
        if (e->stage != kIdle)
            e->stage = kRelease;
    fastRelease = true;
    fm.startFadeOut();
    for (auto& voice : macroVoices)
        voice.noteOff();
}

void StringVoice::startNote (int noteNumber, float noteVelocity, const SoundPatch& params)
{
    note = noteNumber;
    // Unlike restartInPlace, the level of every envelope restarts from 0.
    velocity = std::isfinite (noteVelocity) ? std::clamp (noteVelocity, 0.0f, 1.0f) : 0.0f;
    for (auto* e : { &amp, &filterEnv, &oscAEnv, &oscBEnv })
        *e = Envelope { kAttack, 0.0f };
    filters = {};
    noiseS1 = noiseS2 = 0.0f;
    subPhase = 0.0f;
    noteAge = 0;
    crusherHoldPhase = 1.0f;
    crusherHeld = {};
    strikeEnvelope = 1.0f;
    strikeFilter = 0.0f;
    fade = 1.0f;
    fadeStep = 0.0f;
    pendingNote = -1;
    fastRelease = false;
    filterCountdown = 0;
    vibratoFadeIn = 0.0f;
    lifeCountdown = 0;
    noiseEnvelope = 1.0f;
    // The smoothed noise starts at twice the clamped noise level, 0 for NaN.
    noiseSmoothed = std::isfinite (params.noiseLevel) ? std::clamp (params.noiseLevel, 0.0f, 1.0f) * 2.0f : 0.0f;
    setupFmNote (params);
}

void StringVoice::setupFmNote (const SoundPatch& params)
{
    if (params.engine != 0)
    {
        for (auto& voice : macroVoices)
            voice.noteOn (note, velocity);
        return;
    }
    fm.noteSetup (params.fmVoice != nullptr ? *params.fmVoice : defaultFmVoice(), note, velocity);
}

void StringVoice::rearticulate (const SoundPatch&, int minimumAge)
{
    if (amp.stage == kIdle || amp.stage == kRelease || noteAge < minimumAge || pendingNote >= 0)
        return;
    amp.stage = kRelease;
    for (auto* e : { &filterEnv, &oscAEnv, &oscBEnv })
        if (e->stage != kIdle)
            e->stage = kRelease;
    // A normal-speed release, with a key-up for the FM voice rather than the fade-out of
    // release().
    fastRelease = false;
    fm.keyUp();
    for (auto& voice : macroVoices)
        voice.noteOff();
}

void StringVoice::glideTo (int noteNumber, float noteVelocity)
{
    pendingNote = noteNumber;
    pendingVelocity = noteVelocity;
    // The fade falls by this much per sample over 3 ms: at 96000 that is 1/288 for 288 samples.
    fadeStep = static_cast<float> (1.0 / (0.003 * rate));
}

void StringVoice::restartInPlace (int noteNumber, float noteVelocity, const SoundPatch& params)
{
    note = noteNumber;
    // A non-finite velocity becomes 0; the envelope levels are kept and only their stages go back
    // to attack.
    velocity = std::isfinite (noteVelocity) ? noteVelocity : 0.0f;
    noteAge = 0;
    setupFmNote (params);
    strikeEnvelope = 1.0f;
    for (auto* e : { &amp, &filterEnv, &oscAEnv, &oscBEnv })
        e->stage = kAttack;
    noiseEnvelope = 1.0f;
    fastRelease = false;
}
} // namespace velmora
