#pragma once

#include "parameters/FmVoiceData.h"

#include <array>
#include <cstdint>

namespace velmora
{
// The INIT voice, built while the program loads so the audio thread never meets a lazy
// initialiser's guard. What a string plays on "FM" when the processor has no voice yet.
const FmVoiceData& defaultFmVoice();

// The "FM" engine of one string: a six-operator FM voice playing an FmVoiceData. Levels are log2
// amplitudes; every voice byte is read through fmVoiceValue, so any stored data plays safely.
class FmVoice
{
public:
    struct Envelope
    {
        int stage = 4; // 0..3, 4 = finished
        float level = 0.0f;
        float target = 0.0f;
        float increment = 0.0f;
        bool rising = false;
        bool keyDown = false;
        std::array<int, 4> rates {};
        std::array<int, 4> levels {};
        float outputLevel = 0.0f;
        int rateScaling = 0;
        float scaledRate = 48000.0f; // rate x envelope scale: a larger scale makes every stage slower
    };

    // The string's rate; no allocation.
    void prepare (double sampleRate);
    // Multiplies every envelope time from the next note on; clamped to 0.1..8.
    void setEnvelopeScale (float scale);

    // The Mk I colouring: every sample quantised to ten bits of its own binary range, as a
    // floating converter with seven exponent steps would give it, then softened by two gentle
    // poles, as an old converter's output stage would. The poles' states are the caller's.
    struct MkOneColour
    {
        float coefficient = 0.0f;
        std::array<float, 2>* lowpass = nullptr;
    };

    void noteSetup (const FmVoiceData& voice, int note, float velocity);
    // Adds n samples into out; nothing while inactive. With a colour, out's n samples (what was
    // there plus the voice) then go through it, whether the voice sounds or not.
    void render (float* out, int n, const FmVoiceData& voice, float bright, float lfoDepth, float pitchOffset,
                 const MkOneColour* colour = nullptr);
    // Every envelope finished at level 0 with the key up, the voice silent and inactive.
    void resetEnvelopes();
    // Lets every held envelope go into its release stage.
    void keyUp();
    // Cuts the voice over 8 ms, as after a release of all strings.
    void startFadeOut() { fadeOut = active; }

    bool isActive() const { return active; }
    bool isFadingOut() const { return fadeOut; }
    float envelopeScale() const { return scale; }
    const Envelope& operatorEnvelope (int op) const { return ops[static_cast<std::size_t> (op)].envelope; }
    const Envelope& pitchEnvelopeState() const { return pitchEnvelope; }

    void setOperatorStage (Envelope& envelope, int stage);
    void setPitchStage (Envelope& envelope, int stage);

    // Keeps the voice on its SSE2 sample loop where the processor has SSE4.1 too, so that tests
    // can compare the two.
    void allowRoundingInstructionsForTesting (bool allowed) { roundingAllowed = allowed; }

private:
    struct Operator
    {
        float phase = 0.0f;
        float output = 0.0f;
        float targetGain = 0.0f;
        float smoothedGain = 0.0f;
        Envelope envelope;
    };

    struct BlockSetup;
    struct BlockState;
    struct Loops;
    // A block runs in chunks: first the envelopes, gains and phases of every sample (the same for
    // every routing) together with the feedback operator, then each other operator over the whole
    // chunk, four samples to a register. The feedback operator's samples wait on each other; the
    // sample loop's own work fills those waits. The operator part is built once per routing, with
    // each operator's modulators, feedback and carrier role fixed in the code.
    template <int Algorithm, bool Rounding>
    [[gnu::always_inline]] void renderAlgorithm (float* out, int n, const BlockSetup& setup);
    template <bool Rounding, int FeedbackOp, bool PhasesInRange>
    [[gnu::always_inline]] int controlChunk (BlockState& state, const BlockSetup& setup, int count);
    static void quantiseMkOne (float* samples, int n);
    static void lowpassMkOne (BlockState& state);
    template <int Algorithm, bool Rounding>
    [[gnu::always_inline]] void operatorChunk (BlockState& state, const BlockSetup& setup, float* out, int count);
    void loadBlock (BlockState& state);
    void storeBlock (const BlockState& state);
    void loadEnvelope (BlockState& state, std::size_t op) const;
    void summariseEnvelopes (BlockState& state) const;
    [[gnu::always_inline]] void stepEnvelopes (BlockState& state);
    void changeEnvelopeStages (BlockState& state, const std::uint32_t* crossed);

    void advancePitchEnvelope();
    void advanceLfo();
    float lfoValue() const;
    float lfoDelayFactor();

    float rate = 48000.0f;
    float scale = 1.0f;
    int note = 60;
    float velocity = 0.0f;

    bool roundingAllowed = true;
    bool active = false;
    bool fadeOut = false;
    float fadeLevel = 1.0f;
    std::int32_t sampleCounter = 0;

    std::array<Operator, 6> ops {};
    std::array<float, 2> feedbackHistory {};
    Envelope pitchEnvelope;

    float lfoPhase = 0.5f;
    float lfoIncrement = 0.0f;
    float lfoHeld = 0.37f;
    float delayRamp = 0.0f;
    float delayStepFirst = 0.0f;
    float delayStepSecond = 0.0f;
    bool delayOff = true;
    bool lfoKeySync = false;
    int lfoWave = 0;
};
} // namespace velmora
