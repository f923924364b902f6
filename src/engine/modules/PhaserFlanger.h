#pragma once

#include "engine/dsp/Filters.h"
#include "engine/dsp/Float4.h"

#include <array>
#include <cstddef>

namespace velmora
{
struct FxPatch;

/** What the effects chain sets on the sweep for a chunk. */
struct PhaserFlangerSettings
{
    int mode = 4;           // 4 phaser, 5 flanger
    int stageCount = 6;     // phaser stages
    float freeRate = 0.3f;  // Hz
    float syncedRate = -1;  // Hz; below 0 = not synced
    float sweepDepth = 0.0f;
    float feedback = 0.0f;
    float stereoOffset = 0.6f;
    float chaosAmount = 0.08f;
    float wetAmount = 0.0f;
    bool sweepWanted = false; // the fade's target: Swirl on with a sweep above 0.002
};

/** The Swirl stage's sweep settings from the chunk's smoothed record (and its bpm). Values that
    are no finite number take the record's defaults. */
PhaserFlangerSettings phaserFlangerSettings (const FxPatch& patch);

/** The tempo-synced sweep rate for a Swirl sync choice (1..10), or -1 when free or without tempo. */
float swirlSyncedRateHz (int sync, double bpm);

/** The sweep part of the Swirl stage: a six-stage phaser with feedback or a short feedback
    flanger, swept by a triangle or raised-cosine LFO nudged by a slow chaotic follower. It fades
    in and out by itself, starting only once its dry delay line has filled. */
class PhaserFlanger
{
public:
    static constexpr int kMaxStages = 12;
    static constexpr int kRingSize = 2048;

    /** Only call that may allocate (none needed: the rings are members). */
    void prepare (double sampleRate) noexcept;
    void reset() noexcept;
    void setMode (int mode) noexcept;
    /** Per chunk; changes the mode only when it differs. */
    void setSettings (const PhaserFlangerSettings& settings) noexcept;

    /** LFO, chaos and coefficients, every 32 samples (block length 1..32). */
    void update (int blockLength) noexcept;
    float process (int channel, float sample) noexcept;
    void flush() noexcept;

    /** A chunk as the chain runs it: updates every 32 samples, each sample blended with its input
        through the sweep fade (held at 0 while the start countdown runs), then flush. */
    void processChunk (float* left, float* right, int n) noexcept;

    /** The chain runs the sweep while it is wanted or still fading out. */
    bool isRunning() const noexcept { return sweepTarget > 0.0f || sweepFade > 0.0f; }

    // Seams for tests.
    float sweepFadeValue() const noexcept { return sweepFade; }
    int startCountdownValue() const noexcept { return startCountdown; }
    bool isFlanger() const noexcept { return flanger; }
    int stages() const noexcept { return stageCount(); }
    float lowHz() const noexcept { return low; }
    float highHz() const noexcept { return high; }
    double lfoPhase() const noexcept { return phase; }
    float baseDelaySamples() const noexcept { return baseDelay; }
    float currentDelay (int channel) const noexcept { return channels[(std::size_t) channel].delay; }
    float targetDelay (int channel) const noexcept { return channels[(std::size_t) channel].targetDelay; }
    float stageState (int channel, int stage) const noexcept { return channels[(std::size_t) channel].stages[(std::size_t) stage].state; }

private:
    int stageCount() const noexcept;

    struct Channel
    {
        std::array<OnePole, kMaxStages> stages {}; // run as allpasses: 2 x low-pass - input
        float feedbackSample = 0.0f;
        float feedbackDrive = 0.9f;
        // The line keeps a copy of its first sample after its last, so the next sample of any read
        // is simply the one after it.
        std::array<float, kRingSize + 1> line {};
        std::array<float, kRingSize> dry {};
        int write = 0;
        float delay = 240.0f, targetDelay = 240.0f, lastOutput = 0.0f;
    };

    /** The phaser's stages on one channel's input plus its feedback, before the feedback shaper. */
    float phaseStages (Channel& c, float sample) const noexcept;
    /** One flanger sample of a channel, given tanh of its last output already taken. */
    float flange (Channel& c, float sample, float shapedOutput) noexcept;
    [[gnu::always_inline]] inline void processPair (float left, float right, float& wetLeft, float& wetRight) noexcept;
    /** A sample's wet pair blended with its input through the sweep fade, after its step (held
        while the start countdown runs). */
    [[gnu::always_inline]] inline void blend (float& left, float& right, float wetLeft, float wetRight) noexcept;
    /** The flanger's wet samples of a run (up to 32), four samples of a channel to a register
        wherever the reads cannot reach a sample written in the same four. */
    void flangeRun (const float* left, const float* right, float* wetLeft, float* wetRight, int n) noexcept;
    /** Flanger samples one after another, where the reads may reach the samples just written. */
    [[gnu::noinline]] void flangePairs (const float* left, const float* right, float* wetLeft, float* wetRight, int n) noexcept;
    /** Four flanger samples of a channel at the given delays (each above 5 samples). */
    [[gnu::always_inline]] inline void flangeFour (Channel& c, const float* in, Float4 delays, float* wet) noexcept;

    double sampleRate = 48000.0;
    std::array<Channel, 2> channels {};
    double phase = 0.0;
    float chaos = 0.31f, follower = 0.0f;
    int counter = 0;

    int mode = 4;
    bool flanger = false;
    int modeStages = 6;
    float low = 160.0f, high = 3600.0f, spread = 0.6f;
    bool triangle = true;

    int stageOverride = 6;
    float freeRate = 0.3f, syncedRate = -1.0f, sweepDepth = 0.0f, feedback = 0.0f;
    float stereoOffset = 0.6f, chaosAmount = 0.08f, wetAmount = 0.0f, correction = 1.0f;

    float baseDelay = 240.0f, delaySmoothing = 0.01f;
    float sweepFade = 0.0f, sweepTarget = 0.0f, fadeStep = 1.0f / 480.0f;
    int startCountdown = 242;
};
} // namespace velmora
