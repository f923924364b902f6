/*
 * Tests crossModulate, which processes a buffer in place for a chosen algorithm and carrier shape,
 * and which advances a phase that the caller owns and passes back in on the next call. The checks
 * cover an exact bypass at mix 0, a pure normalised soft clip for algorithm 2 when amount is 0,
 * finite and bounded changed output for every algorithm and shape, the same output whatever the
 * piece sizes, and recovery after non-finite input and frequency.
 */
#include "engine/modules/CrossModulation.h"

#include "engine/dsp/SoftClip.h"
#include "support/DspTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace velmora
{
namespace crossModulationTest
{
namespace
{
constexpr float kRate = 96000.0f;

// Builds switched-on settings with a carrier ratio of 1; callers override the ratio and shape
// where needed.
StringFmSettings settings (int algorithm, float amount, float drive, float mix, int shape = 0)
{
    StringFmSettings s;
    s.on = true;
    s.algorithm = algorithm;
    s.shape = shape;
    s.ratio = 1;
    s.amount = amount;
    s.drive = drive;
    s.mix = mix;
    return s;
}

TEST (CrossModulationTest, MixZeroLeavesTheSignalBitForBit)
{
    const auto input = test::noise (4096, 1.5);
    for (int algorithm = 0; algorithm < 6; ++algorithm)
    {
        auto io = input;
        // A negative zero is included so that the memcmp also checks that the sign of zero
        // survives.
        io[7] = -0.0f;
        auto expected = io;
        float phase = 0.3f;
        crossModulate (phase, io.data(), (int) io.size(), settings (algorithm, 0.8f, 0.5f, 0.0f), 220.0f, kRate);
        EXPECT_EQ (std::memcmp (io.data(), expected.data(), io.size() * sizeof (float)), 0) << algorithm;
    }
}

TEST (CrossModulationTest, RingWithNoAmountPassesTheSoftClippedSignal)
{
    const auto input = test::sine (330.0, kRate, 4096, 0.9);
    for (const float drive : {0.0f, 0.3f, 1.0f})
    {
        auto io = input;
        float phase = 0.0f;
        crossModulate (phase, io.data(), (int) io.size(), settings (2, 0.0f, drive, 1.0f), 330.0f, kRate);
        // With a drive of 0.3, h is 2.8, and each sample becomes softClip(2.8 x) / softClip(2.8),
        // so a full-scale input still maps to ±1.
        const float h = 1.0f + 6.0f * drive;
        for (size_t i = 0; i < io.size(); ++i)
            ASSERT_NEAR (io[i], softClip (input[i] * h) / softClip (h), 1e-6) << i;
    }
}

TEST (CrossModulationTest, EveryAlgorithmAndCarrierStaysFiniteAndChangesTheSignal)
{
    const auto input = test::sine (220.0, kRate, 1 << 15, 0.8);
    for (int algorithm = 0; algorithm < 6; ++algorithm)
        for (int shape = 0; shape < 4; ++shape)
        {
            SCOPED_TRACE (testing::Message() << "algorithm " << algorithm << " shape " << shape);
            auto io = input;
            float phase = 0.0f;
            auto s = settings (algorithm, 0.7f, 0.5f, 1.0f, shape);
            // Ratio 2 puts the carrier an octave above the note.
            s.ratio = 2;
            crossModulate (phase, io.data(), (int) io.size(), s, 220.0f, kRate);
            EXPECT_TRUE (test::allFinite (io));
            // The peak must stay at or below 3, and the RMS difference from the input must be over
            // 0.05, so every combination audibly changes the sound.
            EXPECT_LE (test::peak (io), 3.0);
            double moved = 0.0;
            for (size_t i = 0; i < io.size(); ++i)
                moved += (io[i] - input[i]) * (io[i] - input[i]);
            EXPECT_GT (std::sqrt (moved / (double) io.size()), 0.05);
            // The phase passed back must be wrapped into [0, 1).
            EXPECT_GE (phase, 0.0f);
            EXPECT_LT (phase, 1.0f);
        }
}

TEST (CrossModulationTest, RendersTheSameInAnyPiecesAndANonFiniteInputDoesNotStick)
{
    // Long runs go through four samples at a time and short pieces sample by sample: both must
    // give the same numbers for every carrier and algorithm.
    const auto input = test::noise ((int) (2 * kRate), 0.7, 3);
    for (int algorithm = 0; algorithm < 6; ++algorithm)
        for (int shape = 0; shape < 4; ++shape)
        {
            const auto renderer = [&input, algorithm, shape] {
                // The phase and the read position are shared so they carry over between the pieces
                // of one render.
                auto phase = std::make_shared<float> (0.1f);
                auto at = std::make_shared<size_t> (0);
                return [&input, algorithm, shape, phase, at] (float* out, int n) {
                    std::copy_n (input.begin() + (long) *at, n, out);
                    *at += (size_t) n;
                    crossModulate (*phase, out, n, settings (algorithm, 0.6f, 0.4f, 0.7f, shape), 147.0f, kRate);
                };
            };
            EXPECT_EQ (test::renderInPieces (renderer(), (int) input.size(), {(int) input.size()}),
                       test::renderInPieces (renderer(), (int) input.size(), {}))
                << "algorithm " << algorithm << " shape " << shape;
        }

    float phase = 0.0f;
    test::Signal io (64, std::numeric_limits<float>::quiet_NaN());
    // The input is all NaN and the frequency is infinite; the phase must stay finite so the
    // following call can recover.
    crossModulate (phase, io.data(), 64, settings (4, 1.0f, 1.0f, 1.0f), std::numeric_limits<float>::infinity(), kRate);
    EXPECT_TRUE (std::isfinite (phase));
    io.assign (64, 0.5f);
    crossModulate (phase, io.data(), 64, settings (4, 1.0f, 1.0f, 1.0f), 220.0f, kRate);
    EXPECT_TRUE (test::allFinite (io));
}
} // namespace
} // namespace crossModulationTest
} // namespace velmora
