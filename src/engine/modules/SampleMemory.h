#pragma once

#include <cstdint>

namespace velmora
{
/** One stereo frame of the texture effect's internal signal. */
struct StereoFrame
{
    float left = 0.0f;
    float right = 0.0f;
};

/** A stereo ring of recorded frames in a shared byte arena, 16-bit or packed 12-bit, with four
    guard frames after the end that repeat the first four, so a four-frame read never wraps.
    The write head moves downward; a grain addresses a frame by its age in 1/1024 frames.
    While frozen nothing is written; the first frames of the freeze are captured and spliced back
    in over as many frames when recording resumes, so the memory joins without a click. */
class SampleMemory
{
public:
    enum class Format
    {
        linear16, // 4 bytes per frame, 65536 frames per arena part
        packed12  // 3 bytes per frame, 87381 frames per arena part
    };

    static constexpr int kPartCount = 3;
    static constexpr int kPartBytes = 262144;
    static constexpr int kArenaBytes = kPartCount * kPartBytes;
    static constexpr int kGuardFrames = 4;
    static constexpr int kCaptureFrames = 256;
    static constexpr int kCaptureBytes = kCaptureFrames * 2 * 4;
    static constexpr int kOffsetBits = 10;
    static constexpr int kOffsetOne = 1 << kOffsetBits;

    /** Points the memory at the arena's three parts; the capture lies in the last 2048 bytes of
        the third. The capacity must leave the guard frames clear of the capture. Not cleared:
        call reset. */
    void bind (std::uint8_t* const* parts, Format format, std::int32_t capacity) noexcept;

    /** Silence in the whole arena (every memory bound to it), write head 0, not frozen, no
        capture or splice pending. */
    void reset() noexcept;

    /** One frame through the freeze and splice logic into the memory. */
    void record (StereoFrame x, bool freeze) noexcept;

    /** Stores one frame in the memory's format at index 0..capacity + 3. */
    void write (std::int32_t index, StereoFrame x) noexcept;

    /** The stored frame at index 0..capacity + 3, as the format reads it back. */
    StereoFrame frameAt (std::int32_t index) const noexcept;

    /** The frame of age offset / 1024 (1024 is the newest frame), interpolated between the
        frames of ages a and a + 1. Any offset reads inside the memory. */
    StereoFrame read (std::uint32_t offset) const noexcept;

    std::int32_t capacity() const noexcept { return frameCapacity; }
    std::int32_t writeHead() const noexcept { return head; }
    bool frozen() const noexcept { return wasFrozen; }
    std::int32_t captureCount() const noexcept { return captured; }
    std::int32_t spliceLength() const noexcept { return splice; }
    Format format() const noexcept { return frameFormat; }

    /** Tests start the write head anywhere in 0..capacity - 1. */
    void setWriteHeadForTesting (std::int32_t index) noexcept;

private:
    std::uint8_t* frameAddress (std::int32_t index) const noexcept;
    StereoFrame captureAt (std::int32_t index) const noexcept;
    void setCapture (std::int32_t index, StereoFrame x) noexcept;

    std::uint8_t* part[kPartCount] {};
    std::uint8_t* captureBytes = nullptr;
    Format frameFormat = Format::linear16;
    std::int32_t frameCapacity = 1;
    std::int32_t framesPerPart = 65536;
    std::int32_t head = 0;
    bool wasFrozen = false;
    std::int32_t captured = 0;
    std::int32_t splice = 0;
};

/** A two-stage peak limiter for stereo frames: a fast peak follower, a slower gain follower, and
    one gain for both channels above the threshold. Peaks count at most 40, so one wild frame
    cannot hold the gain down for minutes; envelopes that stop being finite start over. */
class TextureLimiter
{
public:
    static constexpr float kPeakCeiling = 40.0f;

    void init (float envelope, float releasePerFrame, float thresholdLevel) noexcept;

    void process (StereoFrame* frames, int n) noexcept;

    float peakEnvelope() const noexcept { return peak; }
    float gainEnvelope() const noexcept { return gain; }
    float release() const noexcept { return releaseCoefficient; }
    float threshold() const noexcept { return limit; }

private:
    float peak = 0.5f;
    float gain = 0.5f;
    float releaseCoefficient = 1.0f / 48000.0f;
    float limit = 0.9f;
};
} // namespace velmora
