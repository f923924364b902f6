/*
 * Tests TextureProcessor's Impl and its host-facing process(), mostly through
 * textureTest::StubbedEffect, whose stub playback records the inputs, gates and trigger frames it
 * receives and either emits a set level or passes its input through. They check the wet-gain and
 * fade ramps, limiter A's settling, silence before prepare, the 64-frame latency, the host-rate
 * input weights, the output ring's fill, hit gates and clock ticks, gate lengths, clearing on mode
 * switches, free triggers after a switch, and how mode indices fold. runBlock drives
 * Impl::processBlock one internal block at a time, skipping the host-rate conversion.
 */
#include "engine/modules/TextureProcessor.h"

#include "TextureTestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

namespace velmora
{
namespace textureProcessorTest
{
namespace
{
using textureTest::ChunkedRun;
using textureTest::StubPlayback;
using Impl = TextureProcessor::Impl;
// Internal block length; runBlock's arrays and the ramp checks are sized by it.
constexpr int kBlock = Impl::kBlockFrames;

// Defaults to mode 0, whose playback the tests expect to be clean.
TextureParams freeParams (int mode = 0)
{
    TextureParams p;
    p.mode = mode;
    p.position = 0.2f;
    p.size = 0.6f;
    p.pitch = 0.0f;
    p.density = 0.1f;
    p.texture = 0.6f;
    p.spread = 0.3f;
    return p;
}

// Zeroed parameters, silent input and no freeze, with the free-mode trigger source and no trigger
// array.
void runBlock (Impl& impl, std::array<StereoFrame, kBlock>& out)
{
    const TextureParam params[kGrainParamCount] {};
    const std::array<StereoFrame, kBlock> in {};
    const std::array<std::uint8_t, kBlock> freeze {};
    impl.processBlock (GrainTriggerSource::kFreeMode, nullptr, freeze.data(), 0.5f, params, in.data(), out.data());
}

// On the first block two ramps multiply, so frame k expects 0.15 · r², with r = (k + 1) / kBlock;
// the last frame reaches 0.15. The second block is flat at 0.15. After setMode (2) only one ramp
// repeats, so the output rises linearly from 0.15 / kBlock back to 0.15.
TEST (TextureProcessorTest, TheFirstBlockRampsTheWetGainAndTheFadeAndASwitchFadesOnlyAgain)
{
    juce::ScopedNoDenormals noDenormals;
    textureTest::StubbedEffect e (48000.0);
    auto& fx = e.fx;
    auto& impl = fx.implForTesting();
    std::array<StereoFrame, kBlock> out {};

    runBlock (impl, out);
    for (int k = 0; k < kBlock; ++k)
    {
        const float ramp = (float) (k + 1) / kBlock;
        EXPECT_NEAR (out[(std::size_t) k].left, 0.1f * 1.5f * ramp * ramp, 1.0e-6f) << k;
        // The right channel carries the negative of the left at every frame.
        EXPECT_NEAR (out[(std::size_t) k].right, -0.1f * 1.5f * ramp * ramp, 1.0e-6f) << k;
    }
    runBlock (impl, out);
    EXPECT_FLOAT_EQ (out[0].left, 0.15f);

    impl.setMode (2);
    EXPECT_EQ (impl.playbackMode, Impl::kTapePlayback);
    runBlock (impl, out);
    for (int k = 0; k < kBlock; ++k)
        EXPECT_NEAR (out[(std::size_t) k].left, 0.15f * (float) (k + 1) / kBlock, 1.0e-6f) << k;
}

TEST (TextureProcessorTest, LimiterASettlesAtSixTenthsOfASteadyFullScalePlayback)
{
    juce::ScopedNoDenormals noDenormals;
    textureTest::StubbedEffect e (48000.0);
    e.stub.level = 1.0f;
    auto& fx = e.fx;
    auto& impl = fx.implForTesting();
    std::array<StereoFrame, kBlock> out {};
    for (int b = 0; b < 100; ++b)
        runBlock (impl, out);
    EXPECT_NEAR (impl.limiterA.gainEnvelope(), 1.5f, 1.0e-4f);
    EXPECT_NEAR (0.9f / impl.limiterA.gainEnvelope(), 0.6f, 1.0e-4f);
    // Limiter B caught the overshoot of A's slower gain follower at the start and still holds.
    EXPECT_LE (out[31].left, 0.9f);
    EXPECT_GT (out[31].left, 0.7f);
}

// Before prepare, a 64-frame call must overwrite the buffers, which were preset to 7, with zeros.
// Zero and negative counts must just return.
TEST (TextureProcessorTest, BeforePrepareEveryCountGivesSilence)
{
    TextureProcessor fx;
    std::vector<float> in (64, 0.5f), l (64, 7.0f), r (64, 7.0f);
    fx.process (in.data(), in.data(), l.data(), r.data(), 64, freeParams());
    EXPECT_EQ (test::peak (l.data(), 64) + test::peak (r.data(), 64), 0.0);
    fx.process (in.data(), in.data(), l.data(), r.data(), 0, freeParams());
    fx.process (in.data(), in.data(), l.data(), r.data(), -5, freeParams());
}

// With the stub passing its input through, an impulse at frame 1000 must reappear at exactly 1064
// with each channel's own value and sign, and every other frame must be within 1e-6 of zero.
TEST (TextureProcessorTest, AnImpulseComesBackSixtyFourFramesLateAtUnitGain)
{
    juce::ScopedNoDenormals noDenormals;
    textureTest::StubbedEffect e (48000.0);
    e.stub.output = StubPlayback::Output::passThrough;
    auto& fx = e.fx;
    const int n = 4096;
    test::Signal inL ((std::size_t) n, 0.0f), inR ((std::size_t) n, 0.0f), outL, outR;
    inL[1000] = 0.5f;
    inR[1000] = -0.25f;
    ChunkedRun run;
    run.params = freeParams();
    run (fx, inL, inR, outL, outR);
    for (int j = 0; j < n; ++j)
    {
        EXPECT_NEAR (outL[(std::size_t) j], j == 1064 ? 0.5f : 0.0f, 1.0e-6f) << j;
        EXPECT_NEAR (outR[(std::size_t) j], j == 1064 ? -0.25f : 0.0f, 1.0e-6f) << j;
    }
}

// A ramp of j / 16384 lets each input value the stub records be turned back into a host frame
// index by multiplying by 16384.
TEST (TextureProcessorTest, InputFramesFollowTheHostRateWithTheirWeights)
{
    juce::ScopedNoDenormals noDenormals;
    const int n = 8820;
    test::Signal ramp ((std::size_t) n), outL, outR;
    for (int j = 0; j < n; ++j)
        ramp[(std::size_t) j] = (float) j / 16384.0f;
    ChunkedRun run;
    run.params = freeParams();

    // 96 kHz: one internal frame every second host frame, equal to it.
    {
        textureTest::StubbedEffect e (96000.0);
        auto& fx = e.fx;
        auto& stub = e.stub;
        run (fx, ramp, ramp, outL, outR);
        // At 96 kHz the 8820 host frames make 4410 internal frames, cut to whole blocks; internal
        // frame k must equal host frame 2k + 1, the second of each pair.
        ASSERT_EQ ((int) stub.inputs.size(), n / 2 / kBlock * kBlock);
        for (std::size_t k = 0; k < stub.inputs.size(); ++k)
            ASSERT_EQ (stub.inputs[k].left, ramp[2 * k + 1]) << k;
    }
    // 44.1 kHz: 48000 / 44100 internal frames per host frame, each a little behind its host frame
    // and never more than the overshoot of a pair's first frame beyond the previous one.
    {
        textureTest::StubbedEffect e (44100.0);
        auto& fx = e.fx;
        auto& stub = e.stub;
        run (fx, ramp, ramp, outL, outR);
        // 8820 · 48000 / 44100 = 9600 internal frames, cut to whole blocks.
        const long expected = (long) ((double) n * 48000.0 / 44100.0);
        EXPECT_EQ ((long) stub.inputs.size(), expected / kBlock * kBlock);
        // Internal frame m lies at host frame m / step - 1; the linear weights put it up to
        // step - 1 frames behind that (a pair's first frame at w = -0.088).
        const double step = 48000.0 / 44100.0;
        double longestLag = 0.0;
        for (std::size_t k = 1; k < stub.inputs.size(); ++k)
        {
            // The expected position (k + 1) / step - 1 minus the recovered host index; with step ≈
            // 1.0884 the allowed lag runs up to about 0.088 frames.
            const double lag = ((double) (k + 1) / step - 1.0) - stub.inputs[k].left * 16384.0;
            ASSERT_GE (lag, -0.005) << k;
            ASSERT_LE (lag, step - 1.0 + 0.005) << k;
            longestLag = std::max (longestLag, lag);
        }
        EXPECT_NEAR (longestLag, step - 1.0, 0.005);
    }
}

// For ten seconds at each rate, once the first 1024 frames have passed, the ring must keep at
// least 4 frames and stay below kRingHighWater. The last output sample must still sit within 1e-3
// of 0.1.
TEST (TextureProcessorTest, TheOutputRingNeitherOverflowsNorRunsDryOverTenSeconds)
{
    juce::ScopedNoDenormals noDenormals;
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        textureTest::StubbedEffect e (rate);
        auto& fx = e.fx;
        auto& impl = fx.implForTesting();
        std::vector<float> in (64, 0.1f), l (64), r (64);
        int lowest = 1 << 30, highest = 0;
        for (long done = 0; done < (long) (10 * rate); done += 64)
        {
            fx.process (in.data(), in.data(), l.data(), r.data(), 64, freeParams());
            if (done > 1024)
            {
                lowest = std::min (lowest, impl.ringFill);
                highest = std::max (highest, impl.ringFill);
            }
        }
        EXPECT_GE (lowest, 4) << rate;
        EXPECT_LT (highest, Impl::kRingHighWater) << rate;
        EXPECT_NEAR (l[63], 0.1f, 1.0e-3f) << rate;
    }
}

// With onsets {20, 10}, the gate must be low before frame 10, rising at 10 and high after it, with
// one flag per frame. Only frame 10 triggers: the onset at 20 lands while the gate is open.
TEST (TextureProcessorTest, HitsOpenTheGateAtTheOnsetAndClockTriggersOnEachTickWhileRunning)
{
    juce::ScopedNoDenormals noDenormals;
    {
        textureTest::StubbedEffect e (48000.0);
        auto& fx = e.fx;
        auto& stub = e.stub;
        TextureParams p = freeParams();
        p.seedMode = 1;
        p.density = 0.5f;
        p.onsetCount = 2;
        p.onsets = { 20, 10 }; // unsorted on purpose; the second falls inside the first's gate
        std::vector<float> in (64, 0.0f), l (64), r (64);
        fx.process (in.data(), in.data(), l.data(), r.data(), 64, p);
        ASSERT_EQ (stub.gates.size(), 64u);
        for (int k = 0; k < 64; ++k)
            EXPECT_EQ (stub.gates[(std::size_t) k], k < 10 ? gateFlags::kLow : (k == 10 ? gateFlags::kRising : gateFlags::kHigh)) << k;
        EXPECT_EQ (stub.triggerFrames, std::vector<long> { 10 });
    }
    // 120 bpm: the transport starts mid-beat, runs 2.2 s, then stops for as long. "1/8" is
    // shorter than the longest gate, which must still fall between its ticks; its short first
    // division ends inside the first gate.
    const struct
    {
        float beats;
        std::vector<long> frames;
    } clocks[] = { { 1.0f, { 0, 16800, 40800, 64800, 88800 } },
                   { 0.5f, { 0, 16800, 28800, 40800, 52800, 64800, 76800, 88800, 100800 } } };
    for (const auto& c : clocks)
    {
        textureTest::StubbedEffect e (48000.0);
        auto& fx = e.fx;
        auto& stub = e.stub;
        ChunkedRun run;
        run.params = freeParams();
        run.params.seedMode = 2;
        run.params.density = 1.0f;
        run.params.clockBeats = c.beats;
        run.params.running = true;
        run.params.beatPosition = 0.3;
        run.params.beatsPerSample = 2.0 / 48000.0;
        const int n = 105600;
        test::Signal in ((std::size_t) n, 0.0f), l, r;
        run (fx, in, in, l, r);
        EXPECT_EQ (stub.triggerFrames, c.frames) << c.beats;
        stub.triggerFrames.clear();
        // The same processor runs the same length again with the transport stopped and must
        // trigger nothing.
        run.params.running = false;
        run (fx, in, in, l, r);
        EXPECT_TRUE (stub.triggerFrames.empty());
    }
}

// The expected lengths fit 576 + 23040 · |density - 0.5| frames: 0.25 gives 576 + 5760 = 6336, and
// both 0 and 1 give 12096.
TEST (TextureProcessorTest, GateLengthsFollowTheDistanceOfDensityFromTheMiddle)
{
    juce::ScopedNoDenormals noDenormals;
    const struct
    {
        float density;
        long frames;
    } cases[] = { { 0.5f, 576 }, { 0.25f, 6336 }, { 0.0f, 12096 }, { 1.0f, 12096 } };
    for (const auto& c : cases)
    {
        textureTest::StubbedEffect e (48000.0);
        auto& fx = e.fx;
        auto& stub = e.stub;
        ChunkedRun run;
        run.params = freeParams();
        run.params.seedMode = 1;
        run.params.density = c.density;
        run.onsets = { 3 };
        test::Signal in (14000, 0.0f), l, r;
        run (fx, in, in, l, r);
        // Counts frames whose low flag bit is set, taken here as the gate being high.
        const long high = std::count_if (stub.gates.begin(), stub.gates.end(), [] (auto f) { return (f & 1) != 0; });
        EXPECT_EQ (high, c.frames) << c.density;
        // The gate must fall exactly when the high stretch that began at onset 3 ends.
        EXPECT_EQ (stub.gates[3 + (std::size_t) c.frames], gateFlags::kFalling);
    }
}

TEST (TextureProcessorTest, AModeSwitchStartsFromAClearedMemoryAndTheSameModeClearsNothing)
{
    juce::ScopedNoDenormals noDenormals;
    const double rate = 48000.0;
    const int n = 24000;
    const auto noise = test::noise (n, 0.5, 3);
    const test::Signal silence ((std::size_t) n, 0.0f);
    test::Signal l, r;
    // Each starting mode begins from the same seed, so both passes draw the same grains.
    for (int first : { 0, 2 })
    {
        Random::setStateForTesting (777u);
        TextureProcessor fx;
        fx.prepare (rate);
        ChunkedRun run;
        run.params = freeParams (first);
        run.params.density = 0.0f;
        run.params.position = 0.0f;
        run.params.spread = 0.0f;
        run (fx, noise, noise, l, r);
        ASSERT_GT (test::rms (l), 0.01) << first;

        // The same mode again, frozen: the grains keep reading what was recorded.
        run.params.freeze = true;
        run (fx, silence, silence, l, r);
        // Only the second half is measured, so the frozen grains must still be sounding well after
        // the input went silent.
        EXPECT_GT (test::rms (l.data() + n / 2, n / 2), 0.005) << first;

        // The other mode, still frozen: nothing of it is left.
        run.params.mode = 2 - first;
        run (fx, silence, silence, l, r);
        // Switching to the other mode while frozen must leave no output at all, so the new memory
        // starts cleared.
        EXPECT_EQ (test::peak (l) + test::peak (r), 0.0) << first;
        EXPECT_EQ (fx.implForTesting().playbackMode, first == 0 ? Impl::kTapePlayback : Impl::kCleanPlayback);
    }
}

TEST (TextureProcessorTest, FreeGrainsStartAgainOnTheFirstFrameAfterEveryModeSwitch)
{
    juce::ScopedNoDenormals noDenormals;
    textureTest::StubbedEffect e (48000.0);
    std::vector<float> in (32, 0.0f), l (32), r (32);
    auto p = freeParams();
    p.density = 0.45f; // less than a grain a second, so only the switches fire in this stretch
    // 32-frame blocks: switches come before blocks 2 and 5.
    const int modes[] = { 0, 0, 2, 2, 2, 0, 0 };
    for (int mode : modes)
    {
        p.mode = mode;
        e.fx.process (in.data(), in.data(), l.data(), r.data(), 32, p);
    }
    // Frames 0 and 32 * 2 and 32 * 5 open the blocks that follow prepare and the two switches.
    EXPECT_EQ (e.stub.triggerFrames, (std::vector<long> { 0, 64, 160 }));
}

// Out-of-range and negative mode indices must land on one of the two playbacks: 1 and -7 on clean;
// 3, 99 and 2 on tape.
TEST (TextureProcessorTest, ModeIndicesFoldAsTheChainFoldsThem)
{
    TextureProcessor fx;
    fx.prepare (48000.0);
    auto& impl = fx.implForTesting();
    const struct
    {
        int mode, playback;
    } cases[] = { { 1, Impl::kCleanPlayback }, { 3, Impl::kTapePlayback }, { -7, Impl::kCleanPlayback },
                  { 99, Impl::kTapePlayback }, { 2, Impl::kTapePlayback } };
    for (const auto& c : cases)
    {
        impl.setMode (c.mode);
        EXPECT_EQ (impl.playbackMode, c.playback) << c.mode;
    }
}
} // namespace
} // namespace textureProcessorTest
} // namespace velmora
