#include "engine/models/FmTables.h"
#include "engine/models/TwoOpFmEngine.h"
#include "support/VoiceTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace velmora
{
namespace twoOpFmEngineTest
{
namespace
{
constexpr int kTwoOpFm = 4;
constexpr double kRate = 48000.0;
// HARMONICS in the middle of the plateaus of ratio 1 and ratio 2.
constexpr float kRatioOne = 30.0f / 128.0f;
constexpr float kRatioTwo = 61.0f / 128.0f;

test::Signal play (float note, float harmonics, float timbre, float morph)
{
    return test::playSteady ({ kTwoOpFm, harmonics, timbre, morph, note }, 32768);
}

std::vector<double> partialsDb (const test::Signal& out, float note, int count)
{
    const auto partials = test::harmonicAmplitudes (out, kRate, test::expectedFundamentalHz (kTwoOpFm, note), count);
    const double strongest = *std::max_element (partials.begin(), partials.end());
    std::vector<double> db;
    for (double a : partials)
        db.push_back (test::toDb (a / strongest));
    return db;
}

// How far the sidebands spread: the mean harmonic number of harmonics 1..30.
double spread (const test::Signal& out, float note)
{
    return test::meanHarmonicNumber (test::harmonicAmplitudes (out, kRate, test::expectedFundamentalHz (kTwoOpFm, note), 30));
}

TEST (FmTables, RatioStaircaseAndDecimatorTaps)
{
    const float joins[] = { -11.11f, -10.38f, -9.65f, -8.92f, -8.19f, -7.46f, -6.73f };
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR (kFmRatioTable[6 + i], joins[i], 1e-4f) << "entry " << 6 + i;
    EXPECT_NEAR (kFmRatioTable[81], 18.5098f, 1e-4f);
    EXPECT_EQ (kFmRatioTable[0], -12.0f);
    EXPECT_EQ (kFmRatioTable[30], 0.0f);
    EXPECT_EQ (kFmRatioTable[61], 12.0f);
    EXPECT_EQ (kFmRatioTable[128], 36.0f);
    for (int i = 1; i < kFmRatioTableSize; ++i)
        EXPECT_GE (kFmRatioTable[i], kFmRatioTable[i - 1]) << i;
    double sum = 0.0;
    for (float tap : kDecimatorTaps)
        sum += 2.0 * tap;
    EXPECT_NEAR (sum, 1.0, 1e-6);
}

TEST (TwoOpFm, PhaseOffsetsAndIncrementsWrapWithoutOverflow)
{
    for (double x : { 0.0, 0.25, -0.25, 1.5, -1.75, 2.0, -2.0, 31.5, -31.5 })
    {
        const auto expected = (std::uint32_t) (std::int64_t) std::llround (std::fmod (x + 64.0, 1.0) * 4294967296.0);
        EXPECT_NEAR ((double) (std::int32_t) (TwoOpFmEngine::phaseOffset ((float) x) - expected), 0.0, 64.0) << x;
    }
    EXPECT_EQ (TwoOpFmEngine::phaseIncrement (0.5f), 0x80000000u);
    EXPECT_EQ (TwoOpFmEngine::phaseIncrement (0.25f), 0x40000000u);
    // A full turn per step wraps to no movement at all rather than overflowing.
    EXPECT_EQ (TwoOpFmEngine::phaseIncrement (1.0f), 0u);
}

TEST (TwoOpFm, PlaysItsNoteWithinThreeCentsFromNote24To108)
{
    for (float timbre : { 0.0f, 0.6f })
        for (float note = 24.0f; note <= 108.0f; note += 12.0f)
        {
            const auto out = play (note, kRatioOne, timbre, 0.5f);
            const double expected = test::expectedFundamentalHz (kTwoOpFm, note);
            const double measured = test::estimatePitchHz (out, kRate, expected * 0.97, expected * 1.03);
            EXPECT_NEAR (test::centsBetween (measured, expected), 0.0, 3.0) << "timbre " << timbre << " note " << note;
        }
}

TEST (TwoOpFm, SpectraFollowTheControls)
{
    // Timbre 0 is a pure sine.
    for (float harmonics : { 0.0f, kRatioOne, kRatioTwo, 1.0f })
    {
        const auto db = partialsDb (play (60.0f, harmonics, 0.0f, 0.2f), 60.0f, 12);
        EXPECT_EQ (db[0], 0.0) << harmonics;
        for (size_t h = 1; h < db.size(); ++h)
            EXPECT_LT (db[h], -60.0) << "harmonics " << harmonics << " partial " << h + 1;
    }

    // The index grows with timbre: ever more energy in the sidebands.
    double previous = 0.0;
    for (float timbre : { 0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f })
    {
        const double mean = spread (play (48.0f, kRatioOne, timbre, 0.5f), 48.0f);
        std::printf ("2-op FM timbre %.1f: mean harmonic %.3f\n", timbre, mean);
        EXPECT_GT (mean, previous * 1.05) << timbre;
        previous = mean;
    }

    // A modulator an octave up puts sidebands on the odd harmonics only; a unison one on all.
    const auto odd = partialsDb (play (60.0f, kRatioTwo, 0.5f, 0.5f), 60.0f, 8);
    for (size_t h = 1; h < odd.size(); h += 2)
        EXPECT_LT (odd[h], -40.0) << "ratio 2, partial " << h + 1;
    for (size_t h = 0; h < 5; h += 2)
        EXPECT_GT (odd[h], -40.0) << "ratio 2, partial " << h + 1;
    const auto all = partialsDb (play (60.0f, kRatioOne, 0.5f, 0.5f), 60.0f, 4);
    for (size_t h = 0; h < all.size(); ++h)
        EXPECT_GT (all[h], -40.0) << "ratio 1, partial " << h + 1;

    // Feedback either way adds partials that the plain ratio-2 spectrum lacks.
    for (float morph : { 0.0f, 1.0f })
    {
        const auto db = partialsDb (play (60.0f, kRatioTwo, 0.5f, morph), 60.0f, 8);
        double evenEnergy = 0.0;
        for (size_t h = 1; h < db.size(); h += 2)
            evenEnergy += std::pow (10.0, db[h] / 10.0);
        std::printf ("2-op FM morph %.1f: even partials %.1f dB\n", morph, 10.0 * std::log10 (evenEnergy));
        EXPECT_GT (10.0 * std::log10 (evenEnergy), -30.0) << morph;
    }
}

TEST (TwoOpFm, AModulatorAtNote112OrAboveLeavesThePlainSine)
{
    // Note 101 and the top ratio put the modulator above note 112, where the index is tamed to 0.
    for (float morph : { 0.0f, 0.5f, 1.0f })
        EXPECT_EQ (play (101.0f, 1.0f, 1.0f, morph), play (101.0f, 1.0f, 0.0f, morph)) << morph;
    // Below it timbre still acts.
    EXPECT_NE (play (90.0f, 1.0f, 1.0f, 0.5f), play (90.0f, 1.0f, 0.0f, 0.5f));
}
} // namespace
} // namespace twoOpFmEngineTest
} // namespace velmora
