// Levels, envelopes and the LFO of the six-op FM model, measured on audio through the voice.
#include "engine/models/SixOpLfo.h"
#include "engine/models/SixOpPatch.h"
#include "engine/models/SixOpTestBanks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmora
{
namespace
{
using namespace sixop;

constexpr int kTurn = 48; // a voice renders once per two 24-sample blocks

// The peak of each 48-sample window: the amplitude a voice reached in that turn.
std::vector<double> turnPeaks (const Signal& s)
{
    std::vector<double> peaks;
    for (std::size_t i = 0; i + kTurn <= s.size(); i += kTurn)
        peaks.push_back (test::peak (s.data() + i, kTurn));
    return peaks;
}

// The time (in samples, at window centres, interpolated) at which the turn peaks first fall to
// `db` below `referenceDb`, searching from sample `from`; -1 if they never do.
double fallTime (const Signal& s, double referenceDb, double db, int from)
{
    const auto peaks = turnPeaks (s);
    const double threshold = referenceDb - db;
    for (std::size_t w = (std::size_t) (from / kTurn) + 1; w < peaks.size(); ++w)
    {
        const double a = test::toDb (peaks[w - 1]), b = test::toDb (peaks[w]);
        if (b <= threshold && a > threshold)
            return ((double) w - 1.0 + (a - threshold) / (a - b)) * kTurn + kTurn / 2.0;
    }
    return -1.0;
}

// dB per level unit of an operator: the level moves the amplitude by 2^(0.98815 x).
constexpr double kDbPerUnit = 6.0206 * 0.98815;

// A carrier at a fixed 1000 Hz (one cycle per turn) with output level 85, so the soft clip stays
// out of the way. Stage 2 sits at level 60.
FmVoiceData decayingCarrier (int rate2, int rate4)
{
    auto voice = loneCarrier (85);
    opByte (voice, 1, V::kOpMode) = 1;
    opByte (voice, 1, V::kOpCoarse) = 3;
    const std::uint8_t rates[4] = { 99, (std::uint8_t) rate2, 99, (std::uint8_t) rate4 };
    const std::uint8_t levels[4] = { 99, 60, 60, 0 };
    for (int k = 0; k < 4; ++k)
    {
        opByte (voice, 1, V::kOpEgRates + k) = rates[k];
        opByte (voice, 1, V::kOpEgLevels + k) = levels[k];
    }
    return voice;
}

// Samples a falling stage of rate r takes over `units` level units at envelope scale 1.
double fallSamples (int r, double units)
{
    const int x = 41 * r;
    const double base = (double) ((4 | ((x >> 6) & 3)) << ((x >> 8) + 2)) / 16777216.0;
    return units / (base * 44100.0 / 47872.34);
}

TEST (SixOpFmEngineLevels, OutputLevelEightStepsDownHalvesTheCarrier)
{
    const auto bank = bankOf ({ loneCarrier (91), loneCarrier (83) });
    const double loud = test::rms (tail (play (bank, { 60.0f, 9600, harmonicsFor (0) }), 2400));
    const double soft = test::rms (tail (play (bank, { 60.0f, 9600, harmonicsFor (1) }), 2400));
    EXPECT_NEAR (test::toDb (loud / soft), kDbPerUnit, 0.2);
}

TEST (SixOpFmEngineLevels, FallingStagesTakeTheTimeOfTheirRateAndMorphScalesIt)
{
    // Level 99 to 60 at output level 85 is 4.75 units; the stage starts after the first turn,
    // which begins at sample 72 (the slot's first turn only sets the patch up).
    const double units = 4.75;
    struct Case
    {
        int rate;
        float morph;
        double scale;
    };
    for (const Case c : { Case { 80, 0.5f, 1.0 }, Case { 60, 0.5f, 1.0 }, Case { 60, 0.25f, 4.0 }, Case { 60, 1.0f, 1.0 / 16.0 } })
    {
        SCOPED_TRACE (testing::Message() << "rate " << c.rate << " morph " << c.morph);
        const double stage = fallSamples (c.rate, units) / c.scale;
        const auto out = play (bankOf ({ decayingCarrier (c.rate, 99) }), { 60.0f, (int) (stage * 1.3) + 4800, 0.0f, 0.5f, c.morph });
        const double bottomDb = test::toDb (turnPeaks (out).back());
        const double middle = fallTime (out, bottomDb + units * kDbPerUnit, units * kDbPerUnit / 2.0, 120);
        // Within a turn; the slowest stage adds up over a thousand turns in single precision.
        EXPECT_NEAR (middle, 120.0 + stage / 2.0, std::max (1.0 * kTurn, 0.002 * stage));
    }
}

TEST (SixOpFmEngineLevels, ReleasesRunFastestAtMorphPointThree)
{
    // From the held level 60 at rate 60 toward silence; timed over the first 20 dB.
    const auto bank = bankOf ({ decayingCarrier (99, 60) });
    const int off = 4800;
    auto releaseTime = [&] (float morph) {
        const auto out = play (bank, { 60.0f, 48000, 0.0f, 0.5f, morph, 0.8f, off });
        return fallTime (out, test::toDb (turnPeaks (out)[(std::size_t) (off / kTurn) - 1]), 20.0, off) - off;
    };
    const double fastest = releaseTime (0.3f);
    EXPECT_NEAR (fastest, fallSamples (60, 20.0 / kDbPerUnit), 1.5 * kTurn);
    EXPECT_NEAR (releaseTime (0.5f) / fastest, std::pow (2.0, 1.6), 0.1);
    EXPECT_NEAR (releaseTime (0.1f) / fastest, std::pow (2.0, 1.6), 0.1);
}

TEST (SixOpFmEngineLevels, KeyVelocitySensitivityScalesTheLevelByTheCubeRootOfTheAccent)
{
    auto deaf = loneCarrier (80), keen = loneCarrier (80);
    opByte (keen, 1, V::kOpKeyVelocity) = 7;
    const auto bank = bankOf ({ deaf, keen });
    auto level = [&] (int voice, float accent) {
        return test::rms (tail (play (bank, { 60.0f, 7200, harmonicsFor (voice), 0.5f, 0.5f, accent }), 2400));
    };
    EXPECT_EQ (level (0, 0.3f), level (0, 1.0f));
    // The cube root read in sixteenths with linear steps: 0.3 lies 0.8 of the way from 4 to 5.
    const double root03 = std::cbrt (4.0 / 16.0) + 0.8 * (std::cbrt (5.0 / 16.0) - std::cbrt (4.0 / 16.0));
    const double expectedDb = 7.0 * 16.0 * (1.0 - root03) * 0.125 * kDbPerUnit;
    EXPECT_NEAR (test::toDb (level (1, 1.0f) / level (1, 0.3f)), expectedDb, 0.3);
}

TEST (SixOpFmEngineLevels, TimbreMovesOnlyTheModulatorsUpToTheirHeadroom)
{
    const auto bank = bankOf ({ modulatedPair (50), modulatedPair (99), loneCarrier (80) });
    const double c = noteHz (57), sideband = c + 1.41 * c;
    auto sidebandAt = [&] (int voice, float timbre) {
        return test::amplitudeAt (tail (play (bank, { 57.0f, 9600, harmonicsFor (voice), timbre }), 2400), kRate, sideband);
    };
    const double dark = sidebandAt (0, 0.0f), neutral = sidebandAt (0, 0.5f), bright = sidebandAt (0, 1.0f);
    // Two level units are a factor of 3.93 in the modulator's amplitude; the sideband follows it
    // closely while the modulation index is small.
    EXPECT_NEAR (neutral / dark, 3.93, 0.2);
    EXPECT_NEAR (bright / neutral, 3.8, 0.4);
    // (The silent operators of the algorithm are modulators too and move a little.)
    EXPECT_NEAR (sidebandAt (1, 1.0f) / sidebandAt (1, 0.5f), 1.0, 1e-3) << "a modulator at full output level has no headroom left";

    const auto carrierAt = [&] (float timbre) { return play (bank, { 57.0f, 4800, harmonicsFor (2), timbre }); };
    EXPECT_EQ (carrierAt (0.0f), carrierAt (0.5f));
    EXPECT_EQ (carrierAt (1.0f), carrierAt (0.5f));
}

TEST (SixOpFmEngineLevels, TheLfoTremoloRunsAtItsSpeed)
{
    auto voice = loneCarrier (85);
    opByte (voice, 1, V::kOpMode) = 1;
    opByte (voice, 1, V::kOpCoarse) = 3;
    opByte (voice, 1, V::kOpAmpModSensitivity) = 3;
    voice[V::kLfoSpeed] = 50;
    voice[V::kLfoDelay] = 0;
    voice[V::kLfoAmpDepth] = 99;
    const auto out = play (bankOf ({ voice }), { 60.0f, 96000 });
    auto peaks = turnPeaks (tail (out, 4800));
    Signal envelope (peaks.begin(), peaks.end());
    const double mean = test::rms (envelope);
    for (auto& e : envelope)
        e -= (float) mean;
    EXPECT_NEAR (test::estimatePitchHz (envelope, 1000.0, 4.0, 20.0), 8.28, 0.03);
}

TEST (SixOpFmEngineLevels, TheLfoDelayOfZeroFadesInWithinTheFirstStep)
{
    SixOpPatch patch;
    patch.bytes[FmVoiceData::kLfoDelay] = 0;
    SixOpLfo lfo;
    lfo.setUp (patch);
    lfo.step (24);
    EXPECT_EQ (lfo.fade(), 1.0f);
    patch.bytes[FmVoiceData::kLfoDelay] = 50;
    lfo = {};
    lfo.setUp (patch);
    lfo.step (24);
    EXPECT_EQ (lfo.fade(), 0.0f);
}

TEST (SixOpFmEngineLevels, PitchModulationAndThePitchEnvelopeShiftThePitch)
{
    auto swing = loneCarrier (85);
    swing[V::kLfoSpeed] = 6; // 0.97 Hz: half a second per half cycle
    swing[V::kLfoWave] = 3;  // square: low for the first half
    swing[V::kLfoKeySync] = 1;
    swing[V::kLfoDelay] = 0;
    swing[V::kLfoPitchDepth] = 99;
    swing[V::kPitchModSensitivity] = 7;
    auto raised = loneCarrier (85);
    for (int k = 0; k < 4; ++k)
        raised[V::kPitchEgLevels + k] = 82;
    const auto bank = bankOf ({ swing, raised });
    const double f = noteHz (60);

    const auto swung = play (bank, { 60.0f, 48000, harmonicsFor (0) });
    const Signal low (swung.begin() + 2400, swung.begin() + 21600), high (swung.begin() + 27600, swung.begin() + 46800);
    EXPECT_NEAR (test::centsBetween (test::estimatePitchHz (low, kRate, f / 2.5, f), f), -1188.0, 3.0);
    EXPECT_NEAR (test::centsBetween (test::estimatePitchHz (high, kRate, f, f * 2.5), f), 1188.0, 3.0);

    const auto up = tail (play (bank, { 60.0f, 24000, harmonicsFor (1) }), 2400);
    EXPECT_NEAR (test::centsBetween (test::estimatePitchHz (up, kRate, f * 1.5, f * 2.5), f), 1202.5, 2.0);
}
} // namespace
} // namespace velmora
