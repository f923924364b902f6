#include "engine/dsp/Pitch.h"
#include "engine/models/AnalogLpEngine.h"
#include "engine/models/PhaseEngine.h"
#include "support/VoiceTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace velmora
{
namespace analogLpPhaseEngineTest
{
namespace
{
constexpr int kAnalogLp = 1;
constexpr int kPhase = 3;
constexpr double kRate = 48000.0;

test::Signal play (int model, float note, float harmonics, float timbre, float morph, int samples = 24000)
{
    return test::playSteady ({ model, harmonics, timbre, morph, note }, samples);
}

TEST (AnalogLp, TimbreOpensTheFilter)
{
    double previous = 0.0;
    for (float timbre : { 0.3f, 0.5f, 0.7f, 0.9f })
    {
        const double centroid = test::spectralCentroidHz (play (kAnalogLp, 40.0f, 0.5f, timbre, 0.25f), kRate);
        std::printf ("Analog LP timbre %.1f: centroid %.0f Hz\n", timbre, centroid);
        EXPECT_GT (centroid, previous * 1.15) << timbre;
        previous = centroid;
    }
}

TEST (AnalogLp, HarmonicsRaisesAResonantPeakAndAboveTheMiddleLeavesOnlyTheFirstStage)
{
    // Timbre 0.5 puts the cutoff three octaves above the note, at harmonic 8 of a saw.
    const float note = 36.0f;
    const double f0 = test::expectedFundamentalHz (kAnalogLp, note);
    auto peakAtCutoff = [&] (float harmonics) {
        const auto h = test::harmonicAmplitudes (play (kAnalogLp, note, harmonics, 0.5f, 0.25f), kRate, f0, 8);
        return test::toDb (h[7] / h[0]);
    };
    const double flat = peakAtCutoff (0.5f);
    EXPECT_GT (peakAtCutoff (0.1f), flat + 10.0);
    EXPECT_GT (peakAtCutoff (0.0f), peakAtCutoff (0.1f));
    EXPECT_GT (peakAtCutoff (0.9f), flat + 6.0);

    // Well above the cutoff one stage falls at 12 dB an octave and both at 24: at the same small
    // resonance, harmonics 0.35 (both stages) keeps far less of harmonic 16 than 0.65 (first only).
    auto fall = [&] (float harmonics) {
        const auto h = test::harmonicAmplitudes (play (kAnalogLp, note, harmonics, 0.2f, 0.25f), kRate, f0, 16);
        return test::toDb (h[15] / h[3]);
    };
    const double both = fall (0.35f), firstOnly = fall (0.65f);
    std::printf ("Analog LP harmonic 16 against 4: %.1f dB with both stages, %.1f dB with the first only\n", both, firstOnly);
    EXPECT_LT (both, firstOnly - 12.0);
}

TEST (AnalogLp, MorphShapesTheWaveAndBringsInTheSubNearItsEnds)
{
    const float note = 45.0f;
    const double f0 = test::expectedFundamentalHz (kAnalogLp, note);
    struct Case
    {
        float morph;
        const char* wave;
        double secondMin, secondMax, thirdMin, thirdMax; // harmonics 2 and 3 against 1, in dB
    };
    const Case cases[] = {
        { 0.25f, "saw", -9.0, -3.0, -13.0, -6.0 },
        { 0.75f, "narrow pulse", -2.0, 1.0, -2.0, 1.0 },
        { 1.0f, "square", -200.0, -30.0, -13.0, -6.0 },
    };
    for (const auto& c : cases)
    {
        const auto out = play (kAnalogLp, note, 0.5f, 1.0f, c.morph);
        const auto h = test::harmonicAmplitudes (out, kRate, f0, 3);
        const double second = test::toDb (h[1] / h[0]), third = test::toDb (h[2] / h[0]);
        std::printf ("Analog LP morph %.2f (%s): harmonic 2 %.1f dB, 3 %.1f dB\n", c.morph, c.wave, second, third);
        EXPECT_GT (second, c.secondMin) << c.wave;
        EXPECT_LT (second, c.secondMax) << c.wave;
        EXPECT_GT (third, c.thirdMin) << c.wave;
        EXPECT_LT (third, c.thirdMax) << c.wave;
    }
    // The sub square sits at 0.501 f0: absent in the middle of MORPH, strong at either end.
    const double subHz = 0.501 * f0;
    const double middle = test::amplitudeAt (play (kAnalogLp, note, 0.5f, 1.0f, 0.5f), kRate, subHz);
    for (float morph : { 0.0f, 1.0f })
    {
        const auto out = play (kAnalogLp, note, 0.5f, 1.0f, morph);
        EXPECT_GT (test::amplitudeAt (out, kRate, subHz), 0.1) << morph;
        EXPECT_NEAR (test::estimatePitchHz (out, kRate, 0.45 * f0, 0.55 * f0), subHz, 0.2) << morph;
    }
    EXPECT_LT (middle, 0.005);
}

TEST (Phase, TimbreZeroGivesCosinesAndMorphThenBendsOnlyTheSyncedOutput)
{
    PhaseEngine engine;
    test::EngineRig rig (engine);
    ModelParams params;
    params.note = 57.0f;
    params.timbre = 0.0f;
    params.harmonics = 0.3f;
    const double f0 = noteToFrequency (params.note) * kRate;
    auto upperHarmonicsDb = [&] (const test::Signal& s) {
        const auto h = test::harmonicAmplitudes (test::Signal (s.begin() + 2400, s.end()), kRate, f0, 8);
        double upper = 0.0;
        for (size_t k = 1; k < h.size(); ++k)
            upper = std::max (upper, h[k]);
        return test::toDb (upper / h[0]);
    };
    params.morph = 0.0f;
    const auto plain = rig.render (params, 26400);
    EXPECT_LT (upperHarmonicsDb (plain.out), -50.0);
    EXPECT_LT (upperHarmonicsDb (plain.aux), -50.0);
    EXPECT_NEAR (test::estimatePitchHz (test::Signal (plain.out.begin() + 2400, plain.out.end()), kRate), f0, 0.05);

    params.morph = 0.8f;
    const auto bent = rig.render (params, 26400);
    EXPECT_GT (upperHarmonicsDb (bent.out), -25.0);
    EXPECT_LT (upperHarmonicsDb (bent.aux), -50.0);
}

TEST (Phase, TimbreBrightens)
{
    double previous = 0.0;
    for (float timbre : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
    {
        const double centroid = test::spectralCentroidHz (play (kPhase, 48.0f, 0.3f, timbre, 0.3f), kRate);
        std::printf ("Phase timbre %.2f: centroid %.0f Hz\n", timbre, centroid);
        EXPECT_GT (centroid, previous * 1.1) << timbre;
        previous = centroid;
    }
}

TEST (Phase, HarmonicsSetsTheModulatingRatioWhichStaysBelowAQuarterCycle)
{
    struct Case
    {
        float f, harmonics, expected;
    };
    const Case cases[] = {
        { 0.001f, 0.5f, 0.001f * 2.0181f }, // entry 64, 12.16 semitones to a 256th
        { 0.001f, 0.0f, 0.0005f },          // entry 0, an octave down
        { 0.001f, 1.0f, 0.008f },           // the last entry, 36 semitones
        { 0.05f, 1.0f, 0.25f },             // held at a quarter cycle per step
        { 0.25f, 0.5f, 0.25f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (PhaseEngine::modulatorFrequency (c.f, c.harmonics), c.expected, c.expected * 2e-4) << c.f << " " << c.harmonics;

    // The free output is the note's cosine modulated by a triangle at that ratio: its sidebands
    // lie at the note plus multiples of the modulator, the first below at 1.0186 times the note.
    PhaseEngine engine;
    test::EngineRig rig (engine);
    ModelParams params;
    params.note = 72.0f;
    params.timbre = 0.4f;
    params.morph = 0.0f;
    params.harmonics = 0.5f;
    const auto out = rig.render (params, 48000);
    const double f0 = noteToFrequency (params.note) * kRate;
    const test::Signal aux (out.aux.begin() + 2400, out.aux.end());
    EXPECT_NEAR (test::estimatePitchHz (aux, kRate, 1.01 * f0, 1.03 * f0) / f0, 1.0181, 0.0005);
}
} // namespace
} // namespace analogLpPhaseEngineTest
} // namespace velmora
