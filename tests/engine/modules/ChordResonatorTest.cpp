/*
 * Checks the chord resonator by feeding noise or silence through it in 64-sample blocks and then
 * reading its spectrum, its per-string partial state and its active flag. The tests cover several
 * cases: ringing at each tone and the two octaves above it, parking partials that lie above a
 * rate-dependent limit, fading out when every string is muted, exact bypass at tune 0 once the
 * resonator has gone inactive, and recovery after non-finite input. Each test builds its own
 * resonator and calls prepare, then setTones, before any processing.
 */
#include "engine/modules/ChordResonator.h"

#include "support/DspTestKit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora
{
namespace chordResonatorTest
{
namespace
{
// A tone of -1 marks a string as muted, as the fading test shows; tests copy this array and set
// only the strings they need.
constexpr std::array<float, 6> kMuted { -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f };

// Feeds both channels in blocks of 64 with a fixed tune, and lets the last block be shorter, so
// any length works.
void run (ChordResonator& r, test::Signal& left, test::Signal& right, float tune)
{
    for (std::size_t start = 0; start < left.size(); start += 64)
        r.process (left.data() + start, right.data() + start, (int) std::min<std::size_t> (64, left.size() - start), tune);
}

// Sums the spectrum over ±2% of the frequency: at 440 Hz that is 431.2 to 448.8 Hz.
double bandEnergy (const test::Spectrum& s, double hz) { return s.energyBetween (hz * 0.98, hz * 1.02); }
} // namespace

TEST (ChordResonatorTest, RingsAtEachToneAndTwoOctavesAbove)
{
    ChordResonator r;
    r.prepare (48000.0);
    auto tones = kMuted;
    tones[1] = 57.0f; // 220 Hz
    r.setTones (tones);
    auto left = test::noise (48000, 0.3, 11), right = test::noise (48000, 0.3, 12);
    run (r, left, right, 1.0f);
    EXPECT_TRUE (test::allFinite (left));
    // Keeps only the second half second, so the onset of the filters does not count.
    const test::Signal settled (left.begin() + 24000, left.end());
    const auto spectrum = test::spectrumOf (settled, 48000.0);
    // Each partial band must hold over 30 times the energy of every in-between band.
    for (double hz : { 220.0, 440.0, 880.0 })
        for (double between : { 300.0, 600.0, 1300.0 })
            EXPECT_GT (bandEnergy (spectrum, hz), 30.0 * bandEnergy (spectrum, between)) << hz << " against " << between;
    // The make-up gain brings the narrow bands back to about the input's level.
    EXPECT_NEAR (test::toDb (test::rms (settled) / 0.3 * std::sqrt (3.0)), 0.0, 3.0);
    // Writes the output to a file for listening; nothing is asserted on it.
    test::writeWav ("space", "resonator-220.wav", { left, right }, 48000.0);
}

TEST (ChordResonatorTest, PartialsAboveTheLimitAreParkedAndSilent)
{
    struct Case
    {
        double rate;
        bool topValid;
    };
    // At 22050 Hz the limit is 0.42 x 22050 = 9261 Hz, and note 124 lies at about 10548 Hz, so it
    // is parked. At 48 kHz the limit is 20160 Hz, so the same note fits.
    for (const auto& c : { Case { 48000.0, true }, Case { 22050.0, false } })
    {
        ChordResonator r;
        r.prepare (c.rate);
        auto tones = kMuted;
        tones[0] = 100.0f;
        r.setTones (tones);
        // The input is one second of silence, which is long enough for the top partial's gain to
        // fade below 1e-4 once it is parked.
        test::Signal left ((std::size_t) c.rate, 0.0f), right = left;
        run (r, left, right, 1.0f);
        // The third partial sits two octaves, or 24 semitones, above tone 100, which gives note
        // 124.
        EXPECT_EQ (r.pitch (0, 2), 124.0f);
        if (c.topValid)
        {
            // Note 124 is 55 semitones above the 440 Hz reference at note 69.
            EXPECT_NEAR (r.frequency (0, 2), 440.0 * std::exp2 (55.0 / 12.0), 0.5);
            EXPECT_NEAR (r.gain (0, 2), 0.7f, 1.0e-3f);
        }
        else
        {
            // A parked partial's frequency is held at exactly 0.42 times the rate, and its gain
            // fades.
            EXPECT_EQ (r.frequency (0, 2), (float) (0.42 * c.rate));
            EXPECT_LT (r.gain (0, 2), 1.0e-4f);
            EXPECT_NEAR (r.gain (0, 1), 1.0f, 1.0e-3f); // note 112 still fits
        }
    }
}

TEST (ChordResonatorTest, MutingEveryStringFadesTheBankOut)
{
    ChordResonator r;
    r.prepare (48000.0);
    r.setTones ({ 40.0f, 45.0f, 50.0f, 55.0f, 59.0f, 64.0f });
    test::Signal left (24000, 0.0f), right = left;
    run (r, left, right, 1.0f);
    // Half a second at full gain shows that the strings were sounding before they are muted.
    EXPECT_NEAR (r.gain (5, 1), 1.0f, 1.0e-3f);
    r.setTones (kMuted);
    // 0.6 s of silence is enough time for every gain to fade below 1e-4.
    test::Signal later ((std::size_t) (0.6 * 48000), 0.0f), laterRight = later;
    run (r, later, laterRight, 1.0f);
    for (int t = 0; t < 6; ++t)
        for (int p = 0; p < 3; ++p)
            EXPECT_LT (r.gain (t, p), 1.0e-4f);
    EXPECT_EQ (r.pitch (5, 0), 64.0f); // a muted string keeps its pitch
}

TEST (ChordResonatorTest, TuneZeroLeavesTheSignalUntouchedOnceInactive)
{
    ChordResonator r;
    r.prepare (48000.0);
    r.setTones ({ 40.0f, 45.0f, 50.0f, 55.0f, 59.0f, 64.0f });
    const auto input = test::noise (4800, 0.5, 2);

    auto left = input, right = input;
    // A fresh resonator at tune 0 must pass the noise through with every sample equal.
    run (r, left, right, 0.0f);
    EXPECT_EQ (left, input);

    // Any tune above 0 makes the resonator active.
    run (r, left, right, 0.8f);
    EXPECT_TRUE (r.isActive());
    test::Signal one (64, 0.25f), oneRight = one;
    // The block passed here is not checked; it only serves to make the switch to inactive happen.
    r.process (one.data(), oneRight.data(), 64, 0.0f); // the call that goes inactive
    EXPECT_FALSE (r.isActive());
    left = input;
    right = input;
    run (r, left, right, 0.0f);
    EXPECT_EQ (left, input);
    EXPECT_EQ (right, input);
}

TEST (ChordResonatorTest, ABrokenInputDoesNotStickInTheBank)
{
    ChordResonator r;
    r.prepare (48000.0);
    r.setTones ({ 40.0f, 45.0f, 50.0f, 55.0f, 59.0f, 64.0f });
    // Each broken value is run through the same resonator in turn, so state left behind by one
    // value carries into the next.
    for (float broken : test::kBrokenValues)
    {
        test::Signal bad (64, broken), badRight = bad;
        r.process (bad.data(), badRight.data(), 64, 1.0f);
        EXPECT_TRUE (test::allFinite (bad)) << broken;
        auto left = test::noise (9600, 0.5, 3), right = left;
        run (r, left, right, 1.0f);
        ASSERT_TRUE (test::allFinite (left)) << broken;
        // The last 2400 samples (50 ms) must still carry sound, so the bank has not been left
        // stuck at silence.
        EXPECT_GT (test::rms (test::Signal (left.end() - 2400, left.end())), 1.0e-3) << broken;
    }
}
} // namespace chordResonatorTest
} // namespace velmora
