#pragma once

#include "engine/FmVoice.h"
#include "engine/models/MacroOscillatorVoice.h"
#include "engine/modules/ClassicOsc.h"
#include "engine/modules/NoiseColours.h"
#include "engine/modules/VoiceFilter.h"
#include "engine/modules/VoiceFilterLanes.h"
#include "parameters/SoundPatch.h"

#include <array>
#include <cstdint>
#include <vector>

namespace velmora
{
// One string of the built-in synthesizer: an "FM" or "SUPER" engine with Osc A and Osc B
// envelopes, the string section (strike, body, String FM, Chew, crusher), sub, noise, the voice
// filter, amplitude and filter envelopes, drift, per-note life and equal-power panning.
class StringVoice
{
public:
    enum Stage
    {
        kIdle = 0,
        kAttack = 1,
        kDecay = 2,
        kSustain = 3,
        kRelease = 4
    };

    struct Envelope
    {
        int stage = kIdle;
        float level = 0.0f;
    };

    static constexpr int kBufferSize = 16384;
    // The per-sample work goes in runs of at most this many samples (see renderTogether).
    static constexpr int kRun = 128;
    static constexpr int kMaxTogether = 6;

    StringVoice();
    ~StringVoice();
    StringVoice (const StringVoice&) = delete;
    StringVoice& operator= (const StringVoice&) = delete;

    // Number 1..6, the rate and the string's own constants and seeds; sizes the buffers, then
    // resets. Called from preparation only.
    void prepare (int number, double sampleRate);
    // Envelopes, filters, noise and oscillator seeds back to their start. The slow drift, the
    // life state, sub, strike and crusher run on.
    void reset();
    // The FM engine's envelopes finished and silent.
    void resetEnvelopes() { fm.resetEnvelopes(); }
    // The transport stopped: every active envelope into a fast (8 ms) release, the FM voice fades
    // out and both macro voices get their note-off. An idle string is left alone.
    void release();

    void startNote (int note, float velocity, const SoundPatch& params);
    // The engine's part of a note start.
    void setupFmNote (const SoundPatch& params);
    // A chord change: a normal release, unless the note is younger than minimumAge samples, is
    // already releasing or waits for a glide.
    void rearticulate (const SoundPatch& params, int minimumAge);
    // A new note on a sounding string: the old one fades over 3 ms, then the new one starts.
    void glideTo (int note, float velocity);
    // A percussive model restarts at once from the present levels.
    void restartInPlace (int note, float velocity, const SoundPatch& params);
    // Adds one span into left and right.
    void render (float* left, float* right, int count, const SoundPatch& params, float pan, float subGate);
    // render() for up to kMaxTogether strings, adding into left and right what each string's
    // render() would add, one string after another. The strings go through each run of samples
    // together, so one pass of VoiceFilterLanes filters all of them. io: kRun * stride floats,
    // 16-byte aligned, stride a multiple of 4 and at least twice the voice count; out: 2 * kRun
    // floats per voice.
    static void renderTogether (StringVoice* const* voices, const float* pans, const float* subGates, int voiceCount,
                                float* left, float* right, int count, const SoundPatch& params, float* io, int stride,
                                float* out);

    void setLife (float value) { life = value; }

    int number() const { return stringNumber; }
    double sampleRate() const { return rate; }
    const Envelope& amplitudeEnvelope() const { return amp; }
    const Envelope& filterEnvelope() const { return filterEnv; }
    bool isIdle() const { return amp.stage == kIdle; }
    bool isFastRelease() const { return fastRelease; }
    int currentNote() const { return note; }
    int pendingNoteNumber() const { return pendingNote; }

    // The "SUPER" engine's two voices of this string: main and unison copy.
    std::array<MacroOscillatorVoice, 2> macroVoices;
    FmVoice fm;

private:
    struct SpanSettings
    {
        float brightness = 1.0f;
        float amplitudeFactor = 1.0f;
        float pitchOffset = 0.0f; // semitones, drift and life
        bool pairOn = false;
        float detune = 0.0f; // F
        float mainFrequency = 440.0f;
        float unisonFrequency = 440.0f;
        bool super = true;
        float releaseMs = 1.0f;
    };

    // The amplitude or filter envelope's steps for one piece.
    struct EnvelopeSteps
    {
        float attack = 0.0f;
        bool fastAttack = false; // toward 1 by a share of the distance, done at 0.995
        float decay = 0.0f, sustain = 0.0f, release = 0.0f;
    };
    static void stepEnvelope (Envelope& e, const EnvelopeSteps& steps);

    // A piece is a stretch of a span with one set of per-piece values: the whole span, or the
    // parts before and after a glide's new note. What its head works out for the per-sample steps:
    struct PieceSettings
    {
        SpanSettings span;
        EnvelopeSteps amp, filter;
        float exponent = 2.0f, centreGain = 1.0f;
        std::array<float, 4> panGains {};
        bool subOn = false;
        float subStep = 0.0f, subGain = 0.0f, subDrive = 1.0f, subNormaliser = 1.0f;
        bool crusherOn = false;
        float crusherLevels = 1.0f, holdStep = 0.0f, crusherFade = 0.0f;
        bool noiseOn = false;
        float noiseTarget = 0.0f, noiseG = 0.0f, noiseK = 1.414f, noiseFocus = 0.0f, noiseCompensation = 1.0f,
              noiseDecay = 1.0f, noiseSmoothing = 0.0f;
        int engineCount = 0;
    };

    // renderTogether for strings whose spans have begun.
    static void renderGroup (StringVoice* const* voices, int voiceCount, float* left, float* right, int count,
                             const SoundPatch& params, float* io, int stride, float* out);
    // renderTogether's steps for one string.
    void beginSpan (int count, const SoundPatch& params, float pan, float subGate);
    void beginPiece (const SoundPatch& params);
    bool startPiece (int count, const SoundPatch& params);
    // The per-sample steps up to the filter, from the string's place in the span to end or its
    // piece's end, into x and u (stride apart); fills the run's chains and returns how many.
    int stepsBeforeFilter (int end, const SoundPatch& params, float* x, float* u, int stride, VoiceFilterChain* chains);
    // Gain, crusher and pan of the filtered run, added into left and right from the run's start;
    // then the piece's end if the run reached it.
    void stepsAfterFilter (const float* x, const float* u, int stride, float* left, float* right,
                           const SoundPatch& params);

    void renderEngine (const SoundPatch& params, const SpanSettings& span, int n);
    void renderStringSection (const SoundPatch& params, const SpanSettings& span, int n);
    // An Osc A or Osc B envelope's steps for one span: the attack step, the decay's and the
    // release's coefficients and the sustain level.
    struct OscEnvelopeSteps
    {
        float attack, decay, sustain, release;
    };
    OscEnvelopeSteps oscEnvelopeSteps (float attack, float decay, float sustain, float release) const;
    static void stepOscEnvelope (Envelope& e, const OscEnvelopeSteps& steps);
    void flushStates();

    int stringNumber = 0;
    double rate = 48000.0;

    Envelope amp, filterEnv, oscAEnv, oscBEnv;

    int note = -1;
    float velocity = 0.0f;
    float life = 0.0f;
    std::int32_t noteAge = 0;

    int pendingNote = -1;
    float pendingVelocity = 0.0f;
    float fade = 1.0f;
    float fadeStep = 0.0f;
    bool fastRelease = false;

    // Drift.
    std::int32_t driftCountdown = 0;
    float driftTarget = 0.0f, driftValue = 0.0f;
    std::int32_t pairCountdown = 0;
    std::array<float, 2> pairTarget {}, pairValue {};
    std::uint32_t driftState = 0, pairState = 0, lifeState = 0;
    float r1 = 0.0f, r2 = 0.0f, r3 = 0.0f, vibratoRate = 4.6f;

    // Life.
    std::int32_t lifeCountdown = 0;
    std::array<float, 3> lifeTarget {}, lifeValue {};
    float vibratoPhase = 0.0f, vibratoFadeIn = 0.0f;

    float subPhase = 0.0f, subGateSmoothed = 0.0f;

    float strikeEnvelope = 0.0f, strikeFilter = 0.0f;
    std::uint32_t strikeState = 0x9E3779B9u;

    float crusherHoldPhase = 0.0f;
    std::array<float, 2> crusherHeld {};
    float crusherMix = 0.0f;

    NoiseColours noise;
    float noiseS1 = 0.0f, noiseS2 = 0.0f;
    float noiseEnvelope = 0.0f, noiseSmoothed = 0.0f;

    std::int32_t filterCountdown = 0;
    VoiceFilterCoefficients coefficients;
    std::array<float, 4> panGains { 0.707f, 0.707f, 0.0f, 0.0f }; // main L, R; unison L, R
    std::array<VoiceFilterState, 2> filters {};

    std::array<float, 2> fmLowpass {};
    std::array<float, 2> stringFmPhase {};
    std::array<float, 4> chewPhase {};

    std::array<ClassicOsc, 2> classic;
    OscB oscB;

    std::vector<float> fmBuffer, mainBuffer, unisonBuffer, oscBBuffer;

    // The span, piece and run in progress.
    int spanCount = 0, spanPosition = 0, pieceStart = 0, pieceEnd = 0;
    bool glideAtPieceEnd = false;
    float spanPan = 0.0f, spanSubGate = 0.0f;
    PieceSettings piece;
    int runFrom = 0, runActive = 0, runRenewals = 0;
    // [0] in force at the run's start, [1 + j] from runRenewalAt[j].
    std::array<VoiceFilterCoefficients, kRun / 16 + 2> runCoefficients {};
    std::array<int, kRun / 16 + 1> runRenewalAt {};
    std::array<float, kRun> runGains {};
};
} // namespace velmora
