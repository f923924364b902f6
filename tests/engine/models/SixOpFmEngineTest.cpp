// The six-op FM model played through the voice at 48 kHz, each case from a small bank built as
// voice records and packed as the processor packs them.
#include "engine/models/MacroOscillatorVoice.h"
#include "parameters/FmVoiceData.h"
#include "support/VoiceTestKit.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <vector>

namespace velmora
{
namespace
{
using test::Signal;
using test::VoiceEvent;
using test::VoiceScript;
using V = FmVoiceData;
using Bank = std::array<std::uint8_t, kPackedFmBankBytes>;

constexpr double kRate = 48000.0;
constexpr double kRateCorrection = 48000.0 / 47872.34;

std::uint8_t& opByte (FmVoiceData& voice, int op, int field) { return voice[(std::size_t) (V::operatorOffset (op - 1) + field)]; }

// Algorithm 32 with every operator silent: each test turns on what it listens to. Envelopes jump
// to full level and hold; nothing follows velocity, key position or the LFO.
FmVoiceData silentVoice()
{
    FmVoiceData voice;
    makeInitFmVoice (voice);
    for (int op = 1; op <= 6; ++op)
    {
        const std::uint8_t block[V::kOperatorBytes] = { 99, 99, 99, 99, 99, 99, 99, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 7 };
        std::copy (std::begin (block), std::end (block), voice.bytes.begin() + V::operatorOffset (op - 1));
    }
    voice[V::kAlgorithm] = 31;
    voice[V::kFeedback] = 0;
    voice[V::kLfoPitchDepth] = voice[V::kLfoAmpDepth] = 0;
    return voice;
}

FmVoiceData loneCarrier (int level = 99)
{
    auto voice = silentVoice();
    opByte (voice, 1, V::kOpOutputLevel) = (std::uint8_t) level;
    return voice;
}

Bank bankOf (const std::vector<FmVoiceData>& voices)
{
    Bank bank {};
    packFmBank (voices.data(), (int) voices.size(), bank.data());
    return bank;
}

struct Play
{
    float note = 60.0f;
    int samples = 24000;
    float harmonics = 0.0f;
    float timbre = 0.5f;
    float morph = 0.5f;
    float accent = 0.8f;
    int noteOffAt = -1;
};

Signal play (const Bank& bank, const Play& p)
{
    VoiceScript script;
    script.controls = { kSixOpModel, p.harmonics, p.timbre, p.morph, p.note };
    script.samples = p.samples;
    script.fmBank = bank.data();
    script.events = { { 0, VoiceEvent::Type::noteOn, (int) p.note, p.accent } };
    if (p.noteOffAt >= 0)
        script.events.push_back ({ p.noteOffAt, VoiceEvent::Type::noteOff });
    return test::renderVoice (script);
}

Signal tail (const Signal& s, int from) { return Signal (s.begin() + from, s.end()); }

double noteHz (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0) * kRateCorrection; }

TEST (SixOpFmEngine, ALoneCarrierPlaysTheNoteAcrossTheKeyboard)
{
    const auto bank = bankOf ({ loneCarrier() });
    for (int note = 24; note <= 108; note += 12)
    {
        const auto out = tail (play (bank, { (float) note, 24000 }), 2400);
        const double expected = noteHz (note);
        EXPECT_NEAR (expected, test::expectedFundamentalHz (kSixOpModel, (float) note), 1e-6 * expected) << "the model's note offset is 0";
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
            const auto out = tail (play (bank, { 60.0f, 4800, ((float) (op - 1) + 0.5f) / 32.64f }), 480);
            const bool carrier = kCarriers[(std::size_t) (algorithm - 1)].count (op) > 0;
            if (carrier)
                EXPECT_GT (test::rms (out), 0.1) << "algorithm " << algorithm << " operator " << op;
            else
                EXPECT_LT (test::rms (out), 1e-3) << "algorithm " << algorithm << " operator " << op;
        }
    }
}

// Algorithm 1 with operator 2 (ratio 1.41) modulating operator 1 (ratio 1).
FmVoiceData modulatedPair (int modulatorLevel)
{
    auto voice = loneCarrier (80);
    voice[V::kAlgorithm] = 0;
    opByte (voice, 2, V::kOpOutputLevel) = (std::uint8_t) modulatorLevel;
    opByte (voice, 2, V::kOpFine) = 41;
    return voice;
}

TEST (SixOpFmEngine, AModulatorAddsSidebandsAtTheCarrierPlusAndMinusItsMultiples)
{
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
    const auto sine = test::harmonicAmplitudes (tail (play (bank, { 57.0f, 24000, 0.0f }), 2400), kRate, f, 3);
    const auto fed = test::harmonicAmplitudes (tail (play (bank, { 57.0f, 24000, 1.5f / 32.64f }), 2400), kRate, f, 3);
    EXPECT_LT (sine[1] + sine[2], 1e-3 * sine[0]) << "only the output's soft clip may add any";
    EXPECT_GT (fed[1], 0.1 * fed[0]);
    EXPECT_GT (fed[2], 0.02 * fed[0]);
}
} // namespace
} // namespace velmora
