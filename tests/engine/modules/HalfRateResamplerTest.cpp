/*
 * Tests the two-times decimator and interpolator, and the merging of grain triggers. It checks
 * that the kernels sum to one and that the decimator's kernel is symmetric, that a constant
 * settles through both, and that sines fed in blocks keep the passband and lose the folding band
 * or the image. It also checks that an odd count writes nothing and how a pair of triggers becomes
 * one. Each test builds and resets its own objects, so no state passes between tests.
 */
#include "engine/modules/HalfRateResampler.h"

#include "support/DspTestKit.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace velmora
{
namespace
{
TEST (HalfRateResampler, KernelsHaveUnityGainAtDc)
{
    // Taps that sum to one pass a constant at unity gain, which the settling test below relies on.
    EXPECT_NEAR (std::accumulate (kDownsampler2xTaps.begin(), kDownsampler2xTaps.end(), 0.0), 1.0, 1e-5);
    EXPECT_NEAR (std::accumulate (kUpsampler2xTaps.begin(), kUpsampler2xTaps.end(), 0.0), 1.0, 1e-5);
    // Each tap k is compared with tap 47 - k, so all 48 taps are read; a symmetric kernel has
    // linear phase and delays every frequency alike.
    for (size_t k = 0; k < 24; ++k)
        EXPECT_EQ (kDownsampler2xTaps[k], kDownsampler2xTaps[47 - k]);
}

TEST (HalfRateResampler, ConstantOnePassesOnceTheHistoriesAreFull)
{
    Downsampler2x down;
    Upsampler2x up;
    down.reset();
    up.reset();
    // The decimator turns 96 inputs into 48 outputs, and the interpolator turns 48 inputs into 96
    // outputs.
    std::vector<float> ones (96, 1.0f), half (48), twice (96);
    down.process (ones.data(), half.data(), 96);
    up.process (ones.data(), twice.data(), 48);
    // From output 24 on, the decimator's history holds only ones; earlier outputs still mix in the
    // zeros left by reset.
    for (int i = 24; i < 48; ++i)
        EXPECT_NEAR (half[(size_t) i], 1.0f, 1e-5f) << i;
    // The interpolator needs its first 48 outputs, made from 24 inputs, to flush its zero history.
    for (int i = 48; i < 96; ++i)
        EXPECT_NEAR (twice[(size_t) i], 1.0f, 1e-5f) << i;
    // The first outputs still see the zero histories.
    EXPECT_LT (half[0], 0.5f);
}

TEST (HalfRateResampler, DownsamplerKeepsThePassbandAndStopsWhatWouldFoldDown)
{
    // 3 kHz passes; 18 kHz at 48 kHz would fold onto 6 kHz at 24 kHz.
    for (const auto& [hz, lowest, highest] : { std::tuple { 3000.0, 0.97, 1.03 }, std::tuple { 18000.0, 0.0, 0.01 } })
    {
        const auto in = test::sine (hz, 48000.0, 24000, 0.5);
        Downsampler2x down;
        down.reset();
        test::Signal out (12000);
        // in pieces of 32, as the playback calls it
        for (int i = 0; i < 24000; i += 32)
            down.process (in.data() + i, out.data() + i / 2, 32);
        // The first 100 outputs are dropped so the filter's start-up does not count.
        const test::Signal tail (out.begin() + 100, out.end());
        // A tone above the new Nyquist of 12 kHz folds around it: 18 kHz lands at 24000 - 18000 =
        // 6000 Hz, which is where its leftover is measured.
        const double folded = hz > 12000.0 ? 24000.0 - hz : hz;
        const double gain = test::amplitudeAt (tail, 24000.0, folded) / 0.5;
        EXPECT_GE (gain, lowest) << hz;
        EXPECT_LE (gain, highest) << hz;
    }
}

TEST (HalfRateResampler, UpsamplerKeepsTheToneAndLeavesLittleImage)
{
    const auto in = test::sine (2000.0, 24000.0, 12000, 0.5);
    Upsampler2x up;
    up.reset();
    test::Signal out (24000);
    for (int i = 0; i < 12000; i += 16)
        up.process (in.data() + i, out.data() + 2 * i, 16);
    const test::Signal tail (out.begin() + 100, out.end());
    EXPECT_NEAR (test::amplitudeAt (tail, 48000.0, 2000.0), 0.5, 0.015);
    // 22 kHz is the image of 2 kHz mirrored around the input rate of 24 kHz: 24000 - 2000.
    EXPECT_LT (test::amplitudeAt (tail, 48000.0, 22000.0), 0.5 * 0.01);
}

TEST (HalfRateResampler, OddCountsWriteNothing)
{
    Downsampler2x down;
    down.reset();
    float in[3] { 1.0f, 1.0f, 1.0f };
    float out[2] { 7.0f, 7.0f };
    // Three samples are not a whole number of pairs, so the outputs keep their marker value of 7.
    down.process (in, out, 3);
    EXPECT_EQ (out[0], 7.0f);
    EXPECT_EQ (out[1], 7.0f);
}

TEST (DecimateTriggers, PairsBecomeOneHalfRateTrigger)
{
    struct Case
    {
        GrainTrigger first, second, expected;
    };
    // Read from the expectations: a trigger in the first sample has its phase halved (0.5 becomes
    // 0.25). A trigger in the second gets half plus a half (0.5 becomes 0.75, 0 becomes 0.5). With
    // triggers in both, the first one's phase is kept.
    const Case cases[] = {
        { { false, 0.0f, 0.3f }, { false, 0.0f, 1.0f }, { false, 0.0f, 0.3f } },
        { { true, 0.5f, 1.0f }, { false, 0.0f, 0.0f }, { true, 0.25f, 1.0f } },
        { { false, 0.0f, 0.0f }, { true, 0.5f, 1.0f }, { true, 0.75f, 0.0f } }, // centre is the first's
        { { true, 0.2f, 0.5f }, { true, 0.9f, 0.0f }, { true, 0.1f, 0.5f } },  // one grain, first's phase
        { { false, 0.0f, 0.0f }, { true, 0.0f, 0.0f }, { true, 0.5f, 0.0f } },
    };
    for (const auto& c : cases)
    {
        const GrainTrigger in[2] { c.first, c.second };
        GrainTrigger out;
        decimateTriggers (in, &out, 2);
        EXPECT_EQ (out.trigger, c.expected.trigger);
        EXPECT_FLOAT_EQ (out.phase, c.expected.phase);
        EXPECT_FLOAT_EQ (out.centre, c.expected.centre);
    }
}
} // namespace
} // namespace velmora
