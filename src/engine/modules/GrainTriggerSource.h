#pragma once

#include "engine/dsp/HysteresisQuantizer.h"

#include <cstdint>

namespace velmora
{
/** Whether a grain starts in a frame, and where inside it. */
struct GrainTrigger
{
    bool trigger = false;
    float phase = 0.0f;  // share of the frame passed since the trigger instant
    float centre = 0.0f; // 1 keeps a grain in the middle of the stereo field, 0 lets it spread
};

/** Gate flags, one byte per frame: bit 0 while high, bit 1 on the first high frame, bit 2 on the
    first low frame after a high phase. */
namespace gateFlags
{
inline constexpr std::uint8_t kLow = 0;
inline constexpr std::uint8_t kHigh = 1;
inline constexpr std::uint8_t kRising = 3;
inline constexpr std::uint8_t kFalling = 4;
} // namespace gateFlags

/** Decides frame by frame when the texture effect starts a grain. Low densities give regular
    grains whose rate falls toward the middle, high densities random grains whose mean rate rises;
    the middle band gives none by itself. Gated (mode 0) it fires only while the note gate is high
    and on every onset; free (mode 2) with gate flags it follows a clock, at audio rate once the
    clock is fast and steady enough to lock. */
class GrainTriggerSource
{
public:
    static constexpr int kBlockFrames = 32;
    static constexpr int kGatedMode = 0;
    static constexpr int kFreeMode = 2;
    // Frame counts stop here, far below the int32 limit, so a source that waits for hours keeps
    // its timings positive.
    static constexpr std::int32_t kFrameCountLimit = 1 << 30;

    void init (float rate) noexcept;

    /** Writes kBlockFrames records. gateFlags is null or kBlockFrames bytes. A mode other than
        0 runs as the free form. */
    void process (int sourceMode, const std::uint8_t* gateFlags, float density, GrainTrigger* out) noexcept;

    std::int32_t framesSinceEdge() const noexcept { return sinceEdge; }
    std::int32_t timeout() const noexcept { return timeoutFrames; }
    std::int32_t edgeCounter() const noexcept { return edges; }
    std::int32_t lastDivider() const noexcept { return lastDividerInForce; }
    bool locked() const noexcept { return isLocked; }
    float increment() const noexcept { return cycleIncrement; }
    void setFramesSinceEdgeForTesting (std::int32_t frames) noexcept
    {
        sinceEdge = frames < 0 ? 0 : (frames > kFrameCountLimit ? kFrameCountLimit : frames);
    }

private:
    void processClocked (const std::uint8_t* flags, float d, GrainTrigger* out) noexcept;
    void processMiddleGated (const std::uint8_t* flags, float d, GrainTrigger* out) noexcept;
    std::uint8_t nextOwnFlags (bool high) noexcept;

    float cycle = 0.0f;
    float cycleIncrement = 0.0f;
    float targetIncrement = 0.0f;
    float incrementSmoothing = 1.0f;
    float rateMultiplier = 1.0f;
    float framePeriod = 0.0f;
    std::int32_t lastDividerInForce = 1;
    bool isLocked = false;
    HysteresisQuantizer dividerQuantizer;
    float baseIncrement = 0.0f;
    std::int32_t lockThreshold = 1000;
    bool accepted = true;
    std::int32_t edges = 0;
    std::int32_t sinceEdge = 0;
    std::int32_t timeoutFrames = 0;
    std::int32_t minimumTimeout = 0;
    std::uint8_t lastGateFlags = 0;
};
} // namespace velmora
