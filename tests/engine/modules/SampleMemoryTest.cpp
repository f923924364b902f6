/*
 * Tests SampleMemory, a stereo frame store laid over a caller's arena that is split into three
 * parts, in both of its formats, and then TextureLimiter. Each BoundMemory owns an arena, binds a
 * memory to it and resets it, so every test starts from silence with the write head at 0. The
 * tests write or record frames and read them back in two ways: by index through frameAt, and by
 * age through read, in steps of 1/1024 of a frame. They check clamping, the packed byte layout,
 * the guard copies past the capacity, freeze and splice, and reset. The limiter tests feed steady
 * or broken frames and check its gain and peak envelopes.
 */
#include "engine/modules/SampleMemory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace velmora
{
namespace sampleMemoryTest
{
namespace
{
constexpr std::int32_t kCleanCapacity = 192000;
constexpr std::int32_t kTapeCapacity = 256000;

/** A memory over an arena of its own, as the texture effect binds it. */
struct BoundMemory
{
    // The 0xAB fill makes any byte that reset leaves untouched show up as non-silent, which
    // ResetSilencesTheWholeArena depends on.
    std::vector<std::uint8_t> arena = std::vector<std::uint8_t> (SampleMemory::kArenaBytes, 0xAB);
    SampleMemory memory;

    BoundMemory (SampleMemory::Format format, std::int32_t capacity)
    {
        // Three part pointers, each kPartBytes apart, so one contiguous arena stands in for the
        // three parts the memory expects.
        std::uint8_t* parts[] = { arena.data(), arena.data() + SampleMemory::kPartBytes,
                                  arena.data() + 2 * SampleMemory::kPartBytes };
        memory.bind (parts, format, capacity);
        // Reset has to follow bind: without it, reads would decode the 0xAB fill instead of
        // silence.
        memory.reset();
    }
};

struct FormatCase
{
    SampleMemory::Format format;
    std::int32_t capacity;
    float one;
};

// one is the largest value each format stores, one step below 1.0: 32767/32768 in 16 bits and
// 2047/2048 in 12 bits.
const FormatCase kFormats[] = { { SampleMemory::Format::linear16, kCleanCapacity, 32767.0f / 32768.0f },
                                { SampleMemory::Format::packed12, kTapeCapacity, 2047.0f / 2048.0f } };

TEST (SampleMemoryTest, StoresReadBackInEachFormatWithClampingAndBrokenValuesSilent)
{
    for (const auto& f : kFormats)
    {
        BoundMemory m (f.format, f.capacity);
        const struct
        {
            float in, out;
        } values[] = { { 1.0f, f.one }, { -1.0f, -1.0f }, { 2.0f, f.one }, { -2.0f, -1.0f }, { 0.5f, 0.5f },
                       { std::numeric_limits<float>::quiet_NaN(), 0.0f },
                       { std::numeric_limits<float>::infinity(), f.one },
                       { -std::numeric_limits<float>::infinity(), -1.0f } };
        for (const auto& v : values)
        {
            m.memory.write (7, { v.in, v.in });
            const auto back = m.memory.frameAt (7);
            EXPECT_EQ (back.left, v.out) << v.in;
            EXPECT_EQ (back.right, v.out) << v.in;
        }
    }
}

TEST (SampleMemoryTest, PackedFramesLayTwelveBitFieldsLittleEndian)
{
    BoundMemory m (SampleMemory::Format::packed12, kTapeCapacity);
    // 0x123 and -1 as 12-bit fields, from their 16-bit values.
    m.memory.write (1, { 0x1230 / 32768.0f, -16.0f / 32768.0f });
    // Frames are three bytes each, so frame 1 starts at byte 3. Left 0x123 gives low byte 0x23,
    // then its top nibble 1 shares byte 4 with right's low nibble F (0xF1), and byte 5 holds
    // right's top eight bits 0xFF.
    EXPECT_EQ (m.arena[3], 0x23);
    EXPECT_EQ (m.arena[4], 0xF1);
    EXPECT_EQ (m.arena[5], 0xFF);
    EXPECT_EQ (m.memory.frameAt (1).left, 0x123 / 2048.0f);
    EXPECT_EQ (m.memory.frameAt (1).right, -1.0f / 2048.0f);

    // Frame 87381 is the first of the second part; the last byte of the first part stays unused.
    m.memory.write (87381, { 0.25f, 0.25f });
    // 87381 frames of three bytes fill all but the last byte of a part. That spare byte stays
    // zero, while 0.25 (12-bit 0x200) puts 0x20 at byte 2 of the second part.
    EXPECT_EQ (m.arena[SampleMemory::kPartBytes - 1], 0);
    EXPECT_NE (m.arena[SampleMemory::kPartBytes + 2], 0);
}

TEST (SampleMemoryTest, TheFirstFourFramesRepeatInTheGuardFramesAndReadsNeverWrap)
{
    for (const auto& f : kFormats)
    {
        BoundMemory m (f.format, f.capacity);
        const int c = f.capacity;
        for (int head : { 2, 3 })
        {
            // Heads 2 and 3 lie within the first four frames, so each record must also land in the
            // guard frame at capacity + head. Each record then moves the head back by one.
            m.memory.setWriteHeadForTesting (head);
            m.memory.record ({ 0.125f * (float) head, -0.25f }, false);
            EXPECT_EQ (m.memory.frameAt (head).left, 0.125f * (float) head);
            EXPECT_EQ (m.memory.frameAt (c + head).left, 0.125f * (float) head) << head;
            EXPECT_EQ (m.memory.writeHead(), head - 1);
        }
        m.memory.setWriteHeadForTesting (0);
        m.memory.record ({ 0.5f, 0.5f }, false);
        // Recording at head 0 wraps the head to capacity - 1.
        EXPECT_EQ (m.memory.writeHead(), c - 1);
        EXPECT_EQ (m.memory.frameAt (c).left, 0.5f);
        // The newest frame (age 1) sits at index 0 and is read through its guard copy; ages 0
        // and capacity both name the oldest frame, still silent.
        EXPECT_EQ (m.memory.read (1024u).left, 0.5f);
        EXPECT_EQ (m.memory.read (0u).left, 0.0f);
        EXPECT_EQ (m.memory.read ((std::uint32_t) c * 1024u).left, 0.0f);
    }
}

TEST (SampleMemoryTest, ReadsJustBehindAHeadAtZeroStayInsideTheMemory)
{
    for (const auto& f : kFormats)
    {
        BoundMemory m (f.format, f.capacity);
        // Frame c - 1 holds -0.25, so a read that reached back across the wrap would drop below
        // the -0.01 bound checked below.
        m.memory.write (f.capacity - 1, { -0.25f, 0.0f });
        for (int i = 0; i < 4; ++i)
            m.memory.write (i, { 0.25f * (float) i, 0.0f });
        for (int i = 0; i < 4; ++i)
            m.memory.write (f.capacity + i, { 0.25f * (float) i, 0.0f });
        m.memory.setWriteHeadForTesting (0);
        // With the head at 0, every offset below 1024 lies between frames 0 and 1 (0 and 0.25), so
        // each result must stay finite and within that span.
        for (std::uint32_t o = 0; o < 1024; ++o)
        {
            const auto x = m.memory.read (o);
            ASSERT_TRUE (std::isfinite (x.left) && std::isfinite (x.right)) << o;
            ASSERT_GE (x.left, -0.01f);
            ASSERT_LE (x.left, 0.26f);
        }
        EXPECT_EQ (m.memory.read (0).left, 0.0f);  // age 0 names the oldest frame, index 0
        EXPECT_EQ (m.memory.read (512).left, 0.125f); // halfway to index 1, all four frames on a line
        // Offsets far beyond the capacity still address a frame inside.
        EXPECT_TRUE (std::isfinite (m.memory.read (0xFFFFFFFFu).left));
    }
}

TEST (SampleMemoryTest, ResetSilencesTheWholeArena)
{
    BoundMemory m (SampleMemory::Format::linear16, kCleanCapacity);
    // A frozen record leaves state behind (frozen, capture count, splice length) that reset must
    // clear along with the bytes.
    m.memory.record ({ 0.5f, 0.5f }, true);
    for (int i = 0; i < 10; ++i)
        m.memory.record ({ 0.5f, 0.5f }, false);
    m.memory.reset();
    for (auto b : m.arena)
        ASSERT_EQ (b, 0);
    EXPECT_EQ (m.memory.writeHead(), 0);
    EXPECT_FALSE (m.memory.frozen());
    EXPECT_EQ (m.memory.captureCount(), 0);
    EXPECT_EQ (m.memory.spliceLength(), 0);
}

/** Records frames of value 1 + i / 1024 (distinct, exact in 16 bits); the freeze pattern says
    which are frozen. Returns what the memory holds, newest last. */
std::vector<float> recordPattern (BoundMemory& m, const std::vector<bool>& frozen, std::vector<float>& inputs)
{
    std::vector<float> written;
    for (std::size_t i = 0; i < frozen.size(); ++i)
    {
        // For example, i = 0 gives 1/1024 = 32/32768, and every value is a whole number of 16-bit
        // steps, so linear16 stores it exactly.
        const float x = (float) (i + 1) / 1024.0f;
        inputs.push_back (x);
        const auto head = m.memory.writeHead();
        // A frozen record leaves the head in place and is not collected, so written lists only the
        // frames stored at advancing heads.
        m.memory.record ({ x, -x }, frozen[i]);
        if (! frozen[i])
            written.push_back (m.memory.frameAt (head).left);
    }
    return written;
}

TEST (SampleMemoryTest, AFreezeHoldsTheHeadAndSplicesItsFirstFramesBackIn)
{
    {
        // One frozen frame: the next frame is that frame, and the live signal follows.
        BoundMemory m (SampleMemory::Format::linear16, kCleanCapacity);
        std::vector<float> in;
        const auto w = recordPattern (m, { false, true, false, false }, in);
        ASSERT_EQ (w.size(), 3u);
        EXPECT_EQ (w[0], in[0]);
        EXPECT_EQ (w[1], in[1]);
        EXPECT_EQ (w[2], in[3]);
        // Three unfrozen records move the head from 0 to c-1, c-2, then c-3.
        EXPECT_EQ (m.memory.writeHead(), kCleanCapacity - 3);
    }
    {
        // 300 frozen frames: the first 256 are captured and spliced over 256 frames.
        BoundMemory m (SampleMemory::Format::linear16, kCleanCapacity);
        std::vector<bool> pattern (300, true);
        pattern.resize (300 + 300, false);
        std::vector<float> in;
        const auto w = recordPattern (m, pattern, in);
        ASSERT_EQ (w.size(), 300u);
        EXPECT_EQ (m.memory.spliceLength(), 256);
        EXPECT_EQ (w[0], in[0]); // s = 1: all capture
        for (int j = 1; j < 256; ++j)
        {
            // The weight s is a smoothstep of u, which falls from 1 at j = 0. For example, j = 128
            // gives u = 0.5 and s = 0.5, an even blend of captured in[128] and live in[428].
            const float u = (float) (256 - j) / 256.0f;
            const float s = (3.0f - 2.0f * u) * u * u;
            const float live = in[(std::size_t) (300 + j)];
            EXPECT_NEAR (w[(std::size_t) j], live + (in[(std::size_t) j] - live) * s, 1.0f / 32768.0f) << j;
        }
        for (std::size_t j = 256; j < 300; ++j)
            EXPECT_EQ (w[j], in[300 + j]);
    }
    {
        // A freeze inside a running splice drops the rest of it and captures afresh.
        BoundMemory m (SampleMemory::Format::linear16, kCleanCapacity);
        std::vector<bool> pattern (20, true);
        pattern.resize (25, false);
        pattern.resize (28, true);
        pattern.resize (40, false);
        std::vector<float> in;
        const auto w = recordPattern (m, pattern, in);
        EXPECT_EQ (m.memory.spliceLength(), 3);
        // Live frames i = 20..24 fill w[0..4], so the second capture (i = 25..27) starts at w[5].
        // Live i = 28, 29, 30 become w[5..7], which puts i = 31 at w[8], the first frame after the
        // splice.
        EXPECT_EQ (w[5], in[25]); // the second capture's first frame, whole
        EXPECT_EQ (w[8], in[31]); // live once the three-frame splice is over
    }
}

TEST (SampleMemoryTest, LimiterSettlesOnTheThresholdOverThePeakAndCapsPeaksAtForty)
{
    const struct
    {
        float level, gain, envelope;
    } cases[] = { { 2.0f, 0.475f, 2.0f }, { 100.0f, 0.95f / 40.0f, 40.0f }, { 0.5f, 1.0f, 0.5f } };
    for (const auto& c : cases)
    {
        TextureLimiter limiter;
        // With 0.95 as the third value, a steady level of 2 settles at gain 0.95/2 = 0.475. A
        // level of 100 is gauged as a peak of 40, giving 0.95/40, and 0.5 passes at gain 1.
        limiter.init (0.5f, 1.0f / 48000.0f, 0.95f);
        StereoFrame x {};
        for (int i = 0; i < 2000; ++i)
        {
            x = { c.level, -c.level };
            limiter.process (&x, 1);
        }
        EXPECT_NEAR (x.left / c.level, c.gain, 1.0e-4f) << c.level;
        EXPECT_NEAR (x.right / -c.level, c.gain, 1.0e-4f);
        EXPECT_NEAR (limiter.gainEnvelope(), c.envelope, 1.0e-3f);
    }
}

TEST (SampleMemoryTest, LimiterReleasesByItsCoefficientAndSurvivesBrokenFrames)
{
    TextureLimiter limiter;
    limiter.init (0.5f, 1.0f / 192000.0f, 0.9f);
    StereoFrame loud[64];
    for (auto& f : loud)
        f = { 3.0f, 3.0f };
    limiter.process (loud, 64);
    const float before = limiter.peakEnvelope();
    StereoFrame silence {};
    limiter.process (&silence, 1);
    // One silent frame lets the peak envelope fall by exactly the coefficient given to init:
    // before × (1 - 1/192000).
    EXPECT_NEAR (limiter.peakEnvelope(), before * (1.0f - 1.0f / 192000.0f), 1.0e-6f);

    StereoFrame broken[] = { { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN() },
                             { std::numeric_limits<float>::infinity(), 0.0f } };
    // NaN and infinity must not poison the envelopes. A later frame at 1.0 is still turned down
    // below 0.9, but it is not silenced.
    limiter.process (broken, 2);
    EXPECT_TRUE (std::isfinite (limiter.peakEnvelope()) && std::isfinite (limiter.gainEnvelope()));
    StereoFrame after { 1.0f, 1.0f };
    limiter.process (&after, 1);
    EXPECT_GT (after.left, 0.0f);
    EXPECT_LT (after.left, 0.9f);
}
} // namespace
} // namespace sampleMemoryTest
} // namespace velmora
