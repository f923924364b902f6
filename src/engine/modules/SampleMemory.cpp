/*
 * Keeps a downward-moving ring of stereo frames inside three externally owned byte parts, stored
 * as 16-bit pairs or as two 12-bit values packed into three bytes, and also limits a block of
 * frames by peak. Call bind first, then reset. After that, record feeds frames, and read fetches
 * interpolated frames by fractional age. record keeps the first four frames mirrored past
 * capacity, which lets read take four consecutive indices without wrapping. During a freeze,
 * record fills the float capture area at the end of the third part. After the freeze it blends
 * those frames back in. TextureLimiter is a separate per-block gain stage that shares only
 * StereoFrame.
 */
#include "engine/modules/SampleMemory.h"

#include "engine/dsp/Interpolation.h"

#include <cmath>
#include <cstring>

namespace velmora
{
namespace
{
// The stored integer of a sample: x scaled to 16 bits, clamped, and 0 for a value that is no
// number (the frame input already cleans those; this keeps the conversion defined regardless).
inline std::int32_t quantise16 (float x) noexcept
{
    const float scaled = x * 32768.0f;
    if (! (scaled > -32768.0f))
        return std::isnan (scaled) ? 0 : -32768;
    if (scaled >= 32767.0f)
        return 32767;
    // The cast truncates toward zero. For example, 0.5 gives 16384, and -0.00002 (scaled -0.655)
    // gives 0.
    return static_cast<std::int32_t> (scaled);
}

inline std::int32_t signExtend12 (std::uint32_t field) noexcept
{
    // Shifting left by 20 moves bit 11 into the sign bit, and the arithmetic shift back copies it
    // down. So 0xFFF gives -1 and 0x800 gives -2048.
    return static_cast<std::int32_t> (field << 20) >> 20;
}
} // namespace

void SampleMemory::bind (std::uint8_t* const* parts, Format format, std::int32_t capacity) noexcept
{
    for (int p = 0; p < kPartCount; ++p)
        part[p] = parts[p];
    // The capture's 256 float pairs fill the last 2048 bytes of the third part, so frames may only
    // use the bytes before it.
    captureBytes = parts[kPartCount - 1] + kPartBytes - kCaptureBytes;
    frameFormat = format;
    framesPerPart = format == Format::linear16 ? kPartBytes / 4 : kPartBytes / 3;
    // For linear16 this is 65536 × 2 + 260096 / 4 = 196096 frames. The capacity is then clamped to
    // at most 196092, which leaves room for the four guard frames.
    const std::int32_t room = framesPerPart * (kPartCount - 1) + (kPartBytes - kCaptureBytes) / (format == Format::linear16 ? 4 : 3);
    frameCapacity = capacity < 1 ? 1 : (capacity > room - kGuardFrames ? room - kGuardFrames : capacity);
    head = 0;
}

void SampleMemory::reset() noexcept
{
    for (auto* p : part)
        if (p != nullptr)
            std::memset (p, 0, kPartBytes);
    head = 0;
    wasFrozen = false;
    captured = 0;
    splice = 0;
}

std::uint8_t* SampleMemory::frameAddress (std::int32_t index) const noexcept
{
    // frameAddress does no range check, so write and frameAt check the index before calling it.
    const std::int32_t p = index / framesPerPart;
    const std::int32_t i = index - p * framesPerPart;
    return part[p] + i * (frameFormat == Format::linear16 ? 4 : 3);
}

void SampleMemory::write (std::int32_t index, StereoFrame x) noexcept
{
    if (index < 0 || index >= frameCapacity + kGuardFrames || part[0] == nullptr)
        return;
    auto* bytes = frameAddress (index);
    const std::int32_t l = quantise16 (x.left);
    const std::int32_t r = quantise16 (x.right);
    if (frameFormat == Format::linear16)
    {
        const auto ul = static_cast<std::uint16_t> (l);
        const auto ur = static_cast<std::uint16_t> (r);
        bytes[0] = static_cast<std::uint8_t> (ul & 0xFF);
        bytes[1] = static_cast<std::uint8_t> (ul >> 8);
        bytes[2] = static_cast<std::uint8_t> (ur & 0xFF);
        bytes[3] = static_cast<std::uint8_t> (ur >> 8);
        return;
    }
    // The arithmetic shift keeps the top 12 of the 16 bits. For example, 16384 becomes 0x400,
    // which frameAt reads back as 1024 / 2048 = 0.5.
    const auto pl = static_cast<std::uint32_t> (l >> 4) & 0xFFFu;
    const auto pr = static_cast<std::uint32_t> (r >> 4) & 0xFFFu;
    const std::uint32_t word = pl | (pr << 12);
    bytes[0] = static_cast<std::uint8_t> (word & 0xFF);
    bytes[1] = static_cast<std::uint8_t> ((word >> 8) & 0xFF);
    bytes[2] = static_cast<std::uint8_t> ((word >> 16) & 0xFF);
}

StereoFrame SampleMemory::frameAt (std::int32_t index) const noexcept
{
    if (index < 0 || index >= frameCapacity + kGuardFrames || part[0] == nullptr)
        return {};
    const auto* bytes = frameAddress (index);
    if (frameFormat == Format::linear16)
    {
        const auto l = static_cast<std::int16_t> (static_cast<std::uint16_t> (bytes[0] | (bytes[1] << 8)));
        const auto r = static_cast<std::int16_t> (static_cast<std::uint16_t> (bytes[2] | (bytes[3] << 8)));
        constexpr float scale = 1.0f / 32768.0f;
        return { static_cast<float> (l) * scale, static_cast<float> (r) * scale };
    }
    const std::uint32_t word = static_cast<std::uint32_t> (bytes[0]) | (static_cast<std::uint32_t> (bytes[1]) << 8)
                               | (static_cast<std::uint32_t> (bytes[2]) << 16);
    // A 12-bit value spans -2048..2047, so 1/2048 maps it to the same -1..1 range as the 16-bit
    // path.
    constexpr float scale = 1.0f / 2048.0f;
    return { static_cast<float> (signExtend12 (word & 0xFFFu)) * scale,
             static_cast<float> (signExtend12 (word >> 12)) * scale };
}

StereoFrame SampleMemory::read (std::uint32_t offset) const noexcept
{
    const std::int64_t age = offset >> kOffsetBits;
    const float t = static_cast<float> (offset & (kOffsetOne - 1)) * (1.0f / kOffsetOne);
    // Euclidean: the newest frame of a memory whose head sits at 0 is read at index -1 otherwise.
    std::int64_t k0 = (static_cast<std::int64_t> (head) + age - 1) % frameCapacity;
    if (k0 < 0)
        k0 += frameCapacity;
    // k is chosen so that points b and c are the frames of ages age and age + 1. For example, with
    // head 10 and offset 2560, age is 2, t is 0.5 and k is 11. Index 11 is the newest frame (age
    // 1), so b and c are ages 2 and 3. k + 3 reaches at most capacity + 2, which falls inside the
    // guard.
    const auto k = static_cast<std::int32_t> (k0);
    const StereoFrame a = frameAt (k), b = frameAt (k + 1), c = frameAt (k + 2), d = frameAt (k + 3);
    return { interpolateHermite (a.left, b.left, c.left, d.left, t),
             interpolateHermite (a.right, b.right, c.right, d.right, t) };
}

StereoFrame SampleMemory::captureAt (std::int32_t index) const noexcept
{
    float v[2];
    // Callers keep index in 0..255. memcpy copies the floats without needing the bytes to be
    // aligned.
    std::memcpy (v, captureBytes + index * 8, sizeof (v));
    return { v[0], v[1] };
}

void SampleMemory::setCapture (std::int32_t index, StereoFrame x) noexcept
{
    const float v[2] = { x.left, x.right };
    std::memcpy (captureBytes + index * 8, v, sizeof (v));
}

void SampleMemory::record (StereoFrame x, bool freeze) noexcept
{
    if (captureBytes == nullptr)
        return;
    if (freeze)
    {
        // Only the first frozen frame restarts the capture. This also drops any splice still in
        // progress.
        if (! wasFrozen)
            captured = 0;
        if (captured < kCaptureFrames)
        {
            setCapture (captured, x);
            ++captured;
        }
        wasFrozen = true;
        return;
    }
    // The splice lasts as many live frames as were captured, at most 256.
    if (wasFrozen && captured != 0)
        splice = captured;
    if (captured != 0)
    {
        // Smoothstep from the captured frames back into the live signal.
        const float u = static_cast<float> (captured) / static_cast<float> (splice);
        // With splice 4, u steps through 1, 0.75, 0.5, 0.25, giving weights 1, 0.84375, 0.5,
        // 0.15625. The first live frame is therefore entirely the first captured frame.
        const float s = (3.0f - 2.0f * u) * u * u;
        const StereoFrame c = captureAt (splice - captured);
        x.left += (c.left - x.left) * s;
        x.right += (c.right - x.right) * s;
        --captured;
    }
    write (head, x);
    // Indices capacity..capacity+3 repeat 0..3.
    if (head < kGuardFrames)
        write (head + frameCapacity, x);
    // A lower index means a newer frame, which is why read adds age to head.
    head = head == 0 ? frameCapacity - 1 : head - 1;
    wasFrozen = false;
}

void SampleMemory::setWriteHeadForTesting (std::int32_t index) noexcept
{
    head = index < 0 ? 0 : (index >= frameCapacity ? frameCapacity - 1 : index);
}

void TextureLimiter::init (float envelope, float releasePerFrame, float thresholdLevel) noexcept
{
    peak = envelope;
    gain = envelope;
    releaseCoefficient = releasePerFrame;
    limit = thresholdLevel;
}

void TextureLimiter::process (StereoFrame* frames, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        auto& x = frames[i];
        float p = std::fmax (std::abs (x.left), std::abs (x.right));
        // A frame that is no number counts as the loudest peak rather than poisoning the envelopes.
        if (! (p <= kPeakCeiling))
            p = kPeakCeiling;
        // Rising peaks are followed with coefficient 0.1. Falling peaks use the release
        // coefficient, and so does the gain follower.
        peak += (p - peak) * (p > peak ? 0.1f : releaseCoefficient);
        gain += (peak - gain) * (peak > gain ? 0.5f : releaseCoefficient);
        if (gain > limit)
        {
            // Gain is only ever reduced. For example, with limit 0.9 and gain 1.8 both channels
            // are halved.
            const float g = limit / gain;
            x.left *= g;
            x.right *= g;
        }
    }
}
} // namespace velmora
