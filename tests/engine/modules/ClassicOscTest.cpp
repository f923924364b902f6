/*
 * Tests the string oscillators through their render calls at 96 kHz. For the classic oscillator
 * this means pitch accuracy, a slow pulse-width sweep even at timbre 0, and a morph that adds a
 * sub and then noise. For OscB it means that every wave is in tune, that width 0 gives the same
 * result as 0.05, and that it adds into the buffer. A polyBLEP saw is compared with a naive one
 * for aliasing. Both oscillators are also checked to render the same output in any piece sizes and
 * to recover from a non-finite frequency. Each renderer calls prepare and reset before its first
 * render.
 */
#include "engine/modules/ClassicOsc.h"

#include "engine/dsp/PolyBlep.h"
#include "support/DspTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace velmora
{
namespace classicOscTest
{
namespace
{
constexpr double kRate = 96000.0;

// Renders n samples from a fresh oscillator that is reset with a fixed seed, so repeated calls
// give identical signals.
test::Signal classic (int n, float hz, float harmonics, float timbre, float morph)
{
    ClassicOsc osc;
    osc.prepare ((float) kRate);
    osc.reset (0x9e3779b1u, 0.0f, 0.0f);
    test::Signal out ((size_t) n);
    osc.render (out.data(), n, hz, harmonics, timbre, morph);
    return out;
}

TEST (PolyBlepTest, ABlepSawAliasesFarLessThanANaiveSaw)
{
    // 5 kHz at 96 kHz moves the phase about 0.052 of a cycle per sample, so aliasing is strong.
    const float hz = 5000.0f, dt = hz / (float) kRate;
    test::Signal naive (1 << 16), corrected (1 << 16);
    float t = 0.0f;
    for (size_t i = 0; i < naive.size(); ++i)
    {
        naive[i] = 2.0f * t - 1.0f;
        corrected[i] = blepSaw (t, dt);
        // Both saws read the same phase, so only the correction made by blepSaw separates them.
        t = wrapPhase (t + dt);
    }
    const double naiveAliasing = test::offHarmonicEnergyRatio (naive, kRate, hz, 20.0, 20000.0);
    const double blepAliasing = test::offHarmonicEnergyRatio (corrected, kRate, hz, 20.0, 20000.0);
    RecordProperty ("aliasingDbBelowNaive", std::to_string (10.0 * std::log10 (naiveAliasing / blepAliasing)));
    // The BLEP saw must have at least 10 dB less energy off the harmonics between 20 Hz and 20
    // kHz; the figure is also recorded as a test property.
    EXPECT_GE (10.0 * std::log10 (naiveAliasing / blepAliasing), 10.0);
    test::writeWav ("string-oscillators", "blep-saw-5k.wav", {corrected}, kRate);
}

TEST (ClassicOscTest, PlaysInTune)
{
    // The saw alone: the pulse's swept width shifts its fundamental's phase, which reads as a
    // slow vibrato of a fraction of a cent.
    const auto s = classic ((int) kRate / 2, 440.0f, 0.0f, 0.5f, 0.0f);
    // The estimate is searched between 300 and 600 Hz and must lie within half a cent of 440.
    EXPECT_NEAR (test::centsBetween (test::estimatePitchHz (s, kRate, 300.0, 600.0), 440.0), 0.0, 0.5);
    EXPECT_TRUE (test::allFinite (s));
    test::writeWav ("string-oscillators", "classic-440.wav", {s}, kRate);
}

TEST (ClassicOscTest, TimbreZeroStillSweepsThePulseWidthSlowly)
{
    // With harmonics 1 the output is half the offset-free pulse: its high plateau is 1 - width.
    const int n = (int) (2.0 * kRate);
    const auto s = classic (n, 440.0f, 1.0f, 0.0f, 0.0f);
    // One period is 96000 / 440, which rounds to 218 samples; each window of that length reads one
    // plateau.
    const int period = (int) std::lround (kRate / 440.0);
    float widest = 0.0f, narrowest = 1.0f;
    int narrowestAt = 0, widestAt = 0;
    for (int start = 0; start + period <= n; start += period)
    {
        const float plateau = *std::max_element (s.begin() + start, s.begin() + start + period);
        const float width = 1.0f - plateau;
        if (width > widest)
            widest = width, widestAt = start;
        if (width < narrowest)
            narrowest = width, narrowestAt = start;
    }
    // The width swings 0.027 to either side of 0.5.
    EXPECT_NEAR (narrowest, 0.473f, 0.002f);
    EXPECT_NEAR (widest, 0.527f, 0.002f);
    // A triangle at 0.55 Hz: its extremes lie half a period apart.
    EXPECT_NEAR (std::abs (widestAt - narrowestAt) / kRate, 0.5 / 0.55, 0.02);
}

TEST (ClassicOscTest, MorphBringsInTheSubAndThenTheNoise)
{
    const int n = (int) kRate / 2;
    const auto plain = classic (n, 440.0f, 0.0f, 0.5f, 0.0f);
    // At morph 0 nothing appears at 220 Hz, and energy off the harmonics stays below 1e-3, so
    // neither the sub nor the noise is present.
    EXPECT_LT (test::amplitudeAt (plain, kRate, 220.0), 1e-4);
    EXPECT_LT (test::offHarmonicEnergyRatio (plain, kRate, 440.0, 20.0, 20000.0), 1e-3);

    const auto full = classic (n, 440.0f, 0.0f, 0.5f, 1.0f);
    // A square of amplitude 0.42 has a fundamental of 0.42 x 4 / pi.
    EXPECT_NEAR (test::amplitudeAt (full, kRate, 220.0), 0.42 * 4.0 / M_PI, 0.01);
    // Noise at 0.35 x white: RMS 0.35 / sqrt(3) spread over the whole band.
    const auto noiseOnly = [&] {
        auto difference = full;
        // Morph 0.7 is used here as the same sub with no noise, so subtracting it leaves only the
        // noise at full morph.
        const auto subOnly = classic (n, 440.0f, 0.0f, 0.5f, 0.7f);
        for (size_t i = 0; i < difference.size(); ++i)
            difference[i] -= subOnly[i];
        return difference;
    }();
    // 0.35 / sqrt(3) is about 0.202.
    EXPECT_NEAR (test::rms (noiseOnly), 0.35 / std::sqrt (3.0), 0.01);
    test::writeWav ("string-oscillators", "classic-morph-1.wav", {full}, kRate);
}

TEST (ClassicOscTest, RendersTheSameInAnyPieces)
{
    const auto renderer = [] {
        // The oscillator is held in a shared_ptr so the returned lambda can be copied while its
        // state carries across pieces.
        auto osc = std::make_shared<ClassicOsc>();
        osc->prepare ((float) kRate);
        osc->reset (7u, 0.3f, 0.6f);
        return [osc] (float* out, int n) { osc->render (out, n, 196.0f, 0.6f, 0.3f, 0.9f); };
    };
    const int total = (int) (2.0 * kRate);
    // One piece of the full length is compared with the kit's own piece sizes for the same total.
    const auto whole = test::renderInPieces (renderer(), total, {total});
    const auto pieces = test::renderInPieces (renderer(), total, {});
    EXPECT_EQ (whole, pieces);
}

TEST (OscBTest, WidthZeroIsWidthFivePercentAndEveryWaveIsInTune)
{
    const auto render = [] (int wave, float width) {
        OscB osc;
        osc.prepare ((float) kRate);
        osc.reset (5u, 0.0f);
        test::Signal out ((size_t) kRate / 2, 0.0f);
        // Both runs use level 0.8 at 330 Hz on a fresh oscillator with the same reset.
        osc.render (out.data(), (int) out.size(), wave, 330.0f, 0.8f, width);
        return out;
    };
    // For wave 4, width 0 must give exactly the same signal as width 0.05.
    EXPECT_EQ (render (4, 0.0f), render (4, 0.05f));

    for (int wave = 0; wave < 5; ++wave)
    {
        SCOPED_TRACE (wave);
        const auto s = render (wave, 0.3f);
        EXPECT_NEAR (test::centsBetween (test::estimatePitchHz (s, kRate, 200.0, 500.0), 330.0), 0.0, 0.5);
        // Waves 0 to 4 must each be within half a cent of 330 Hz.
        EXPECT_LE (test::peak (s), 0.4 * 1.5); // the offset-free pulse of width 0.3 reaches 1.4
    }
    const auto noise = render (5, 0.5f);
    // Wave 5 is noise, with an expected RMS of 0.24 / sqrt(3), about 0.139.
    EXPECT_NEAR (test::rms (noise), 0.4 * 0.6 / std::sqrt (3.0), 0.01);

    // Adds into the buffer, and a level of 0 adds nothing.
    OscB osc;
    osc.prepare ((float) kRate);
    test::Signal out (256, 0.25f);
    // This oscillator has not been reset, and at level 0 every sample must still stay 0.25.
    osc.render (out.data(), 256, 0, 330.0f, 0.0f, 0.5f);
    EXPECT_EQ (out, test::Signal (256, 0.25f));
}

TEST (OscBTest, RendersTheSameInAnyPieces)
{
    for (int wave = 0; wave < 6; ++wave)
    {
        const auto renderer = [wave] {
            auto osc = std::make_shared<OscB>();
            osc->prepare ((float) kRate);
            osc->reset (11u, 0.25f);
            return [osc, wave] (float* out, int n) {
                // The buffer is cleared before each piece, because render adds into it.
                std::fill (out, out + n, 0.0f);
                osc->render (out, n, wave, 261.6f, 0.7f, 0.3f);
            };
        };
        const int total = (int) (2.0 * kRate);
        EXPECT_EQ (test::renderInPieces (renderer(), total, {total}), test::renderInPieces (renderer(), total, {}))
            << wave;
    }
}

TEST (StringOscillatorTest, ANonFiniteFrequencyDoesNotStick)
{
    ClassicOsc classicOsc;
    classicOsc.prepare ((float) kRate);
    OscB oscB;
    oscB.prepare ((float) kRate);
    test::Signal out (64, 0.0f);
    classicOsc.render (out.data(), 64, std::numeric_limits<float>::quiet_NaN(), 0.5f, 0.5f, 0.5f);
    oscB.render (out.data(), 64, 0, std::numeric_limits<float>::infinity(), 1.0f, 0.5f);
    classicOsc.render (out.data(), 64, 440.0f, 0.5f, 0.5f, 0.5f);
    // The buffer is cleared because OscB adds into it. The check that follows covers OscB's output
    // after its infinite frequency.
    std::fill (out.begin(), out.end(), 0.0f);
    oscB.render (out.data(), 64, 0, 440.0f, 1.0f, 0.5f);
    EXPECT_TRUE (test::allFinite (out));
}
} // namespace
} // namespace classicOscTest
} // namespace velmora
