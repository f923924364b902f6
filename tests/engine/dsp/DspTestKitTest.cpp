/*
 * Checks the measuring helpers of the test support kit against signals whose answers are known.
 * Sine mixes at three sample rates must give back their pitch, amplitude and harmonic amplitudes.
 * A pure sine and noise must give the expected rms, peak, centroid and off-harmonic energy ratio.
 * A one-pole low-pass checks gainDbAt, and renderInPieces must give the same output however a
 * render is split.
 */
#include "support/DspTestKit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora::test
{
TEST (DspTestKit, PitchOfSyntheticTonesIsGoodToAHundredthOfACent)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (double hz : { 41.2, 261.6256, 440.0, 1234.5, 7902.1 })
        {
            auto tone = sine (hz, rate, (int) rate, 0.5, 0.3);
            // Add a weaker second harmonic: the estimator must still lock on the strongest.
            const auto h2 = sine (2 * hz, rate, (int) rate, 0.2);
            for (size_t i = 0; i < tone.size(); ++i)
                tone[i] += h2[i];
            EXPECT_NEAR (centsBetween (estimatePitchHz (tone, rate), hz), 0.0, 0.01) << hz << " at " << rate;
            // The 0.5 fundamental must be measured alone, without picking up the 0.2 second
            // harmonic.
            EXPECT_NEAR (amplitudeAt (tone, rate, hz), 0.5, 0.005);
            const auto partials = harmonicAmplitudes (tone, rate, hz, 3);
            EXPECT_NEAR (partials[1], 0.2, 0.002);
            // Index 2 is the third harmonic, which the mix does not contain.
            EXPECT_NEAR (partials[2], 0.0, 0.002);
        }
}

TEST (DspTestKit, LevelsSpectraAndPiecewiseRendering)
{
    const auto s = sine (1000.0, 48000.0, 48000, 1.0);
    // A unit sine has an rms of 1/√2, about 0.707.
    EXPECT_NEAR (rms (s), std::sqrt (0.5), 1e-3);
    EXPECT_NEAR (peak (s), 1.0, 1e-3);
    EXPECT_NEAR (spectralCentroidHz (s, 48000.0), 1000.0, 5.0);
    EXPECT_LT (offHarmonicEnergyRatio (s, 48000.0, 1000.0, 20.0, 20000.0), 1e-6);
    // Noise puts nearly all of its energy away from the 1 kHz harmonics, so the ratio is close to
    // 1.
    EXPECT_GT (offHarmonicEnergyRatio (noise (48000), 48000.0, 1000.0, 20.0, 20000.0), 0.9);

    // A one-pole smoother's gain at its corner, and its output independent of how it is cut.
    const double a = 1.0 - std::exp (-2.0 * 3.14159265358979 * 1000.0 / 48000.0);
    // Shared by lowPass and every renderer. renderFrom zeroes it so that each render starts from
    // rest and the renders can be compared exactly.
    float state = 0;
    auto lowPass = [&] (float* x, int n) { for (int i = 0; i < n; ++i) x[i] = state += (float) a * (x[i] - state); };
    // The coefficient from 1 - exp(-2π·1000/48000) is about 0.123. At 10 Hz the filter passes the
    // signal at 0 dB, and at 10 kHz, more than three octaves above its corner, it falls below -15
    // dB.
    EXPECT_NEAR (gainDbAt (lowPass, 48000.0, 10.0), 0.0, 0.05);
    EXPECT_LT (gainDbAt (lowPass, 48000.0, 10000.0), -15.0);

    const auto input = noise (10000);
    auto renderFrom = [&] {
        size_t pos = 0;
        state = 0;
        // pos is captured by value in a mutable lambda, so each returned renderer keeps its own
        // read position, while input and state are shared by reference.
        return [&, pos] (float* out, int n) mutable { for (int i = 0; i < n; ++i) out[i] = input[pos++]; lowPass (out, n); };
    };
    const auto whole = renderInPieces (renderFrom(), 10000, { 10000 });
    EXPECT_EQ (renderInPieces (renderFrom(), 10000, {}), whole);
    EXPECT_EQ (renderInPieces (renderFrom(), 10000, { 1, 7, 64 }), whole);
    EXPECT_TRUE (allFinite (whole));
}
} // namespace velmora::test
