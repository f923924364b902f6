// The six-op FM model played through the voice at 48 kHz, each case from a small bank built as
// voice records and packed as the processor packs them.
#include "engine/models/SixOpTestBanks.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <vector>

namespace velmora
{
namespace
{
using namespace sixop;

TEST (SixOpFmEngine, ALoneCarrierPlaysTheNoteAcrossTheKeyboard)
{
    const auto bank = bankOf ({ loneCarrier() });
    // Octaves from note 24 to 108, eight notes, each 24000 samples with the first 2400 dropped.
    // noteHz includes kRateCorrection.
    for (int note = 24; note <= 108; note += 12)
    {
        const auto out = tail (play (bank, { (float) note, 24000 }), 2400);
        // The note's own frequency: the voice gives this model no note offset.
        const double expected = noteHz (note);
        EXPECT_NEAR (test::centsBetween (test::estimatePitchHz (out, kRate, expected * 0.8, expected * 1.25), expected), 0.0, 3.0) << note;
    }
}

TEST (SixOpFmEngine, OperatorFrequenciesFollowCoarseFineDetuneAndFixedMode)
{
    struct Case
    {
        int mode, coarse, fine, detune;
        float note;
        double hz;
        double toleranceCents;
    };
    const double a = noteHz (69);
    // Ratio mode: coarse 0 gives half, 1 unity, 3 three times; fine 50 multiplies by 1.5. Detune 7
    // is the centre, and 0 and 14 lie -10.55 and +10.16 cents from it, with a 0.4-cent tolerance.
    // Fixed mode ignores the note: coarse 2 is 100 Hz at notes 40 and 90 alike, coarse 3 is 1000
    // Hz, and fine 50 gives 316.2 = 100 x 10^0.5. Each is scaled by kRateCorrection.
    const Case cases[] = {
        { 0, 0, 0, 7, 69, a * 0.5, 1.0 },
        { 0, 1, 0, 7, 69, a, 1.0 },
        { 0, 3, 0, 7, 57, noteHz (57) * 3.0, 1.0 },
        { 0, 2, 50, 7, 57, noteHz (57) * 2.0 * 1.5, 1.0 },
        { 0, 1, 0, 0, 69, a * std::pow (2.0, -10.55 / 1200.0), 0.4 },
        { 0, 1, 0, 14, 69, a * std::pow (2.0, 10.16 / 1200.0), 0.4 },
        { 1, 2, 0, 7, 40, 100.0 * kRateCorrection, 1.0 },
        { 1, 2, 0, 7, 90, 100.0 * kRateCorrection, 1.0 },
        { 1, 3, 0, 7, 60, 1000.0 * kRateCorrection, 1.0 },
        { 1, 2, 50, 7, 60, 316.2 * kRateCorrection, 2.0 },
    };
    for (const auto& c : cases)
    {
        auto voice = loneCarrier();
        opByte (voice, 1, V::kOpMode) = (std::uint8_t) c.mode;
        opByte (voice, 1, V::kOpCoarse) = (std::uint8_t) c.coarse;
        opByte (voice, 1, V::kOpFine) = (std::uint8_t) c.fine;
        opByte (voice, 1, V::kOpDetune) = (std::uint8_t) c.detune;
        const auto out = tail (play (bankOf ({ voice }), { c.note, 24000 }), 2400);
        // Searched within 10% either side of the expected frequency.
        const double hz = test::estimatePitchHz (out, kRate, c.hz * 0.9, c.hz * 1.1);
        EXPECT_NEAR (test::centsBetween (hz, c.hz), 0.0, c.toleranceCents)
            << "mode " << c.mode << " coarse " << c.coarse << " fine " << c.fine << " detune " << c.detune << ": " << hz;
    }
}

// Carriers of each algorithm, operator numbers as the algorithm table draws them.
const std::array<std::set<int>, 32> kCarriers { {
    { 1, 3 }, { 1, 3 }, { 1, 4 }, { 1, 4 }, { 1, 3, 5 }, { 1, 3, 5 }, { 1, 3 }, { 1, 3 },
    { 1, 3 }, { 1, 4 }, { 1, 4 }, { 1, 3 }, { 1, 3 }, { 1, 3 }, { 1, 3 }, { 1 },
    { 1 }, { 1 }, { 1, 4, 5 }, { 1, 2, 4 }, { 1, 2, 4, 5 }, { 1, 3, 4, 5 }, { 1, 2, 4, 5 }, { 1, 2, 3, 4, 5 },
    { 1, 2, 3, 4, 5 }, { 1, 2, 4 }, { 1, 2, 4 }, { 1, 3, 6 }, { 1, 2, 3, 5 }, { 1, 2, 3, 6 }, { 1, 2, 3, 4, 5 }, { 1, 2, 3, 4, 5, 6 },
} };

TEST (SixOpFmEngine, EachSoloedOperatorIsHeardExactlyWhenItIsACarrier)
{
    // For each algorithm, a six-voice bank where voice op - 1 has only operator op at level 99,
    // picked by harmonicsFor. The last 480 of 4800 samples must exceed RMS 0.1 for a carrier and
    // stay below 1e-3 otherwise.
    for (int algorithm = 1; algorithm <= 32; ++algorithm)
    {
        std::vector<FmVoiceData> voices;
        for (int op = 1; op <= 6; ++op)
        {
            auto voice = silentVoice();
            voice[V::kAlgorithm] = (std::uint8_t) (algorithm - 1);
            opByte (voice, op, V::kOpOutputLevel) = 99;
            voices.push_back (voice);
        }
        const auto bank = bankOf (voices);
        for (int op = 1; op <= 6; ++op)
        {
            // Bank voice op - 1 sits in the middle of its harmonics step.
            const auto out = tail (play (bank, { 60.0f, 4800, harmonicsFor (op - 1) }), 480);
            const bool carrier = kCarriers[(std::size_t) (algorithm - 1)].count (op) > 0;
            if (carrier)
                EXPECT_GT (test::rms (out), 0.1) << "algorithm " << algorithm << " operator " << op;
            else
                EXPECT_LT (test::rms (out), 1e-3) << "algorithm " << algorithm << " operator " << op;
        }
    }
}

TEST (SixOpFmEngine, AModulatorAddsSidebandsAtTheCarrierPlusAndMinusItsMultiples)
{
    // Ratio m = 1.41 c. Sidebands at c +- m and c +- 2m (2.41 c, 0.41 c, 3.82 c, 1.82 c) must
    // exceed 1% of the carrier. 1.5 c, 2 c and 3 c lie off that series and must stay below 0.1%.
    const auto out = tail (play (bankOf ({ modulatedPair (75) }), { 57.0f, 48000 }), 2400);
    const double c = noteHz (57), m = 1.41 * c;
    const double carrier = test::amplitudeAt (out, kRate, c);
    for (double hz : { c + m, std::abs (c - m), c + 2 * m, std::abs (c - 2 * m) })
        EXPECT_GT (test::amplitudeAt (out, kRate, hz), 0.01 * carrier) << hz;
    for (double hz : { 1.5 * c, 2.0 * c, 3.0 * c })
        EXPECT_LT (test::amplitudeAt (out, kRate, hz), 1e-3 * carrier) << "nothing off the sideband series at " << hz;
}

TEST (SixOpFmEngine, AlgorithmThirtyTwoWithRatiosOneToSixPlaysSixPeaks)
{
    auto voice = silentVoice();
    for (int op = 1; op <= 6; ++op)
    {
        // All six operators are carriers in algorithm 32. Coarse 1 to 6 at equal level puts
        // harmonics 1 to 6 within 2% of each other, and the seventh below 0.1%.
        opByte (voice, op, V::kOpOutputLevel) = 60;
        opByte (voice, op, V::kOpCoarse) = (std::uint8_t) op;
    }
    const auto out = tail (play (bankOf ({ voice }), { 45.0f, 24000 }), 2400);
    const double f = noteHz (45);
    const auto harmonics = test::harmonicAmplitudes (out, kRate, f, 7);
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR (harmonics[(std::size_t) k], harmonics[0], 0.02 * harmonics[0]) << "harmonic " << k + 1;
    EXPECT_LT (harmonics[6], 1e-3 * harmonics[0]);
}

TEST (SixOpFmEngine, FeedbackZeroLeavesASineAndSevenAddsHarmonics)
{
    std::vector<FmVoiceData> voices;
    for (int feedback : { 0, 7 })
    {
        auto voice = silentVoice(); // operator 6 feeds itself back in algorithm 32
        opByte (voice, 6, V::kOpOutputLevel) = 70;
        voice[V::kFeedback] = (std::uint8_t) feedback;
        voices.push_back (voice);
    }
    const auto bank = bankOf (voices);
    const double f = noteHz (57);
    // Harmonics 0 picks voice 0 (feedback 0) and harmonicsFor (1) voice 1 (feedback 7). Fed back,
    // the second harmonic must exceed 10% of the fundamental and the third 2%.
    const auto sine = test::harmonicAmplitudes (tail (play (bank, { 57.0f, 24000, 0.0f }), 2400), kRate, f, 3);
    const auto fed = test::harmonicAmplitudes (tail (play (bank, { 57.0f, 24000, harmonicsFor (1) }), 2400), kRate, f, 3);
    EXPECT_LT (sine[1] + sine[2], 1e-3 * sine[0]) << "only the output's soft clip may add any";
    EXPECT_GT (fed[1], 0.1 * fed[0]);
    EXPECT_GT (fed[2], 0.02 * fed[0]);
}
} // namespace
} // namespace velmora
