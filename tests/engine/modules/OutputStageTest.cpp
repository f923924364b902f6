/*
 * Checks the output stage. The low shelf at 150 Hz and the high shelf at 6 kHz are compared with a
 * separate cookbook formula. It also checks that tiny or broken shelf gains leave the signal
 * untouched, that the ceiling limiter works, that the stage recovers from broken samples and that
 * the off switch bypasses it. through() wraps the stage as a mono process by copying each left
 * block into the right, so both channels match.
 */
#include "engine/modules/OutputStage.h"

#include "support/DspTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>

namespace velmora
{
namespace outputStageTest
{
namespace
{
constexpr double kRate = 48000.0;
// -0.3 dB, the default ceiling, as the stage computes it (0.9660509).
const double kDefaultCeiling = std::pow (10.0f, -0.3f / 20.0f);

// The shelf's magnitude in dB at hz, from the cookbook shelf with slope 0.8, written out here
// on its own so the stage's coefficients are checked against the formula.
double shelfDb (bool high, double gainDb, double shelfHz, double hz)
{
    const double pi = 3.141592653589793;
    // A = 10^(dB/40), the square root of the linear gain, as the cookbook shelf uses.
    const double a = std::pow (10.0, gainDb / 40.0);
    const double w0 = 2.0 * pi * shelfHz / kRate;
    // S is 0.8 in the term (A + 1/A)(1/S - 1) + 2.
    const double alpha = std::sin (w0) / 2.0 * std::sqrt ((a + 1.0 / a) * (1.0 / 0.8 - 1.0) + 2.0);
    // r = 2 sqrt(A) alpha is shared by both shelf kinds.
    const double c = std::cos (w0), r = 2.0 * std::sqrt (a) * alpha;
    double b0, b1, b2, a0, a1, a2;
    if (! high)
    {
        b0 = a * ((a + 1) - (a - 1) * c + r);
        b1 = 2 * a * ((a - 1) - (a + 1) * c);
        b2 = a * ((a + 1) - (a - 1) * c - r);
        a0 = (a + 1) + (a - 1) * c + r;
        a1 = -2 * ((a - 1) + (a + 1) * c);
        a2 = (a + 1) + (a - 1) * c - r;
    }
    else
    {
        b0 = a * ((a + 1) + (a - 1) * c + r);
        b1 = -2 * a * ((a - 1) + (a + 1) * c);
        b2 = a * ((a + 1) + (a - 1) * c - r);
        a0 = (a + 1) - (a - 1) * c + r;
        a1 = 2 * ((a - 1) - (a + 1) * c);
        a2 = (a + 1) - (a - 1) * c - r;
    }
    // z here is z^-1 on the unit circle, so b0 + b1 z + b2 z^2 is the numerator in powers of z^-1.
    const auto z = std::polar (1.0, -2.0 * pi * hz / kRate);
    const auto h = (b0 + b1 * z + b2 * z * z) / (a0 + a1 * z + a2 * z * z);
    return 20.0 * std::log10 (std::abs (h));
}

test::MonoProcess through (OutputStage& stage, float low, float high)
{
    return [&stage, low, high] (float* x, int n)
    {
        // A fresh copy for each block means the right channel sees the same input as the left.
        std::vector<float> right (x, x + n);
        // The stage is on, with the low and high shelf gains as given and a 0 dB ceiling.
        stage.process (x, right.data(), n, true, low, high, 0.0f);
    };
}
} // namespace

TEST (OutputStageTest, ShelvesMatchTheCookbookFormula)
{
    struct Case
    {
        bool high;
        float db;
    };
    for (const auto& c : { Case { false, 6.0f }, Case { false, -6.0f }, Case { true, 6.0f }, Case { true, -6.0f } })
        for (double hz : { 40.0, 150.0, 600.0, 3000.0, 6000.0, 15000.0 })
        {
            OutputStage stage;
            stage.prepare (kRate);
            // Only one shelf is active per case, the other at 0 dB, and the small amplitude of
            // 0.01 keeps the limiter out of the measurement.
            const double measured = test::gainDbAt (through (stage, c.high ? 0.0f : c.db, c.high ? c.db : 0.0f), kRate, hz, 0.01);
            // The shelf corners are 6 kHz for the high shelf and 150 Hz for the low shelf.
            const double expected = shelfDb (c.high, c.db, c.high ? 6000.0 : 150.0, hz);
            EXPECT_NEAR (measured, expected, 0.1) << (c.high ? "high " : "low ") << c.db << " dB at " << hz;
        }
}

TEST (OutputStageTest, SmallOrBrokenShelfGainsPassTheSignalBitForBit)
{
    const auto input = test::noise (4800, 0.5, 8);
    // Zero, ±0.05 dB, NaN and infinity must each pass both channels bit for bit.
    for (float gain : { 0.0f, 0.05f, -0.05f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        OutputStage stage;
        stage.prepare (kRate);
        auto left = input, right = input;
        stage.process (left.data(), right.data(), (int) left.size(), true, gain, gain, -0.3f);
        EXPECT_EQ (left, input) << gain;
        EXPECT_EQ (right, input) << gain;
    }
}

TEST (OutputStageTest, NoSampleLeavesAboveTheCeiling)
{
    struct Case
    {
        float ceilingDb;
        double limit;
    };
    // The ceilings are -0.3, +3 and -12 dB. At +3 dB the limit is still 1.0, so samples never go
    // past full scale even with the ceiling set above it.
    for (const auto& c : { Case { -0.3f, kDefaultCeiling }, Case { 3.0f, 1.0 }, Case { -12.0f, std::pow (10.0f, -12.0f / 20.0f) } })
    {
        OutputStage stage;
        stage.prepare (kRate);
        auto left = test::sine (440.0, kRate, 9600, 1.0), right = test::sine (660.0, kRate, 9600, 2.0);
        for (int start = 0; start < 9600; start += 64)
            stage.process (left.data() + start, right.data() + start, 64, true, 6.0f, 6.0f, c.ceilingDb);
        EXPECT_LE (test::peak (left), c.limit) << c.ceilingDb;
        EXPECT_LE (test::peak (right), c.limit) << c.ceilingDb;
        // The right sine at amplitude 2 with 6 dB shelves is far over every limit, so a peak near
        // the limit shows the signal is held down, not cut off.
        EXPECT_GT (test::peak (right), 0.98 * c.limit) << c.ceilingDb; // limited, not muted
    }
}

TEST (OutputStageTest, ABrokenSampleBecomesSilenceAndTheStageRecovers)
{
    OutputStage stage;
    stage.prepare (kRate);
    for (float broken : test::kBrokenValues)
    {
        // The left channel is all broken while the right stays a normal 0.1.
        std::vector<float> left (64, broken), right (64, 0.1f);
        stage.process (left.data(), right.data(), 64, true, 6.0f, -6.0f, -0.3f);
        ASSERT_TRUE (test::allFinite (left)) << broken;
        EXPECT_LE (test::peak (left), kDefaultCeiling) << broken;
        auto after = test::sine (300.0, kRate, 9600, 0.5), afterRight = after;
        stage.process (after.data(), afterRight.data(), 9600, true, 6.0f, -6.0f, -0.3f);
        ASSERT_TRUE (test::allFinite (after)) << broken;
        // An unshelved 0.5 sine has an RMS of about 0.35, so over 0.2 in the last 2400 samples
        // shows the stage is not stuck silent.
        EXPECT_GT (test::rms (test::Signal (after.end() - 2400, after.end())), 0.2) << broken;
    }
}

TEST (OutputStageTest, OffPassesTheAudioUntouched)
{
    OutputStage stage;
    stage.prepare (kRate);
    const auto input = test::sine (440.0, kRate, 480, 3.0);
    auto left = input, right = input;
    // With the stage off, even +6 dB shelves and a -6 dB ceiling must leave a 3.0 sine exactly as
    // it was.
    stage.process (left.data(), right.data(), 480, false, 6.0f, 6.0f, -6.0f);
    EXPECT_EQ (left, input);
}
} // namespace outputStageTest
} // namespace velmora
