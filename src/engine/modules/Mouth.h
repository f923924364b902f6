#pragma once

#include "engine/dsp/FastTanh.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmora
{
struct FxPatch;

/** What the effects chain sets on the Mouth for a chunk. */
struct MouthSettings
{
    int mode = 0;               // Mouth::kVowel or Mouth::kFilter
    float vowel = 0.5f;         // 0..1
    float cutoffTarget = 600.0f; // Hz, the low-pass cutoff the vowel knob asks for
    float open = 0.5f;          // 0..1: resonance and drive
    float talk = 0.0f;          // 0..1: how far the input's envelope moves vowel or cutoff
    float drive = 2.0f;         // 1..24
    float outputGain = 2.2f;    // applied after the Mouth: 2.2 for vowels, 1 for the low-pass
    float breath = 0.0f;        // 0..1
};

/** The Mouth's settings from the chunk's smoothed record; values that are no finite number take
    the record's defaults. */
MouthSettings mouthSettings (const FxPatch& patch);

/** The breath the chain adds to the Mouth's input: noise shaped by each channel's own envelope,
    so it breathes with the playing and stays silent in silence. */
class MouthBreath
{
public:
    void prepare (double sampleRate) noexcept;
    /** Followers to 0; the noise runs on. */
    void clear() noexcept;
    /** Adds the breath to one stereo sample; at 0.002 or less nothing is added and the followers
        stand still. */
    void apply (float& left, float& right, float amount) noexcept;
    /** apply over a run of samples, the followers and the noise in locals. */
    void applyRun (float* left, float* right, int n, float amount) noexcept;
    void flush() noexcept;

    float follower (int channel) const noexcept { return followers[(std::size_t) (channel & 1)]; }

private:
    std::array<float, 2> followers {};
    float attack = 0.0f, release = 0.0f;
    std::uint32_t noiseState = 0x2545F491u;
};

/** The talking filter at the head of the effects chain: three band-pass formants morphing through
    five vowels, or one resonant low-pass, behind a tanh drive; the input's envelope can move the
    vowel or the cutoff ("talk"). */
class Mouth
{
public:
    static constexpr int kVowel = 0;
    static constexpr int kFilter = 1;

    void prepare (double sampleRate) noexcept;
    /** Clears the filter states and followers; the smoothed vowel and cutoff carry on. */
    void clear() noexcept;
    void setSettings (const MouthSettings& settings) noexcept;

    /** Smoothing and coefficients, every 32 samples (block length 1..32). */
    void update (int blockLength) noexcept;
    float process (int channel, float sample) noexcept;
    void flush() noexcept;

    /** A chunk as the chain runs it: updates every 32 samples, breath on the input, the mode's
        output gain on the output, then flush. The result replaces the input. Where the processor
        has AVX both channels' filters share one eight-float register, unless a test asks for the
        four-float form (allowEightWide false), which gives the same bits. */
    void processChunk (float* left, float* right, int n, MouthBreath& breath, bool allowEightWide = true) noexcept;

    // Seams for tests.
    float lowPassDamping() const noexcept { return lowPass.k; }
    float formantDamping() const noexcept { return formants[0].k; }
    float driveAmount() const noexcept { return settings.drive; }
    float currentCutoff() const noexcept { return cutoff; }
    float smoothedVowelValue() const noexcept { return smoothedVowel; }
    float formantFrequency (int i) const noexcept { return formantHz[(std::size_t) i]; }
    float formantGain (int i) const noexcept { return formants[(std::size_t) i].gain; }
    /** The soft-limited band-pass state of a filter (0..2 the formants, 3 the low-pass). */
    float bandPassState (int channel, int filter) const noexcept { return lanes.s1[(std::size_t) channel][filter]; }

private:
    struct Coefficients
    {
        float a1 = 1.0f, a2 = 0.0f, a3 = 0.0f, k = 1.0f, gain = 1.0f;
        /** Works the coefficients out only when a frequency, damping or rate moved: a vowel at
            rest without talk asks for the same three tangents every 32 samples. */
        void set (double hz, double damping, double sampleRate) noexcept;

    private:
        double setHz = -1.0, setDamping = -1.0, setRate = -1.0;
    };
    /** Each channel's four filters side by side in vector lanes: the formants in lanes 0..2, the
        low-pass in lane 3. Only the mode's own filters move; the others' states wait. */
    struct Lanes
    {
        std::array<Float4, 2> s1 {}, s2 {};
        Float4 a1 {}, a2 {}, a3 {};
        Uint4 keep {}; // all ones in the lanes of the other mode
    };

    void setLaneCoefficients() noexcept;
    void followEnvelope (int channel, float sample) noexcept;
    /** The filters and the output mix over a run of at most 32 samples whose driven inputs are
        worked out, with the states in locals; every lane moves, the caller puts back the lanes
        of the other mode. */
    void filterRun (float* left, float* right, const float* drivenLeft, const float* drivenRight, int n,
                    bool eightWide) noexcept;
    /** Steps a channel's filters with the driven input d in every lane; returns bp and lp. */
    void stepFilters (int channel, Float4 d, Float4& bandPass, Float4& lowPass) noexcept;
    float mixOutput (Float4 bandPass, Float4 lowPass) const noexcept;

    double sampleRate = 48000.0;
    MouthSettings settings;
    float smoothedVowel = 0.5f, smoothedCutoff = 600.0f, cutoff = 600.0f;
    Coefficients lowPass;
    std::array<Coefficients, 3> formants;
    std::array<float, 3> formantHz { 530.0f, 1840.0f, 2480.0f };
    Lanes lanes;
    std::array<float, 2> envelopes {};
    float attack = 0.0f, release = 0.0f;
    float keptEnvelope = 0.0f;
    float glide = 0.0f;
    int glideLength = 0;
};
} // namespace velmora
