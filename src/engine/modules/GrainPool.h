#pragma once

#include "engine/modules/GrainTriggerSource.h"
#include "engine/modules/SampleMemory.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmora
{
/** One grain parameter that every grain draws afresh, moved toward a random value by `amount`
    (the effect's spread, 0 to 1). */
struct TextureParam
{
    float value = 0.0f;
    float amount = 0.0f;

    /** In [0, 1]. Always two draws from the shared generator, whatever the amount, so the draws of
        every later grain parameter do not depend on the spread. */
    float sample() const noexcept;

    /** A playback ratio from a value in semitones, spread by up to two octaves. Two draws. */
    float sampleRatio() const noexcept;
};

/** The block process hands over its grain parameters in this order. */
enum TextureParamIndex
{
    kGrainPosition = 0,
    kGrainSize,
    kGrainTexture,
    kGrainPitch,
    kGrainParamCount
};

/** Grain length in frames for a size in [0, 1]: long (maxLength) at 0 and toward 1, shortest
    (maxLength / 512) at 1/3, where the grains turn from reversed to forward. */
float grainLength (float size, float maxLength) noexcept;

/** Attack, hold and release of one grain, shaped by the texture setting. */
struct GrainWindow
{
    enum Stage
    {
        kAttack = 0,
        kHold,
        kRelease,
        kSilent
    };

    std::int32_t stage = kSilent;
    float phase = 0.0f;
    std::array<float, 3> increments { 0.5f, 0.5f, 0.5f };
    float shapeMix = 0.0f;
    float minAttack = 24.0f;
    float minRelease = 480.0f;

    /** Starts the window for a grain of `length` frames; `elapsed` is the part of the frame that
        has passed since the trigger instant. */
    void setup (float length, float texture, float elapsed) noexcept;

    /** The window's value for this frame, then one frame on. */
    float next() noexcept;

    float attackFrames() const noexcept { return 1.0f / increments[kAttack]; }
    float holdFrames() const noexcept { return 1.0f / increments[kHold]; }
    float releaseFrames() const noexcept { return 1.0f / increments[kRelease]; }
};

struct TextureGrain
{
    std::int32_t framesLeft = 0; // to the nominal end; the key for early fading; 0 while silent
    GrainWindow window;
    float fadeGain = 1.0f;
    float fadeStep = 0.0f;
    float leftToLeft = 0.5f;
    float rightToLeft = 0.5f;
    float leftToRight = 0.5f;
    float rightToRight = 0.5f;
    std::uint32_t offset = 0; // age in the memory in 1/1024 frames
    std::int32_t speed = 1024; // playback ratio x 1024, negative for reversed grains

    bool sounds() const noexcept { return window.stage < GrainWindow::kSilent && fadeGain > 0.0f; }
};

/** 32 grains that play pieces of a sample memory, each at its own age, speed, window and pan.
    When triggers come faster than grains end, the grains reused next are faded out early. */
class GrainPool
{
public:
    static constexpr int kGrainCount = 32;
    // Frames since the last trigger stop counting here: hours without a trigger must not wrap the
    // counter, or the fade limits it sets would turn negative and grains would swell.
    static constexpr std::int32_t kFrameCountLimit = 1 << 30;

    /** Sets the constants for the playback's frame rate, counts one frame since a trigger and
        silences every grain. Only called outside the audio thread or on a mode switch; allocates
        nothing. */
    void prepare (float rate) noexcept;

    /** Every grain silent and the reuse order reset; the frames since the last trigger keep
        counting. */
    void clear() noexcept;

    /** One frame, after the memory has recorded it: starts a grain when the trigger says so and
        adds every sounding grain to out. params holds kGrainParamCount entries. */
    void process (const SampleMemory& memory, const GrainTrigger& trigger, const TextureParam* params,
                  StereoFrame& out) noexcept;

    /** The steps of a grain start, open for tests. */
    void startGrain (const SampleMemory& memory, const GrainTrigger& trigger, const TextureParam* params) noexcept;
    int countActive() const noexcept;
    void updateAllocation() noexcept;

    struct PanAndGain
    {
        float pan = 0.5f;
        float gain = 1.0f;
    };
    PanAndGain panAndGain (const GrainTrigger& trigger, const TextureParam* params) const noexcept;

    /** The grain's pan matrix: at pan 0 both channels go left, at 0.5 the frame passes straight,
        at 1 both go right; the side panned to keeps the full gain. */
    static void setPan (TextureGrain& grain, float pan, float gain) noexcept;

    std::int32_t framesSinceTrigger() const noexcept { return sinceTrigger; }
    void setFramesSinceTriggerForTesting (std::int32_t frames) noexcept;

    const TextureGrain& grain (int index) const noexcept { return grains[(std::size_t) index]; }
    /** The grain the next trigger takes is nextGrain (0); the next ones follow. */
    const TextureGrain& nextGrain (int rank) const noexcept { return grains[order[(std::size_t) rank]]; }
    int indexOfNextGrain (int rank) const noexcept { return order[(std::size_t) rank]; }

    std::int32_t shortFrames() const noexcept { return shortLimit; }
    std::int32_t mediumFrames() const noexcept { return mediumLimit; }
    std::int32_t longFrames() const noexcept { return longLimit; }
    float maxLength() const noexcept { return maxLengthFrames; }

private:
    std::array<TextureGrain, kGrainCount> grains {};
    // Indices into grains, so a copied pool stays whole.
    std::array<std::uint8_t, kGrainCount> order {};
    // Bit i set while grains[i] sounds, so a frame visits only those, in index order.
    std::uint32_t sounding = 0;
    static_assert (kGrainCount <= 32);
    std::int32_t sinceTrigger = 1;
    std::int32_t shortLimit = 240;
    std::int32_t mediumLimit = 1200;
    std::int32_t longLimit = 4800;
    float maxLengthFrames = 192000.0f;
    float minAttack = 24.0f;
    float minRelease = 480.0f;
};
} // namespace velmora
