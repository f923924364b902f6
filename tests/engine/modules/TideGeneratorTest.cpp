/*
 * Tests the tide generator's lookup tables and its two ways in: nextValue, which renders the
 * per-sample core over a count of samples and returns one scaled value, and render, the core that
 * moves the glides, the master phase and two smoothing stages on every sample. Most tests drive
 * TideGenerator::Impl directly so they can read those fields. Results are compared bit for bit
 * with sameBits wherever two paths must agree exactly. The tables are checked at fixed points. The
 * generator is checked for chunking, bad sample rates, previews, reset, non-finite and
 * out-of-range settings, allocation and the shape of single rendered samples.
 */
#include "engine/modules/TideGenerator.h"

#include "engine/modules/TideGeneratorImpl.h"
#include "engine/modules/TideTables.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace velmora
{
namespace tideGeneratorTest
{
namespace
{
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Turns a stored 16-bit table entry into a float by dividing by 32768, so the largest entry,
// 32767, reads as 0.99997.
float curve (int index, int point)
{
    return static_cast<float> (kTideCurveBank[index][point]) / 32768.0f;
}

// Compares bit patterns, so +0 and -0 count as different and a result must match exactly, not just
// within rounding.
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

TEST (TideTables, CurvesPassThroughTheirSamplePoints)
{
    // Values at inputs 0, 1/8, ..., 1 (points 0, 128, ..., 1024), to three decimals.
    const float expected[kTideCurveCount][9] = {
        {0.0f, 0.057f, 0.137f, 0.273f, 1.0f, 0.943f, 0.863f, 0.728f, 0.052f},
        {0.0f, 0.057f, 0.137f, 0.273f, 1.0f, 0.273f, 0.137f, 0.057f, 0.0f},
        {0.0f, 0.333f, 0.5f, 0.667f, 1.0f, 0.668f, 0.501f, 0.335f, 0.028f},
        {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 0.752f, 0.502f, 0.252f, 0.002f},
        {0.0f, 0.146f, 0.5f, 0.854f, 1.0f, 0.856f, 0.503f, 0.149f, 0.0f},
        {0.0f, 0.718f, 0.924f, 0.983f, 1.0f, 0.983f, 0.924f, 0.718f, 0.0f},
        {0.0f, 0.718f, 0.924f, 0.983f, 1.0f, 0.284f, 0.077f, 0.017f, 0.0f},
    };
    // Points 0, 128, ..., 1024 are inputs 0 to 1 in eighths, so k * 128 reads the k-th column of
    // expected; the 0.0025 tolerance covers the three-decimal rounding.
    for (int c = 0; c < kTideCurveCount; ++c)
    {
        for (int k = 0; k < 9; ++k)
            EXPECT_NEAR (curve (c, k * 128), expected[c][k], 0.0025f) << "curve " << c << " point " << k * 128;
        // Every curve peaks at its midpoint.
        for (int i = 0; i < kTideCurvePoints; ++i)
            ASSERT_LE (kTideCurveBank[c][i], kTideCurveBank[c][512]) << "curve " << c << " point " << i;
    }
}

TEST (TideTables, TheLinearCurveIsExact)
{
    for (int i = 0; i < kTideCurvePoints; ++i)
    {
        // Rises from 0 to 1 at point 512 and falls back, with the index shifted by one past the
        // midpoint: point 1024 gives 2 - 2046/1024 = 0.00195, an entry of lround(32767 * 0.00195)
        // = 64, the 0.002 at the end of curve 3 above.
        const double x = i <= 512 ? 2.0 * i / 1024.0 : 2.0 - 2.0 * (i - 1) / 1024.0;
        EXPECT_EQ (kTideCurveBank[3][i], static_cast<std::int16_t> (std::lround (32767.0 * x))) << i;
    }
}

TEST (TideTables, TheFoldPassesThroughItsTurningPointsAndIsOdd)
{
    // Turning points of the fold table with their values; the two loops below require the three
    // listed peaks to be local maxima and the three dips local minima.
    const std::vector<std::pair<int, float>> points{{0, -0.999f},   {512, 0.0f},   {543, 0.780f},
                                                    {604, -0.516f}, {673, 0.693f}, {723, 0.364f},
                                                    {810, 0.832f},  {832, 0.827f}, {1024, 0.999f}};
    for (const auto& [point, value] : points)
        EXPECT_NEAR (kTideFoldBipolar[point], value, 5e-4f) << point;
    for (const int peak : {543, 673, 810})
    {
        EXPECT_GE (kTideFoldBipolar[peak], kTideFoldBipolar[peak - 1]);
        EXPECT_GE (kTideFoldBipolar[peak], kTideFoldBipolar[peak + 1]);
    }
    for (const int dip : {604, 723, 832})
    {
        EXPECT_LE (kTideFoldBipolar[dip], kTideFoldBipolar[dip - 1]);
        EXPECT_LE (kTideFoldBipolar[dip], kTideFoldBipolar[dip + 1]);
    }
    // Odd symmetry about point 512: each entry is the negative of its mirror, which also forces
    // point 512 to zero.
    for (int i = 0; i <= 1024; ++i)
        EXPECT_NEAR (kTideFoldBipolar[i], -kTideFoldBipolar[1024 - i], 1e-6f) << i;
    // The three entries past point 1024 are held to fixed values of their own.
    EXPECT_FLOAT_EQ (kTideFoldBipolar[1025], 0.99951f);
    EXPECT_FLOAT_EQ (kTideFoldBipolar[1026], 1.0f);
    EXPECT_FLOAT_EQ (kTideFoldBipolar[1027], 1.0f);
}

TEST (TideGenerator, CountZeroHoldsTheValueWithoutAdvancing)
{
    TideGenerator::Impl tide;
    // Count 0 returns 0 and leaves the generator as built: master phase 0 and the frequency glide
    // at its starting 0.01.
    EXPECT_EQ (tide.nextValue ({2.0f, 0.5f, 0.5f, 0.5f}, 0, 48000.0f), 0.0f);
    EXPECT_EQ (tide.masterPhase, 0.0f);
    EXPECT_EQ (tide.frequencyGlide, 0.01f);
}

TEST (TideGenerator, ALongCallRendersInChunksOf64)
{
    const TideParams params{37.0f, 0.3f, 0.7f, 0.2f};
    TideGenerator whole;
    TideGenerator pieces;
    // 150 samples in one call must equal 64 + 64 + 22 in three calls, bit for bit.
    const float value = whole.nextValue (params, 150, 44100.0f);
    pieces.nextValue (params, 64, 44100.0f);
    pieces.nextValue (params, 64, 44100.0f);
    EXPECT_TRUE (sameBits (value, pieces.nextValue (params, 22, 44100.0f)));

    // The value is the 150th sample's channel 0, scaled.
    TideGenerator::Impl core;
    float block[64][4];
    // render takes the frequency in cycles per sample, here 37 / 44100, and the settings in a
    // different order from TideParams; 0.598 is the shift that puts channel 0 fully on (0.5 + 1 /
    // 10.2).
    const float frequency = 37.0f / 44100.0f;
    core.render (frequency, 0.7f, 0.3f, 0.2f, 0.598f, &block[0][0], 64);
    core.render (frequency, 0.7f, 0.3f, 0.2f, 0.598f, &block[0][0], 64);
    core.render (frequency, 0.7f, 0.3f, 0.2f, 0.598f, &block[0][0], 22);
    // Sample 150 is index 21 of the third, 22-sample block, and nextValue returns channel 0 scaled
    // by 0.125.
    EXPECT_TRUE (sameBits (value, block[21][0] * 0.125f));
    EXPECT_NE (value, 0.0f);
}

TEST (TideGenerator, ABadSampleRateMeans48000)
{
    const TideParams params{480.0f, 0.5f, 0.5f, 0.5f};
    TideGenerator::Impl reference;
    const float expected = reference.nextValue (params, 64, 48000.0f);
    // 480 Hz at 48000 adds 0.01 per sample, so 64 samples leave the master phase at 0.64.
    EXPECT_NEAR (reference.masterPhase, 0.64f, 1e-5f);
    // A zero, negative or NaN rate, and a rate of 1 as well, must give exactly what 48000 gives,
    // phase included.
    for (const float rate : {0.0f, 1.0f, -44100.0f, nan})
    {
        TideGenerator::Impl tide;
        EXPECT_TRUE (sameBits (tide.nextValue (params, 64, rate), expected)) << rate;
        EXPECT_EQ (tide.masterPhase, reference.masterPhase) << rate;
    }
}

TEST (TideGenerator, ThePreviewOfTheMiddleSettingsIsATriangle)
{
    TideGenerator tide;
    float values[128];
    tide.renderPreview ({0.5f, 0.5f, 0.5f, 0.5f}, values, 128);
    for (int i = 0; i < 128; ++i)
    {
        // With 128 points, point i sits at phase (i + 1) / 128, so point 63 is the peak at phase
        // 0.5 and point 127 the trough at phase 1; the peak amplitude is 0.62475.
        const float phase = static_cast<float> (i + 1) / 128.0f;
        const float t = phase <= 0.5f ? 2.0f * phase : 2.0f - 2.0f * phase;
        EXPECT_NEAR (values[i], 0.62475f * (2.0f * t - 1.0f), 3e-3f) << i;
    }
    EXPECT_NEAR (values[63], 0.6247f, 1e-4f);
    EXPECT_NEAR (values[127], -0.62475f, 1e-4f);

    float again[128];
    // A second preview with the same settings must give the first one's values to within 1e-5.
    tide.renderPreview ({0.5f, 0.5f, 0.5f, 0.5f}, again, 128);
    for (int i = 0; i < 128; ++i)
        EXPECT_NEAR (again[i], values[i], 1e-5f) << i;
}

TEST (TideGenerator, APreviewOfNoPointsWritesNothing)
{
    TideGenerator tide;
    float value = 7.0f;
    // A count of zero or below must leave the buffer untouched.
    tide.renderPreview ({0.5f, 0.2f, 0.8f, 0.9f}, &value, 0);
    tide.renderPreview ({0.5f, 0.2f, 0.8f, 0.9f}, &value, -3);
    EXPECT_EQ (value, 7.0f);
}

TEST (TideGenerator, ResetRestartsTheSmoothingButNotTheRamp)
{
    TideGenerator::Impl tide;
    const TideParams params{3.0f, 0.2f, 0.5f, 0.1f};
    // 40 blocks of 64 at 3 Hz move the phase by 0.16 and fill the smoothing stages.
    for (int block = 0; block < 40; ++block)
        tide.nextValue (params, 64, 48000.0f);
    const float phase = tide.masterPhase;
    ASSERT_NE (tide.smoothStage2[0], 0.0f);

    // A copy taken before reset runs on as the reference for one more sample.
    TideGenerator::Impl unreset = tide;
    tide.reset();
    EXPECT_EQ (tide.masterPhase, phase);
    EXPECT_EQ (tide.lastValue, 0.0f);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ (tide.smoothStage1[c] + tide.smoothStage2[c], 0.0f);

    // From 0 the heavily smoothed output needs time to reach the curve again.
    EXPECT_GT (std::abs (unreset.nextValue (params, 1, 48000.0f)), 0.05f);
    // With smoothness 0.1 the cleared stages start over from 0, so one sample stays near 0 while
    // the copy is still on the curve; the phases must still advance alike.
    EXPECT_LT (std::abs (tide.nextValue (params, 1, 48000.0f)), 0.01f);
    EXPECT_EQ (tide.masterPhase, unreset.masterPhase);
}

TEST (TideGenerator, NonFiniteInputsGiveZeroAndTheGeneratorRecovers)
{
    const TideParams good{5.0f, 0.4f, 0.6f, 0.3f};
    // Each entry puts one non-finite value in one field; every generator first runs 300 good
    // samples so its state is nonzero before the bad call.
    const std::vector<TideParams> bad{
        {nan, 0.4f, 0.6f, 0.3f}, {inf, 0.4f, 0.6f, 0.3f}, {5.0f, nan, 0.6f, 0.3f}, {5.0f, -inf, 0.6f, 0.3f},
        {5.0f, 0.4f, nan, 0.3f}, {5.0f, 0.4f, 0.6f, nan}, {5.0f, 0.4f, 0.6f, inf},
    };
    for (std::size_t i = 0; i < bad.size(); ++i)
    {
        TideGenerator::Impl tide;
        tide.nextValue (good, 300, 48000.0f);
        EXPECT_EQ (tide.nextValue (bad[i], 150, 48000.0f), 0.0f) << i;
        EXPECT_EQ (tide.lastValue, 0.0f) << i;
        // After a bad call no glide, the phase or the smoothing stages may hold a non-finite
        // value, and the next good call must give a finite, nonzero sample.
        for (const float state : {tide.frequencyGlide, tide.slopeGlide, tide.shiftGlide, tide.shapeGlide,
                                  tide.foldGlide, tide.masterPhase, tide.smoothStage1[0], tide.smoothStage2[0]})
            EXPECT_TRUE (std::isfinite (state)) << i;
        const float next = tide.nextValue (good, 150, 48000.0f);
        EXPECT_TRUE (std::isfinite (next) && next != 0.0f) << i;
    }

    // A NaN rate poisons the whole state, which goes back to how it was built.
    TideGenerator::Impl fresh;
    const float firstFinite = fresh.nextValue (good, 150, 48000.0f);
    TideGenerator::Impl poisoned;
    poisoned.nextValue (good, 300, 48000.0f);
    // A NaN in the first field sends the state back to as built (phase 0, frequency glide 0.01);
    // after reset the next 150 samples must equal a fresh generator's bit for bit.
    poisoned.nextValue (bad[0], 64, 48000.0f);
    EXPECT_EQ (poisoned.masterPhase, 0.0f);
    EXPECT_EQ (poisoned.frequencyGlide, 0.01f);
    poisoned.reset();
    EXPECT_TRUE (sameBits (poisoned.nextValue (good, 150, 48000.0f), firstFinite));

    float values[16];
    TideGenerator preview;
    // A NaN setting makes the whole preview zeros; a good preview right after it is normal again,
    // point 7 of 16 sitting at phase 0.5, the peak.
    preview.renderPreview ({0.5f, nan, 0.5f, 0.5f}, values, 16);
    for (const float v : values)
        EXPECT_EQ (v, 0.0f);
    preview.renderPreview ({0.5f, 0.5f, 0.5f, 0.5f}, values, 16);
    EXPECT_NEAR (values[7], 0.6247f, 1e-3f);
}

TEST (TideGenerator, OutOfRangeSettingsStayInsideTheTables)
{
    // Callers keep these in 0..1; a stray value must still not read outside the tables.
    TideGenerator::Impl tide;
    // One generator runs through all four sets, so each starts from the state the last one left;
    // every one of the 20 blocks must stay within 1.
    for (const TideParams& params : {TideParams{100.0f, 40.0f, 0.5f, 0.5f}, TideParams{100.0f, -3.0f, 7.0f, 9.0f},
                                     TideParams{-900.0f, 0.5f, -2.0f, 30.0f}, TideParams{1.0e9f, 1.0e9f, 1.0f, 1.0f}})
        for (int block = 0; block < 20; ++block)
            EXPECT_LE (std::abs (tide.nextValue (params, 64, 48000.0f)), 1.0f);
}

TEST (TideGenerator, RenderingAllocatesNothing)
{
    TideGenerator tide;
    float values[128];
    // Counts allocations from here on; the 512-sample call covers several internal 64-sample
    // chunks.
    test::AllocationCounter allocations;
    tide.nextValue ({2.0f, 0.1f, 0.9f, 0.8f}, 512, 48000.0f);
    tide.renderPreview ({2.0f, 0.1f, 0.9f, 0.8f}, values, 128);
    EXPECT_EQ (allocations.count(), 0);
}

TEST (TideRender, OneSampleMovesEveryGlideToItsTarget)
{
    TideGenerator::Impl tide;
    float out[4];
    // One sample must move each glide fully onto its target and advance the phase by the
    // frequency, 0.02; the shape target arrives scaled by 5.9999.
    tide.render (0.02f, 0.8f, 0.5f, 0.75f, 0.7f, out, 1);
    EXPECT_FLOAT_EQ (tide.frequencyGlide, 0.02f);
    EXPECT_FLOAT_EQ (tide.slopeGlide, 0.8f);
    EXPECT_FLOAT_EQ (tide.shiftGlide, 0.4f);
    EXPECT_FLOAT_EQ (tide.shapeGlide, 0.5f * 5.9999f);
    EXPECT_GT (tide.foldGlide, 0.0f);
    EXPECT_FLOAT_EQ (tide.masterPhase, 0.02f);

    // Slope 0 stays 0 after the bending.
    tide.render (0.02f, 0.0f, 0.5f, 0.5f, 0.7f, out, 1);
    // A slope of 0 must give a glide of exactly 0, and with these settings the fold glide is
    // exactly 0 as well.
    EXPECT_EQ (tide.slopeGlide, 0.0f);
    EXPECT_EQ (tide.foldGlide, 0.0f);
}

TEST (TideRender, FrequenciesAboveAQuarterAreClamped)
{
    TideGenerator::Impl fast;
    TideGenerator::Impl quarter;
    float a[64][4];
    float b[64][4];
    for (int block = 0; block < 3; ++block)
    {
        // 0.3 cycles per sample must render bit for bit like 0.25 over three successive blocks, so
        // the clamp holds as the state builds.
        fast.render (0.3f, 0.4f, 0.2f, 0.6f, 0.598f, &a[0][0], 64);
        quarter.render (0.25f, 0.4f, 0.2f, 0.6f, 0.598f, &b[0][0], 64);
        EXPECT_EQ (std::memcmp (a, b, sizeof a), 0) << block;
    }
}

TEST (TideRender, TheShiftPansTheValueAcrossTheChannels)
{
    struct Case
    {
        float shift;
        float gains[4];
    };
    // Channel c is fully on at shift 0.5 +- (c + 1) / 10.2; the sign follows the side.
    for (const auto& c : {Case{0.598f, {0.9996f, 0.0f, 0.0f, 0.0f}}, Case{0.5f, {0.0f, 0.0f, 0.0f, 0.0f}},
                          Case{0.5f + 2.0f / 10.2f, {0.0f, 1.0f, 0.0f, 0.0f}},
                          Case{0.5f - 3.5f / 10.2f, {0.0f, 0.0f, -0.5f, -0.5f}}, Case{1.0f, {0.0f, 0.0f, 0.0f, 0.0f}}})
    {
        TideGenerator::Impl tide;
        float out[4];
        tide.render (0.1f, 0.5f, 0.5f, 0.5f, c.shift, out, 1);
        // Phase 0.1 on the linear triangle, with a hair of the arcsine curve.
        const float value = 5.0f * (2.0f * 0.2f - 1.0f);
        for (int channel = 0; channel < 4; ++channel)
            EXPECT_NEAR (out[channel], c.gains[channel] * value, 2e-3f) << c.shift << " channel " << channel;
    }
}

TEST (TideRender, SmoothnessZeroSmoothsAtHalfTheIncrement)
{
    TideGenerator::Impl tide;
    float out[4];
    tide.render (0.1f, 0.5f, 0.5f, 0.0f, 0.598f, out, 1);
    TideGenerator::Impl raw;
    float unsmoothed[4];
    raw.render (0.1f, 0.5f, 0.5f, 0.5f, 0.598f, unsmoothed, 1);
    // Smoothness 0 gives a coefficient of half the 0.1 increment, 0.05; starting from zero, stage
    // 1 holds k * x after one sample and the output k * k * x.
    const float k = 0.05f;
    EXPECT_NEAR (tide.smoothStage1[0], unsmoothed[0] * k, 1e-5f);
    EXPECT_NEAR (out[0], unsmoothed[0] * k * k, 1e-5f);
}

TEST (TideRender, NoSamplesLeaveTheGlides)
{
    TideGenerator::Impl tide;
    // With no samples the output pointer may be null, and the glides and phase keep their built
    // values.
    tide.render (0.2f, 0.1f, 0.9f, 0.9f, 0.598f, nullptr, 0);
    EXPECT_EQ (tide.frequencyGlide, 0.01f);
    EXPECT_EQ (tide.shapeGlide, 0.0f);
    EXPECT_EQ (tide.masterPhase, 0.0f);
}
} // namespace
} // namespace tideGeneratorTest
} // namespace velmora
