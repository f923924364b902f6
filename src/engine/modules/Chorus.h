#pragma once

#include "engine/dsp/Float4.h"

#include <array>
#include <cstddef>
#include <vector>

namespace velmora
{
struct FxPatch;

/** What the effects chain sets on a chorus for a chunk. */
struct ChorusSettings
{
    float rate = 0.3f;  // Hz
    float depth = 0.5f; // 0..1
    float width = 0.5f; // 0..1
};

/** The Swirl and Ensemble choruses' settings from the chunk's smoothed record. Values that are no
    finite number take the record's defaults. */
ChorusSettings swirlChorusSettings (const FxPatch& patch);
ChorusSettings ensembleChorusSettings (const FxPatch& patch);

/** A sine and cosine advanced by rotation, so the per-sample work needs no sine call. */
struct RotationOscillator
{
    float sine = 0.0f;
    float cosine = 1.0f;
    float coefficient = 0.0f; // 2 sin(pi f / sampleRate)

    void advance() noexcept
    {
        cosine -= coefficient * sine;
        sine += coefficient * cosine;
    }
};

/** The stereo multi-tap modulated delay behind Swirl and Ensemble: six taps per channel swept by
    their own oscillators, averaged, smeared by four allpasses and spread by a mid/side width. */
class Chorus
{
public:
    static constexpr int kTaps = 6;
    static constexpr int kAllpasses = 4;
    /** The tap gains the effects chain asks for: the first four taps, 5 to 20 ms. */
    static constexpr std::array<float, kTaps> kChainTapTargets { 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f };

    /** Sizes the lines and resets; the only call that allocates. */
    void prepare (double sampleRate);
    /** Clears lines, filters and tap gains and restarts the oscillators, the second channel's half
        a turn times the width held now. */
    void reset() noexcept;

    void setSettings (const ChorusSettings& settings) noexcept;
    void setTapGainTargets (const std::array<float, kTaps>& targets) noexcept;

    /** Coefficients, every 32 samples. */
    void update() noexcept;
    /** One stereo sample; returns the chorus's wet pair. */
    void process (float inLeft, float inRight, float& outLeft, float& outRight) noexcept;
    /** End of chunk: clears tiny or broken filter states and revives a dead oscillator. */
    void flush() noexcept;

    /** A chunk as the chain runs it (updates at 0, 32, ..., then flush); the wet pair replaces the
        input. */
    void processChunk (float* left, float* right, int n) noexcept;

    /** The mid/side width law applied to the two channels' wet values. */
    static void widen (float wet1, float wet2, float width, float& out1, float& out2) noexcept;

    // Seams for tests.
    RotationOscillator oscillator (int channel, int tap) const noexcept;
    float tapGain (int channel, int tap) const noexcept;

private:
    /** The taps side by side in vector lanes: taps 0..3 in the first group, 4 and 5 in the
        second, whose last two lanes stay silent (gain 0, oscillator at rest). */
    static constexpr int kGroups = 2;
    /** The longest stretch worked in passes: the coefficients can move every 32 samples. */
    static constexpr int kRun = 32;
    struct Channel
    {
        std::vector<float> buffer;
        std::array<Float4, kGroups> baseDelay {}, sine {}, cosine {}, gains {}, targets {};
    };
    /** A one-pole low-pass run as an allpass (2 x low-pass - input), the two channels in lanes 0
        and 1. */
    struct Allpass
    {
        Float4 g {}, gain {}, state {};
    };

    /** Up to kRun samples: the taps' averages of every sample first, then the allpasses and the
        width over the run. */
    template <bool secondGroupSounds, bool ramping>
    void processRun (float* left, float* right, int n) noexcept;
    /** Whether any tap gain still has to move toward its target. */
    bool rampsGains() const noexcept;

    float sampleRate = 48000.0f;
    int length = 8;
    std::array<Channel, 2> channels;
    int write = 0; // the two lines' write index, the same for both
    std::array<Float4, kGroups> coefficients {}; // 2 sin (pi f / sampleRate) per tap
    std::array<Allpass, kAllpasses> allpasses {};
    float rate = 0.3f, depth = 0.5f, width = 0.5f;
    float coefficientsRate = -1.0f; // the rate the coefficients were last worked out for
    float rampStep = 1.0f / 1440.0f;
};
} // namespace velmora
