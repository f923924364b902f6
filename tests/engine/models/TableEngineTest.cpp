/*
 * Checks the wavetable model, number 7, from its stored data up to rendered sound: the stored
 * waves' guard samples and peak range, how bank three maps indices onto the built-in waves, that
 * the read index stays within 0..127, pitch within three cents in each bank, how harmonics moves
 * between banks and snaps coordinates to whole waves, and level across pitch. It also writes each
 * bank's waves to WAV files for listening. The helpers render a steady note through the whole
 * voice and turn it into per-harmonic dB values, so that spectra can be compared by their worst
 * gap.
 */
#include "engine/models/TableEngine.h"
#include "engine/models/TableWaves.h"
#include "support/VoiceTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace velmora
{
namespace tableEngineTest
{
namespace
{
constexpr int kTable = 7;
constexpr double kRate = 48000.0;

test::Signal play (float note, float harmonics, float timbre, float morph, int samples = 32768)
{
    // z glides slowly: give it time to settle.
    return test::playSteady ({ kTable, harmonics, timbre, morph, note }, samples, 24000);
}

// Takes the amplitudes of the first count harmonics of the model's expected fundamental and
// converts them to dB, with a floor of 1e-9 so that a silent partial gives a finite value rather
// than the dB of zero.
std::vector<double> partialsDb (const test::Signal& out, float note, int count = 16)
{
    const auto partials = test::harmonicAmplitudes (out, kRate, test::expectedFundamentalHz (kTable, note), count);
    std::vector<double> db;
    for (double a : partials)
        db.push_back (test::toDb (std::max (a, 1e-9)));
    return db;
}

// Only harmonics where at least one spectrum rises above -80 dB count, so partials that sit near
// the floor in both spectra cannot add noise to the result; it returns 0 when none count, and b
// must be at least as long as a.
double largestDifferenceDb (const std::vector<double>& a, const std::vector<double>& b)
{
    double worst = 0.0;
    for (size_t h = 0; h < a.size(); ++h)
        if (a[h] > -80.0 || b[h] > -80.0)
            worst = std::max (worst, std::abs (a[h] - b[h]));
    return worst;
}

// Each wave stores kTableWaveSamples samples followed by four guard samples that copy its first
// four, so a read a few samples past the end of the cycle lands back on its start.
TEST (TableWaves, GuardsRepeatTheStartAndPeaksStayInRange)
{
    for (int w = 0; w < kTableWaveCount; ++w)
    {
        const auto* wave = kTableWaves[w];
        for (int g = 0; g < 4; ++g)
            EXPECT_EQ (wave[kTableWaveSamples + g], wave[g]) << "wave " << w;
        int peak = 0, largestStep = 0;
        for (int i = 0; i < kTableWaveSamples; ++i)
        {
            peak = std::max (peak, std::abs ((int) wave[i]));
            largestStep = std::max (largestStep, std::abs (wave[i + 1] - wave[i]));
        }
        EXPECT_GE (peak, 1890) << "wave " << w;
        EXPECT_LE (peak, 26000) << "wave " << w;
        // The integral of a cycle with no offset returns to where it started: the step back to
        // sample 0 is no larger than the steps within the cycle.
        EXPECT_LE (std::abs (wave[kTableWaveSamples] - wave[kTableWaveSamples - 1]), largestStep) << "wave " << w;
    }
}

TEST (TableEngine, BankThreeScramblesTheBuiltInWaves)
{
    // The arena is given as one block whose size and free space are both the full kArenaBytes, so
    // after init the difference between them is what the engine took.
    std::vector<std::uint8_t> memory (ModelEngine::kArenaBytes);
    EngineArena arena { memory.data(), memory.data(), memory.size(), memory.size() };
    TableEngine engine;
    engine.init (arena);
    EXPECT_EQ (arena.size - arena.free, 2048u);
    // Loading no user data leaves every index pointing at the built-in waves.
    engine.loadUserData (nullptr);
    for (int e = 0; e < kTableWaveCount; ++e)
        EXPECT_EQ (engine.waveAt (e), kTableWaves[e]) << e;
    // Indices from 192 up read wave (101 * index) % 192; for example 193 gives 19493 % 192 = 101
    // and 255 gives 27, so bank three reorders waves that the lower banks already hold.
    EXPECT_EQ (engine.waveAt (192), kTableWaves[0]);
    EXPECT_EQ (engine.waveAt (193), kTableWaves[101]);
    EXPECT_EQ (engine.waveAt (255), kTableWaves[(101 * 255) % 192]);
}

TEST (TableEngine, ReadIndexStaysInTheWave)
{
    // Includes phase exactly 1 and the float just above it, which a phase that has not wrapped yet
    // can hold; the index must still be no more than 127.
    for (float phase : { 0.0f, 0.5f, 127.5f / 128.0f, std::nextafter (1.0f, 0.0f), 1.0f, std::nextafter (1.0f, 2.0f) })
    {
        const int i = TableEngine::readIndex (phase);
        EXPECT_GE (i, 0) << phase;
        EXPECT_LE (i, 127) << phase;
    }
    // A phase run on for many wraps at the fastest note stays inside too.
    float phase = 0.0f;
    // Adding 0.26 and subtracting 1 on each wrap, as in 1.04 becoming about 0.04 after four steps,
    // builds up float rounding over 100000 steps; the index has to stay in range throughout.
    const float f = 0.26f;
    for (int n = 0; n < 100000; ++n)
    {
        phase += f;
        if (phase >= 1.0f)
            phase -= 1.0f;
        ASSERT_LE (TableEngine::readIndex (phase), 127) << n;
    }
}

TEST (TableEngine, PlaysItsNoteWithinThreeCentsFromEachBank)
{
    // Harmonics 0, 0.2, 0.35 and 0.5 settle on banks 0, 1, 2 and 3.
    for (float harmonics : { 0.0f, 0.2f, 0.35f, 0.5f })
        for (float note = 24.0f; note <= 108.0f; note += 12.0f)
        {
            // Notes 24 and 36 render 32768 samples and the rest 12000, so the low notes still hold
            // enough cycles for the pitch estimate; the search is limited to within 3% of the
            // expected frequency.
            const auto out = play (note, harmonics, 0.3f, 0.3f, note < 40.0f ? 32768 : 12000);
            ASSERT_TRUE (test::allFinite (out));
            const double expected = test::expectedFundamentalHz (kTable, note);
            const double measured = test::estimatePitchHz (out, kRate, expected * 0.97, expected * 1.03);
            EXPECT_NEAR (test::centsBetween (measured, expected), 0.0, 3.0) << "harmonics " << harmonics << " note " << note;
        }
}

TEST (TableEngine, HarmonicsRunsThroughTheBanksAndSnaps)
{
    const float note = 48.0f;
    // Both ends of harmonics play bank 0 alone (on a whole wave, which the top end snaps to).
    const float timbre = 3.0f / 6.9999f, morph = 4.0f / 6.9999f;
    const auto bottom = partialsDb (play (note, 0.0f, timbre, morph), note);
    const auto top = partialsDb (play (note, 1.0f, timbre, morph), note);
    EXPECT_LT (largestDifferenceDb (bottom, top), 0.5);
    // ... and the middle is elsewhere.
    EXPECT_GT (largestDifferenceDb (bottom, partialsDb (play (note, 0.5f, timbre, morph), note)), 3.0);

    // Above 4/7 the coordinates snap to whole waves: nearby timbres play the same wave. Below 3/7
    // they move freely.
    const double snappedApart = largestDifferenceDb (partialsDb (play (note, 0.65f, 0.30f, 0.3f), note),
                                                     partialsDb (play (note, 0.65f, 0.33f, 0.3f), note));
    // The two timbres differ by 0.03: at harmonics 0.65 they must agree within 0.05 dB, while at
    // harmonics 0.3 they must differ by more than 0.5 dB.
    const double freeApart = largestDifferenceDb (partialsDb (play (note, 0.3f, 0.30f, 0.3f), note),
                                                  partialsDb (play (note, 0.3f, 0.33f, 0.3f), note));
    std::printf ("Table: timbre 0.30 vs 0.33 differ by %.3f dB snapped, %.3f dB free\n", snappedApart, freeApart);
    EXPECT_LT (snappedApart, 0.05);
    EXPECT_GT (freeApart, 0.5);
}

TEST (TableEngine, OneWaveKeepsItsLevelAcrossPitch)
{
    for (float harmonics : { 0.0f, 0.35f })
    {
        const double low = test::rms (play (40.0f, harmonics, 0.5f, 0.5f));
        const double high = test::rms (play (80.0f, harmonics, 0.5f, 0.5f));
        std::printf ("Table harmonics %.2f: rms %.4f at note 40, %.4f at note 80\n", harmonics, low, high);
        // Notes 40 and 80 are 40 semitones apart; the RMS ratio must stay within 3 dB either way,
        // for harmonics 0 and 0.35.
        EXPECT_NEAR (test::toDb (high / low), 0.0, 3.0) << harmonics;
    }
}

TEST (TableEngine, EachBankStepsThroughItsWavesForListening)
{
    // A second of each wave of a bank's grid in turn, snapped to whole waves.
    for (int bank = 0; bank < 4; ++bank)
    {
        test::Signal all;
        // Steps through 22 of the 64 grid positions, 0, 3 and so on up to 63; for example wave 27
        // gives column 27 % 8 = 3 for timbre and row 27 / 8 = 3 for morph.
        for (int wave = 0; wave < 64; wave += 3)
        {
            const float harmonics = (float) bank / 6.9999f;
            const float timbre = (float) (wave % 8) / 6.9999f;
            const float morph = (float) (wave / 8) / 6.9999f;
            const auto out = test::playSteady ({ kTable, harmonics, timbre, morph, 48.0f }, 12000, 4800);
            ASSERT_TRUE (test::allFinite (out));
            all.insert (all.end(), out.begin(), out.end());
        }
        EXPECT_GT (test::rms (all), 0.001) << bank;
        test::writeWav ("table-banks", "bank" + std::to_string (bank) + ".wav", { all }, kRate);
    }
}
} // namespace
} // namespace tableEngineTest
} // namespace velmora
