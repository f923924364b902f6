/*
 * Holds the texture effect's state: two memory playbacks over one shared byte arena, the trigger
 * source, and two limiters with their gain ramps. It also holds the host-rate side, with 32-frame
 * blocks and a 2048-frame output ring. process fills blocks for processBlock, which renders
 * through playbackOverride when it is set and through the current mode otherwise.
 */
#pragma once

#include "engine/modules/GrainPool.h"
#include "engine/modules/GrainTriggerSource.h"
#include "engine/modules/SampleMemory.h"
#include "engine/modules/TexturePlayback.h"
#include "engine/modules/TextureProcessor.h"

#include <array>
#include <cstdint>
#include <vector>

namespace velmora
{
struct TextureProcessor::Impl
{
    static constexpr int kBlockFrames = 32;
    static constexpr int kRingFrames = 2048;
    static constexpr int kRingMask = kRingFrames - 1;
    // This is the fill at which the oldest ring frames are dropped, 8 short of the ring length.
    static constexpr int kRingHighWater = 2040;
    static constexpr int kHeadStartFrames = 64;
    static constexpr float kInternalRate = 48000.0f;
    // These are ids for setPlaybackMode, distinct from the folded 0 and 2 held in modeIndex.
    static constexpr std::int32_t kCleanPlayback = 3;
    static constexpr std::int32_t kTapePlayback = 1;
    // These are frames per memory: 192000 at the Clean 48000 Hz is 4 s, and 256000 at the Tape
    // 24000 Hz is about 10.7 s.
    static constexpr std::int32_t kCleanCapacity = 192000;
    static constexpr std::int32_t kTapeCapacity = 256000;
    static constexpr float kWetGain = 1.5f;
    // This is about 1/kWetGain, so the ring holds the wet signal back at unit level.
    static constexpr float kUnityGain = 0.6666667f;

    /** Tests put their own playback in place of the memory modes'. */
    using PlaybackRender = void (*) (void* context, const GrainTrigger* triggers, const std::uint8_t* freezeFlags,
                                     const TextureParam* params, const StereoFrame* input, StereoFrame* output, int n);

    TexturePlayback clean;
    TexturePlayback tape;
    GrainTriggerSource triggerSource;
    std::int32_t playbackMode = kCleanPlayback;
    float wetGain = 0.0f;
    float outputFade = 0.0f;
    TextureLimiter limiterA;
    TextureLimiter limiterB;
    std::vector<std::uint8_t> sampleMemory;
    // These are slices of sampleMemory set in prepare; they stay null before it.
    std::array<std::uint8_t*, SampleMemory::kPartCount> parts {};
    float hostRate = 48000.0f;
    float internalRate = kInternalRate;
    float inputStep = 1.0f;
    float outputStep = 1.0f;
    StereoFrame previousInput;
    float inputPhase = 0.0f;
    std::array<StereoFrame, kBlockFrames> inputBlock {};
    std::array<StereoFrame, kBlockFrames> outputBlock {};
    std::array<std::uint8_t, kBlockFrames> gateFlags {};
    std::array<std::uint8_t, kBlockFrames> freezeFlags {};
    std::int32_t blockFill = 0;
    std::array<float, kRingFrames> ringLeft {};
    std::array<float, kRingFrames> ringRight {};
    std::int32_t ringWrite = 0;
    std::int32_t ringRead = 0;
    std::int32_t ringFill = 0;
    float readFraction = 0.0f;
    // This is -1 until prepare sets it to 0; setMode compares the folded mode index against it.
    std::int32_t modeIndex = -1;
    std::int32_t gateCounter = 0;
    std::uint8_t lastGateFlags = 0;
    std::int64_t lastDivisionIndex = -1;
    // process writes silence until prepare has set this.
    bool prepared = false;

    // When set, processBlock calls this with playbackContext instead of either memory mode.
    PlaybackRender playbackOverride = nullptr;
    void* playbackContext = nullptr;

    void prepare (double sampleRate);
    void init() noexcept;
    void setPlaybackMode (std::int32_t mode) noexcept;
    void setMode (std::int32_t mode) noexcept;
    void reset() noexcept;
    void process (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int count,
                  const TextureParams& params) noexcept;
    /** One block of 32 internal frames: triggers, playback, gain ramp, limiter A, fade, limiter B. */
    void processBlock (int sourceMode, const std::uint8_t* gate, const std::uint8_t* freeze, float density,
                       const TextureParam* params, const StereoFrame* input, StereoFrame* output) noexcept;

private:
    void pushBlockToRing() noexcept;
};
} // namespace velmora
