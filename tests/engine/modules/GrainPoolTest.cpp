#include "engine/modules/GrainPool.h"

#include "engine/dsp/Random.h"
#include "support/AllocationCounter.h"
#include "support/TextureArena.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace velmora
{
namespace
{
constexpr float kShortestGrainSize = 1.0f / 3.0f;

/** A 16-bit memory over its own arena, and a pool at the "Clean" rate. */
struct GrainPoolFixture : ::testing::Test
{
    test::TextureArena arena;
    SampleMemory memory;
    GrainPool pool;
    // position, size, texture, pitch; no spread unless a test sets one
    TextureParam params[kGrainParamCount] { { 0.5f, 0.0f }, { 0.97f, 0.0f }, { 0.5f, 0.0f }, { 0.0f, 0.0f } };

    void SetUp() override
    {
        Random::setStateForTesting (12345u);
        memory.bind (arena.parts, SampleMemory::Format::linear16, 192000);
        memory.reset();
        pool.prepare (48000.0f);
    }

    /** One recorded frame of constant input, then the pool's frame. */
    StereoFrame step (bool trigger, float phase = 0.0f, float centre = 1.0f, bool freeze = false,
                      StereoFrame input = { 0.25f, -0.25f })
    {
        memory.record (input, freeze);
        StereoFrame out;
        pool.process (memory, GrainTrigger { trigger, phase, centre }, params, out);
        return out;
    }
};

TEST (GrainLength, RunsFromLongReversedThroughShortestToLongForward)
{
    struct Case
    {
        float size, maxLength, expected;
    };
    const Case cases[] = {
        { 0.0f, 192000.0f, 192000.0f },                                  // long reversed
        { kShortestGrainSize, 192000.0f, 375.0f },                                   // shortest, 7.8 ms
        { kShortestGrainSize, 96000.0f, 187.5f },                                    // the same at half rate
        { 0.97f, 192000.0f, 192000.0f * std::exp2 (-9.0f * 0.046125f) }, // about 3 s forward
        { 0.5f, 192000.0f, 192000.0f * std::exp2 (-9.0f * 0.76875f) },
        { 1.0f, 192000.0f, 192000.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (grainLength (c.size, c.maxLength), c.expected, c.expected * 0.003f) << "size " << c.size;
    EXPECT_NEAR (grainLength (0.97f, 192000.0f) / 192000.0f, 0.75f, 0.01f);
}

TEST (GrainWindow, FrameCountsFollowTheTexture)
{
    struct Case
    {
        float texture, attack, hold, release, shapeMix;
    };
    // A grain of 9600 frames at 48000: minAttack 24, minRelease 480.
    const Case cases[] = {
        { 0.0f, 96.0f, 9600.0f, 480.0f, 0.0f },     // held: 4 x minAttack, hold L, minRelease
        { kShortestGrainSize, 24.0f, 2.0f, 9600.0f, 0.0f },     // percussive
        { 0.5f, 600.0f, 2.0f, 9000.0f, 0.125f },    // a = 4 (0.25)^3
        { 2.0f / 3.0f, 4800.0f, 2.0f, 4800.0f, 1.0f }, // smooth, symmetric
        { 1.0f, 9600.0f, 2.0f, 480.0f, 0.0f },      // swelling
    };
    for (const auto& c : cases)
    {
        GrainWindow w;
        w.minAttack = 24.0f;
        w.minRelease = 480.0f;
        w.setup (9600.0f, c.texture, 0.0f);
        EXPECT_NEAR (w.attackFrames(), c.attack, c.attack * 1e-4f) << c.texture;
        EXPECT_NEAR (w.holdFrames(), c.hold, c.hold * 1e-4f) << c.texture;
        EXPECT_NEAR (w.releaseFrames(), c.release, c.release * 1e-4f) << c.texture;
        EXPECT_NEAR (w.shapeMix, c.shapeMix, 1e-5f) << c.texture;

        // Run it out: it opens from 0, never leaves [0, 1], and closes after its three stages.
        int frames = 0;
        float first = -1.0f, last = 0.0f, highest = 0.0f;
        while (w.stage != GrainWindow::kSilent && frames < 40000)
        {
            const float v = w.next();
            if (first < 0.0f)
                first = v;
            EXPECT_GE (v, 0.0f);
            EXPECT_LE (v, 1.0f + 1e-6f);
            highest = std::max (highest, v);
            last = v;
            ++frames;
        }
        EXPECT_NEAR (frames, c.attack + c.hold + c.release, 3.0f) << c.texture;
        EXPECT_EQ (first, 0.0f);
        EXPECT_LT (last, 0.01f);
        EXPECT_GT (highest, 0.99f);
        EXPECT_EQ (w.next(), 0.0f);
    }
}

TEST (GrainWindow, ATriggerInsideTheFrameStartsPartWayIn)
{
    GrainWindow w;
    w.minAttack = 24.0f;
    w.minRelease = 480.0f;
    w.setup (9600.0f, 0.0f, 0.5f); // attack 96 frames
    EXPECT_EQ (w.stage, GrainWindow::kAttack);
    EXPECT_FLOAT_EQ (w.phase, 0.5f / 96.0f);
}

TEST (GrainPoolPan, MatrixSendsBothChannelsToTheSideItPansTo)
{
    struct Case
    {
        float pan, ll, rl, lr, rr;
    };
    const float g = 0.5f;
    const Case cases[] = {
        { 0.0f, g, g, 0.0f, 0.0f },                // both into the left output
        { 0.25f, g, 0.75f * g, 0.0f, 0.75f * g },  // q = 0.5
        { 0.5f, g, 0.0f, 0.0f, g },                // straight through
        { 0.75f, 0.75f * g, 0.0f, 0.75f * g, g },
        { 1.0f, 0.0f, 0.0f, g, g },                // both into the right output
    };
    for (const auto& c : cases)
    {
        TextureGrain grain;
        GrainPool::setPan (grain, c.pan, g);
        EXPECT_FLOAT_EQ (grain.leftToLeft, c.ll) << c.pan;
        EXPECT_FLOAT_EQ (grain.rightToLeft, c.rl) << c.pan;
        EXPECT_FLOAT_EQ (grain.leftToRight, c.lr) << c.pan;
        EXPECT_FLOAT_EQ (grain.rightToRight, c.rr) << c.pan;
    }
}

TEST_F (GrainPoolFixture, RegularGrainsWithoutSpreadSitInTheMiddleAtFallingGain)
{
    for (int n = 0; n < 6; ++n)
    {
        // Spaced wider than the dense reuse, so no grain is faded out early.
        const int index = pool.indexOfNextGrain (0);
        for (int i = 0; i < 1300; ++i)
            step (i == 0);
        const TextureGrain& g = pool.grain (index);
        const float gain = 1.0f / std::sqrt ((float) n + 1.0f);
        EXPECT_FLOAT_EQ (g.leftToLeft, gain) << n;
        EXPECT_FLOAT_EQ (g.rightToRight, gain) << n;
        EXPECT_EQ (g.rightToLeft, 0.0f);
        EXPECT_EQ (g.leftToRight, 0.0f);
    }
    EXPECT_EQ (pool.countActive(), 6);
}

TEST_F (GrainPoolFixture, RandomGrainsSpreadWiderTheMoreGrainsSound)
{
    // centre 0: width = min(1, 0.5 (active + 1) u2), so early grains stay nearer the middle.
    float widest = 0.0f;
    for (int n = 0; n < 32; ++n)
    {
        step (true, 0.0f, 0.0f);
        const TextureGrain& g = pool.grain (n);
        const float gain = 1.0f / std::sqrt ((float) n + 1.0f);
        // One side always carries the full gain and the other side's cross term is 0.
        EXPECT_FLOAT_EQ (std::max (g.leftToLeft, g.rightToRight), gain);
        EXPECT_TRUE (g.rightToLeft == 0.0f || g.leftToRight == 0.0f);
        if (n == 0)
        {
            EXPECT_GE (std::min (g.leftToLeft, g.rightToRight), 0.75f * gain) << "one grain pans within 0.25..0.75";
        }
        widest = std::max (widest, gain - std::min (g.leftToLeft, g.rightToRight));
    }
    EXPECT_GT (widest, 0.0f);
}

TEST_F (GrainPoolFixture, StartAgeIsClampedSoTheGrainStaysInsideTheMemory)
{
    struct Case
    {
        const char* what;
        float position, size, pitch, phase;
        bool frozen;
        float expectedFrames; // start age in frames; < 0: the grain's own length L
        float expectedLength; // length limit, 0 for none
    };
    const float cap = 192000.0f;
    const float longL = grainLength (0.97f, 192000.0f);
    const Case cases[] = {
        { "ratio 1 recording keeps its distance, oldest", 1.0f, 0.97f, 0.0f, 0.0f, false, cap - 257.0f, 0.0f },
        { "ratio 1 recording keeps its distance, newest", 0.0f, 0.97f, 0.0f, 0.0f, false, 257.0f, 0.0f },
        { "ratio 2 recording starts at least L back", 0.0f, 0.97f, 12.0f, 0.0f, false, -1.0f, 0.0f },
        { "ratio 1 frozen starts at least L back", 0.0f, 0.97f, 0.0f, 0.0f, true, -1.0f, 0.0f },
        { "ratio 2 recording, half a frame late", 0.9f, 0.97f, 12.0f, 0.5f, false, 0.9f * (cap - 514.0f) + 257.0f - 0.5f, 0.0f },
        // reversed, recording: v = -2, so L <= cap / 2 and start <= cap - 2 L = 0
        { "reversed recording, long", 1.0f, 0.0f, 0.0f, 0.0f, false, 0.0f, cap / 2.0f },
        // reversed, frozen: v = -1, start <= cap - L
        { "reversed frozen", 1.0f, 0.1f, 0.0f, 0.0f, true, cap - grainLength (0.1f, 192000.0f), 0.0f },
    };
    for (const auto& c : cases)
    {
        SetUp();
        params[kGrainPosition].value = c.position;
        params[kGrainSize].value = c.size;
        params[kGrainPitch].value = c.pitch;
        params[kGrainTexture].value = 0.0f; // held window: its hold shows the length
        memory.record ({}, c.frozen);
        pool.startGrain (memory, GrainTrigger { true, c.phase, 1.0f }, params);
        const TextureGrain& g = pool.grain (0);
        const float length = c.expectedLength > 0.0f ? c.expectedLength : grainLength (c.size, 192000.0f);
        const float start = c.expectedFrames >= 0.0f ? c.expectedFrames : longL;
        EXPECT_NEAR ((double) g.offset / 1024.0, start, 0.05) << c.what;
        EXPECT_NEAR (g.window.holdFrames(), length, length * 1e-5f) << c.what;
        const double speed = (c.size < kShortestGrainSize ? -1024.0 : 1024.0) * std::exp2 (c.pitch / 12.0);
        EXPECT_NEAR (g.speed, speed, 1.0) << c.what;
    }
}

TEST_F (GrainPoolFixture, DenseTriggersFadeTheNextGrainsOutByTheirLimits)
{
    // A trigger every frame: T = 1 <= short, so after the rotation the next four grains get the
    // limits (2, short, short, long).
    for (int i = 0; i < 32; ++i)
        step (true);
    EXPECT_EQ (pool.countActive(), 32);
    EXPECT_EQ (pool.indexOfNextGrain (0), 0);
    EXPECT_FLOAT_EQ (pool.nextGrain (0).fadeStep, 1.0f / 2.0f);
    EXPECT_FLOAT_EQ (pool.nextGrain (1).fadeStep, 1.0f / 240.0f);
    EXPECT_FLOAT_EQ (pool.nextGrain (2).fadeStep, 1.0f / 240.0f);
    EXPECT_FLOAT_EQ (pool.nextGrain (3).fadeStep, 1.0f / 4800.0f);
    EXPECT_LE (pool.nextGrain (0).framesLeft, 2);
    EXPECT_EQ (pool.nextGrain (4).fadeStep, 0.0f);

    // The 33rd trigger restarts grain 0, which had begun to fade.
    EXPECT_LT (pool.grain (0).fadeGain, 1.0f);
    step (true);
    EXPECT_EQ (pool.grain (0).fadeGain, 1.0f);
    EXPECT_EQ (pool.grain (0).fadeStep, 0.0f);
    EXPECT_EQ (pool.indexOfNextGrain (31), 0);
}

TEST_F (GrainPoolFixture, SparseTriggersFadeTheGrainsNearestTheirEnd)
{
    for (int i = 0; i < 32; ++i)
        step (true);
    for (int i = 0; i < 5; ++i)
        step (false);
    pool.setFramesSinceTriggerForTesting (10000);
    step (true); // T >= medium: the four grains with the fewest frames left come first
    for (int k = 0; k < 3; ++k)
        EXPECT_LE (pool.nextGrain (k).framesLeft, pool.nextGrain (k + 1).framesLeft);
    // Grains 1 and 2 already fade within 240 frames, grain 3 within 4800; the oldest unfaded
    // grain (4) gets max(T, long) = 10000.
    EXPECT_EQ (pool.indexOfNextGrain (3), 4);
    EXPECT_FLOAT_EQ (pool.nextGrain (3).fadeStep, 1.0f / 10000.0f);
    EXPECT_EQ (pool.nextGrain (3).framesLeft, 10000 - 1); // and one frame played
    EXPECT_EQ (pool.framesSinceTrigger(), 1);
}

TEST_F (GrainPoolFixture, CountersAtTheirLimitKeepFadeLimitsPositive)
{
    for (int i = 0; i < 32; ++i)
        step (true);
    for (const std::int32_t since : { GrainPool::kFrameCountLimit - 3, std::numeric_limits<std::int32_t>::max(), -5 })
    {
        pool.setFramesSinceTriggerForTesting (since);
        for (int i = 0; i < 10; ++i)
            step (false);
        EXPECT_LE (pool.framesSinceTrigger(), GrainPool::kFrameCountLimit);
        step (true);
        for (int i = 0; i < 600; ++i)
        {
            step (false);
            for (int k = 0; k < GrainPool::kGrainCount; ++k)
            {
                ASSERT_GE (pool.grain (k).fadeStep, 0.0f) << since;
                ASSERT_LE (pool.grain (k).fadeGain, 1.0f) << since;
            }
        }
    }
}

TEST_F (GrainPoolFixture, AGrainThatLeavesTheMemoryStopsAtOnce)
{
    // Forward at twice the speed, started L = 375 frames back while recording; frozen from the
    // next frame on, it closes in on the newest frame two frames per frame and passes it after
    // about 187 frames, long before its window would end.
    params[kGrainPosition].value = 0.0f;
    params[kGrainSize].value = kShortestGrainSize;
    params[kGrainPitch].value = 12.0f;
    params[kGrainTexture].value = 0.0f;
    step (true);
    ASSERT_NEAR (pool.grain (0).offset / 1024.0, 375.0 - 1.0, 0.5); // one frame played
    int frames = 0;
    while (pool.grain (0).sounds() && frames < 1000)
    {
        step (false, 0.0f, 1.0f, true);
        ++frames;
    }
    EXPECT_NEAR (frames, 188, 2);
    EXPECT_EQ (pool.grain (0).offset, 0u);
    EXPECT_EQ (pool.grain (0).framesLeft, 0);
    const StereoFrame after = step (false, 0.0f, 1.0f, true);
    EXPECT_EQ (after.left, 0.0f);
    EXPECT_EQ (after.right, 0.0f);
}

TEST_F (GrainPoolFixture, AGrainReplaysTheRecordedSignal)
{
    // Ratio 1 while recording: the grain keeps its distance to the write head and plays the
    // constant input back through a held window, panned straight.
    params[kGrainPosition].value = 0.0f;
    params[kGrainTexture].value = 0.0f;
    for (int i = 0; i < 400; ++i)
        step (false);
    StereoFrame out;
    for (int i = 0; i < 2000; ++i)
        out = step (i == 0);
    // 257 frames back: just outside the seam fade of the newest 256 frames.
    EXPECT_NEAR (out.left, 0.25f, 1e-3f);
    EXPECT_NEAR (out.right, -0.25f, 1e-3f);
}

TEST_F (GrainPoolFixture, BrokenSettingsStartNoWildGrain)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const float bad : { nan, inf, -inf, 1.0e30f, -1.0e30f })
    {
        for (int which = 0; which < kGrainParamCount; ++which)
        {
            SetUp();
            params[which] = { bad, bad };
            for (int i = 0; i < 64; ++i)
            {
                const StereoFrame out = step (i % 4 == 0, bad, bad, false, { 0.5f, 0.5f });
                ASSERT_TRUE (std::isfinite (out.left) && std::isfinite (out.right)) << which << " " << bad;
                ASSERT_LE (std::abs (out.left) + std::abs (out.right), 16.0f);
            }
            for (int k = 0; k < GrainPool::kGrainCount; ++k)
                ASSERT_TRUE (! pool.grain (k).sounds() || pool.grain (k).offset < 192000u * 1024u);
        }
    }
}

TEST_F (GrainPoolFixture, FramesAllocateNothing)
{
    params[kGrainPosition].amount = 1.0f;
    test::AllocationCounter counter;
    for (int i = 0; i < 4000; ++i)
        step (i % 7 == 0, 0.3f, 0.0f, (i / 500) % 2 == 1);
    EXPECT_EQ (counter.count(), 0);
}

TEST (TextureParam, SpreadMovesTowardARandomValueAndAlwaysDrawsTwice)
{
    Random::setStateForTesting (99u);
    const TextureParam fixed { 0.3f, 0.0f };
    EXPECT_EQ (fixed.sample(), 0.3f);
    EXPECT_EQ (Random::stateForTesting(), lcgNext (lcgNext (99u)));
    EXPECT_FLOAT_EQ ((TextureParam { 12.0f, 0.0f }.sampleRatio()), 2.0f);

    Random::setStateForTesting (99u);
    const float u = Random::nextFloat();
    Random::setStateForTesting (99u);
    EXPECT_FLOAT_EQ ((TextureParam { 0.3f, 0.5f }.sample()), 0.3f + (u - 0.3f) * 0.5f);
    EXPECT_EQ (Random::stateForTesting(), lcgNext (lcgNext (99u)));

    Random::setStateForTesting (5u);
    for (int i = 0; i < 200; ++i)
    {
        const float r = TextureParam { 0.0f, 1.0f }.sampleRatio();
        EXPECT_GE (r, 0.25f * 0.999f);
        EXPECT_LE (r, 4.0f * 1.001f);
        const float s = TextureParam { 0.9f, 1.0f }.sample();
        EXPECT_GE (s, 0.0f);
        EXPECT_LE (s, 1.0f);
    }
}
} // namespace
} // namespace velmora
