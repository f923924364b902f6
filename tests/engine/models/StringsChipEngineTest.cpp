/*
 * Tests a chord bank, three oscillators and the Strings and Chip models. The bank turns harmonics
 * into one of eleven chords with hysteresis (select), then spreads the chord over kChipSlots
 * ratios and amplitudes by timbre (computeInversion); init and reset come first on a small arena.
 * The divide-down voice, the synced square and the stepped triangle are rendered directly in
 * 24-sample blocks at frequencies in cycles per sample, so Hz is f times 48000, and are measured
 * against naive waveforms, broken phases and pitch. The two models are played through the test kit
 * at 48 kHz.
 */
#include "engine/dsp/Pitch.h"
#include "engine/models/ChipEngine.h"
#include "engine/models/ChipVoices.h"
#include "engine/models/ChordBank.h"
#include "engine/models/StringsEngine.h"
#include "engine/models/StringsParts.h"
#include "support/VoiceTestKit.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace velmora
{
namespace stringsChipEngineTest
{
namespace
{
// Model indices for the test kit, passed as the first control.
constexpr int kStrings = 9;
constexpr int kChip = 10;
constexpr double kRate = 48000.0;

// Controls go to the kit in the order model, harmonics, timbre, morph, note; the same order is
// used when the six-op tests fill VoiceControls.
test::Signal playModel (int model, float note, float harmonics, float timbre, float morph, int samples = 24000)
{
    return test::playSteady ({ model, harmonics, timbre, morph, note }, samples);
}

TEST (ChordBank, HarmonicsPicksTheChordWithHysteresis)
{
    // Both of the arena's pointers point at the same 256 bytes. The bank is inited and reset
    // before the first select, so the first step starts from the bank's reset state.
    std::vector<std::uint8_t> memory (256);
    EngineArena arena { memory.data(), memory.data(), memory.size(), memory.size() };
    ChordBank bank;
    bank.init (arena);
    bank.reset();
    // The scaled value is 11.22 x harmonics - 0.5; a chord boundary must be passed by 0.075.
    auto at = [] (float scaled) { return (scaled + 0.5f) / 11.22f; };
    struct Step
    {
        float scaled;
        int chord;
    };
    const Step steps[] = { { 0.0f, 0 }, { 0.55f, 0 }, { 0.6f, 1 }, { 0.45f, 1 }, { 0.4f, 0 }, { 9.58f, 10 }, { 9.45f, 10 }, { 9.4f, 9 } };
    for (const auto& s : steps)
        EXPECT_EQ (bank.select (at (s.scaled)), s.chord) << s.scaled;
    EXPECT_EQ (bank.select (0.0f), 0);
    EXPECT_EQ (bank.select (1.0f), 10);
    // select (1.0) left chord 10 selected (scaled 10.72), whose ratios are root, major third,
    // fifth and octave.
    EXPECT_FLOAT_EQ (bank.ratios()[1], semitonesToRatio (4.0f));
    EXPECT_FLOAT_EQ (bank.ratios()[3], 2.0f);
}

TEST (ChordBank, InversionGivesEverySlotOneNoteAndKeepsTheTotalLevel)
{
    std::vector<std::uint8_t> memory (256);
    EngineArena arena { memory.data(), memory.data(), memory.size(), memory.size() };
    ChordBank bank;
    bank.init (arena);
    bank.reset();
    bank.select (1.0f); // 0, 4, 7, 12
    const float* r = bank.ratios();
    const float nan = std::numeric_limits<float>::quiet_NaN();

    // Ratios and amplitudes expected in each of the kChipSlots slots. At timbre 0 the four notes
    // sit two octaves down (r / 4) and at 1 three octaves up (8 r), with the fifth slot at zero
    // level both times. At 0.525 the moving note's 0.25 is split evenly, 0.125 at r[2] in slot 0
    // and 0.125 at 2 r[2] in slot 4.
    struct Case
    {
        float timbre;
        float ratio[kChipSlots], amplitude[kChipSlots];
    };
    const Case cases[] = {
        { 0.0f, { r[0] / 4, r[1] / 4, r[2] / 4, r[3] / 4, r[0] / 2 }, { 0.25f, 0.25f, 0.25f, 0.25f, 0.0f } },
        { 1.0f, { 8 * r[0], 8 * r[1], 8 * r[2], 8 * r[3], 16 * r[0] }, { 0.25f, 0.25f, 0.25f, 0.25f, 0.0f } },
        // Half way: note 0 an octave up in slot 2, note 1 in slot 3 beside it, note 2 moving.
        { 0.5f, { r[2], r[3], 2 * r[0], 2 * r[1], 2 * r[2] }, { 0.25f, 0.25f, 0.25f, 0.25f, 0.0f } },
        { 0.525f, { r[2], r[3], 2 * r[0], 2 * r[1], 2 * r[2] }, { 0.125f, 0.25f, 0.25f, 0.25f, 0.125f } },
    };
    for (const auto& c : cases)
    {
        float ratio[kChipSlots], amplitude[kChipSlots];
        bank.computeInversion (c.timbre, ratio, amplitude);
        for (int v = 0; v < kChipSlots; ++v)
        {
            EXPECT_NEAR (ratio[v], c.ratio[v], 1e-5f) << "timbre " << c.timbre << " slot " << v;
            EXPECT_NEAR (amplitude[v], c.amplitude[v], 1e-5f) << "timbre " << c.timbre << " slot " << v;
        }
    }
    // 21 timbres from 0 to 1 in steps of 0.05. The outputs are prefilled with NaN, so a slot that
    // computeInversion leaves unwritten fails the finite check. The amplitudes must sum to 1
    // within 1e-6.
    for (int k = 0; k <= 20; ++k)
    {
        float ratio[kChipSlots] = { nan, nan, nan, nan, nan }, amplitude[kChipSlots] = { nan, nan, nan, nan, nan };
        bank.computeInversion ((float) k / 20.0f, ratio, amplitude);
        float total = 0.0f;
        for (int v = 0; v < kChipSlots; ++v)
        {
            EXPECT_TRUE (std::isfinite (ratio[v]) && ratio[v] > 0.0f) << k << " " << v;
            EXPECT_TRUE (std::isfinite (amplitude[v])) << k << " " << v;
            total += amplitude[v];
        }
        EXPECT_NEAR (total, 1.0f, 1e-6f) << k;
    }
}

// Notes 84 and 96 for one second each, both voices fed in 24-sample blocks. Weight row 0 is the
// saw alone; the square runs at morph 0.5.
TEST (StringsAndChipVoices, PutFarLessEnergyOffTheHarmonicSeriesThanNaiveWaveforms)
{
    juce::ScopedNoDenormals noDenormals;
    const int samples = 48000;
    float weights[7] = { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f }; // registration row 0: a saw
    for (float note : { 84.0f, 96.0f })
    {
        const float f = noteToFrequency (note);
        const double hz = f * kRate;
        test::Signal organ ((size_t) samples, 0.0f), square ((size_t) samples, 0.0f);
        DivideDownVoice divider;
        SyncSquareVoice voice;
        for (int i = 0; i < samples; i += 24)
        {
            divider.render (f, weights, 0.25f, organ.data() + i, 24);
            voice.render (f, 0.5f, square.data() + i, 24);
        }
        // The slave runs at 0.9986 of the master and restarts with it: within a cycle the square
        // turns at phase 0.5 / 0.9986.
        const double ratio = SyncSquareVoice::syncRatio (0.5f);
        // Phase p runs over [0, 1) of the master cycle; scaling it by the sync ratio flips the
        // naive square at p = 0.5 / ratio. The naive saw swings from -0.25 to 0.25.
        const auto naiveSquare = test::naiveWave (f, samples, [ratio] (double p) { return p * ratio >= 0.5 ? 1.0 : -1.0; });
        const auto naiveSaw = test::naiveWave (f, samples, [] (double p) { return 0.5 * (p - 0.5); });
        struct Case
        {
            // Holds references to the four signals above, which outlive the loop.
            const char* name;
            const test::Signal& bandLimited;
            const test::Signal& naive;
        };
        for (const auto& c : { Case { "divide-down saw", organ, naiveSaw }, Case { "synced square", square, naiveSquare } })
        {
            const double measured = test::offHarmonicEnergyRatio (c.bandLimited, kRate, hz, 12.0, kRate / 2);
            const double reference = test::offHarmonicEnergyRatio (c.naive, kRate, hz, 12.0, kRate / 2);
            // Reference over measured off-harmonic share, in dB; above 12 dB means about 16 times
            // less energy off the series (10^1.2 = 15.85).
            const double gainDb = 10.0 * std::log10 (reference / measured);
            std::printf ("%s note %.0f: %.1f dB less off-harmonic energy than naive\n", c.name, note, gainDb);
            EXPECT_GT (gainDb, 12.0) << c.name << " at note " << note;
        }
    }
}

TEST (SyncSquareVoice, MorphSetsTheSyncRatioFromAPlainSquareToAFifthHarmonicPeak)
{
    juce::ScopedNoDenormals noDenormals;
    // 0.004 cycles per sample is 192 Hz at 48 kHz.
    const float f = 0.004f;
    auto render = [f] (float morph) {
        SyncSquareVoice voice;
        test::Signal out (48000);
        for (size_t i = 0; i < out.size(); i += 24)
            voice.render (f, 0.995f * morph, out.data() + i, 24);
        return test::harmonicAmplitudes (out, kRate, f * kRate, 8);
    };
    // Nearly a plain square: even harmonics below -40 dB and the third at 1/3 of the fundamental
    // (-9.5 dB) within 1 dB.
    const auto plain = render (0.5f);
    for (int h : { 2, 4, 6, 8 })
        EXPECT_LT (test::toDb (plain[(size_t) h - 1] / plain[0]), -40.0) << "even harmonic " << h;
    EXPECT_NEAR (test::toDb (plain[2] / plain[0]), test::toDb (1.0 / 3.0), 1.0);

    EXPECT_NEAR (SyncSquareVoice::syncRatio (0.995f), 4.92f, 0.01f);
    EXPECT_NEAR (SyncSquareVoice::syncRatio (0.0f), 0.51f, 1e-6f);
    const auto bright = render (1.0f);
    // Of the first eight harmonics, the fifth (index 4, plus 1) must be the loudest at full morph.
    EXPECT_EQ (std::max_element (bright.begin(), bright.end()) - bright.begin() + 1, 5);
}

TEST (SyncSquareVoice, RestartsWhenItsPhasesAreBroken)
{
    juce::ScopedNoDenormals noDenormals;
    // NaN, 7, -3 and infinity are each written into one phase, master or slave, after a first
    // block. Two more blocks follow, and both phases must be back in [0, 1).
    for (float broken : { std::numeric_limits<float>::quiet_NaN(), 7.0f, -3.0f, std::numeric_limits<float>::infinity() })
        for (bool master : { true, false })
        {
            SyncSquareVoice voice;
            std::vector<float> out (48);
            voice.render (0.01f, 0.3f, out.data(), 24);
            (master ? voice.oscillator.masterPhase : voice.oscillator.slavePhase) = broken;
            voice.render (0.01f, 0.3f, out.data(), 24);
            voice.render (0.01f, 0.3f, out.data() + 24, 24);
            // out's first 24 samples were overwritten by the block after the break. Samples 2 to
            // 47 are checked.
            EXPECT_TRUE (test::allFinite (out.data() + 2, 46)) << broken << " " << master;
            EXPECT_TRUE (voice.oscillator.masterPhase >= 0.0f && voice.oscillator.masterPhase < 1.0f) << broken;
            EXPECT_TRUE (voice.oscillator.slavePhase >= 0.0f && voice.oscillator.slavePhase < 1.0f) << broken;
        }
}

TEST (StepTriangle, IsSteppedAtLowPitchesAndSmoothFromAThirtySecondCycle)
{
    juce::ScopedNoDenormals noDenormals;
    struct Case
    {
        float f;
        bool stepped;
    };
    // 1/256 and 1/64 cycles per sample should come out stepped; 1/32 and 0.05 smooth.
    for (const auto& c : { Case { 1.0f / 256.0f, true }, Case { 1.0f / 64.0f, true }, Case { 1.0f / 32.0f, false }, Case { 0.05f, false } })
    {
        StepTriangle bass;
        test::Signal out (24000);
        for (size_t i = 0; i < out.size(); i += 24)
            bass.render (c.f, out.data() + i, 24);
        const test::Signal steady (out.begin() + 2400, out.end());
        // Pitch within 0.05 Hz of f times 48000 and peak below 1.05, from sample 2400 on.
        EXPECT_NEAR (test::estimatePitchHz (steady, kRate, 0.97 * c.f * kRate, 1.03 * c.f * kRate), c.f * kRate, 0.05) << c.f;
        EXPECT_LT (test::peak (steady), 1.05) << c.f;
        // A staircase holds its level between steps: many samples repeat the previous one. A
        // smooth triangle moves on every sample but its peaks.
        int held = 0;
        for (size_t i = 1; i < steady.size(); ++i)
            held += std::abs (steady[i] - steady[i - 1]) < 1e-6f ? 1 : 0;
        const double heldShare = (double) held / (double) steady.size();
        // Harmonic 31 is where a 32-step staircase leaves its mark; a triangle has almost none.
        const auto partials = test::harmonicAmplitudes (steady, kRate, c.f * kRate, c.f * 31.0f < 0.5f ? 31 : 1);
        if (c.stepped)
        {
            // The held-sample share is checked only at 1/256. The 1/64 case is judged by its
            // harmonic 31 alone, which must stay above -40 dB.
            if (c.f < 1.0f / 128.0f)
            {
                EXPECT_GT (heldShare, 0.5) << c.f;
            }
            EXPECT_GT (test::toDb (partials.back() / partials[0]), -40.0) << c.f;
        }
        else
        {
            EXPECT_LT (heldShare, 0.02) << c.f;
            if (partials.size() == 31)
            {
                EXPECT_LT (test::toDb (partials.back() / partials[0]), -55.0) << c.f;
            }
        }
    }
}

TEST (Strings, HarmonicsPicksTheChord)
{
    const float note = 69.0f;
    // The fundamental the kit expects for this model and note, scaled by 0.998.
    const double root = 0.998 * test::expectedFundamentalHz (kStrings, note);
    // Harmonics 1 selects chord 10 (root, third, fifth, octave); harmonics 0 selects chord 0,
    // which has no major third, so that frequency must stay below 1% of the root.
    const auto major = playModel (kStrings, note, 1.0f, 0.5f, 0.0f, 48000);
    const auto doubled = playModel (kStrings, note, 0.0f, 0.5f, 0.0f, 48000);
    const double rootLevel = test::amplitudeAt (major, kRate, root);
    for (double semitones : { 4.0, 7.0, 12.0 })
    {
        const double hz = root * std::pow (2.0, semitones / 12.0);
        EXPECT_GT (test::amplitudeAt (major, kRate, hz), 0.3 * rootLevel) << semitones;
    }
    EXPECT_LT (test::amplitudeAt (doubled, kRate, root * std::pow (2.0, 4.0 / 12.0)), 0.01 * rootLevel);
}

TEST (Strings, MorphMovesThroughTheRegistrations)
{
    // Row 0 is the note's saw alone; row 10 (reached at morph 1, 0.999 of the way from row 9)
    // a square. Chord 0 holds the root and its octave, so harmonic 4 comes from the saws only.
    const float note = 57.0f;
    const double f0 = 0.998 * test::expectedFundamentalHz (kStrings, note);
    // Harmonic 4 against the fundamental: above -10 dB for the saw row, below -35 dB for the
    // square row at morph 1.
    const auto saw = test::harmonicAmplitudes (playModel (kStrings, note, 0.0f, 0.5f, 0.0f, 48000), kRate, f0, 4);
    const auto square = test::harmonicAmplitudes (playModel (kStrings, note, 0.0f, 0.5f, 1.0f, 48000), kRate, f0, 4);
    std::printf ("Strings harmonic 4 against 1: %.1f dB at morph 0, %.1f dB at morph 1\n", test::toDb (saw[3] / saw[0]),
                 test::toDb (square[3] / square[0]));
    EXPECT_GT (test::toDb (saw[3] / saw[0]), -10.0);
    EXPECT_LT (test::toDb (square[3] / square[0]), -35.0);
}

TEST (Strings, TimbreOpensTheFiltersAndAwayFromTheMiddleBroadensThePartials)
{
    const float note = 60.0f;
    double previous = 0.0;
    // With harmonics 0.9 and morph 0.3, each timbre step must raise the spectral centroid by more
    // than 10% over the one before.
    for (float timbre : { 0.0f, 0.15f, 0.3f, 0.45f })
    {
        const double centroid = test::spectralCentroidHz (playModel (kStrings, note, 0.9f, timbre, 0.3f), kRate);
        std::printf ("Strings timbre %.2f: centroid %.0f Hz\n", timbre, centroid);
        EXPECT_GT (centroid, previous * 1.1) << timbre;
        previous = centroid;
    }

    // The share of a partial's neighbourhood (40 Hz each side) lying more than 2 Hz from it:
    // nothing without the ensemble, spread by its moving delays at either end, more at the deeper
    // end.
    const double root = 0.998 * test::expectedFundamentalHz (kStrings, 69.0f);
    auto spread = [&] (float timbre) {
        // 1 << 17 = 131072 samples, so the 2 Hz band around the root is resolved. Spread is 1
        // minus the energy within 2 Hz over the energy within 40 Hz: below 0.1% at timbre 0.5,
        // above 0.5% at 0 and above 10% at 1.
        const auto out = playModel (kStrings, 69.0f, 1.0f, timbre, 0.0f, 1 << 17);
        const auto spectrum = test::spectrumOf (out, kRate);
        return 1.0 - spectrum.energyBetween (root - 2.0, root + 2.0) / spectrum.energyBetween (root - 40.0, root + 40.0);
    };
    const double steady = spread (0.5f), shallow = spread (0.0f), deep = spread (1.0f);
    std::printf ("Strings partial spread: %.5f at timbre 0.5, %.5f at 0, %.5f at 1\n", steady, shallow, deep);
    EXPECT_LT (steady, 1e-3);
    EXPECT_GT (shallow, 5e-3);
    EXPECT_GT (deep, 0.1);
}

TEST (Strings, VoicesTooHighForTheirPhaseAddNothing)
{
    // Every chord note at 0.125 cycles per sample or more: the engine's gain is 0, so silence.
    StringsEngine engine;
    test::EngineRig rig (engine);
    ModelParams params;
    params.note = 116.0f;
    params.harmonics = 0.0f;
    // Asserted first, so the test stops if note 116 does not reach 0.125 cycles per sample. The
    // whole 480-sample render must then be exactly zero.
    ASSERT_GE (0.998f * noteToFrequency (params.note), 0.125f);
    const auto out = rig.render (params, 480);
    EXPECT_EQ (test::peak (out.out), 0.0);

    // A note above 4 steps of the divider's phase per sample leaves the voice untouched.
    DivideDownVoice voice;
    const float weights[7] = { 1.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f };
    std::vector<float> buffer (24, 0.0f);
    // A first block at 0.01 gives the divider state to copy. The block at 0.51 must leave the
    // 0.5-filled buffer as it was, and leave phase, frequency and gains equal to the copy.
    voice.render (0.01f, weights, 0.25f, buffer.data(), 24);
    const DivideDownVoice before = voice;
    std::vector<float> high (24, 0.5f);
    voice.render (0.51f, weights, 0.25f, high.data(), 24);
    EXPECT_EQ (high, std::vector<float> (24, 0.5f));
    EXPECT_EQ (voice.phase, before.phase);
    EXPECT_EQ (voice.frequency, before.frequency);
    EXPECT_EQ (voice.gains, before.gains);
}

TEST (Chip, PlaysItsChordOnTheSquaresAndLeavesTheVoiceUnenveloped)
{
    ChipEngine engine;
    test::EngineRig rig (engine);
    ModelParams params;
    params.note = 57.0f;
    params.harmonics = 1.0f; // 0, 4, 7, 12
    params.timbre = 0.0f;    // every note two octaves down in its own slot
    params.morph = 0.5f;
    // The voice clears the flag before each block; Chip clears it too, so it must read false
    // even where it was set.
    const auto out = rig.render (params, 48000, (int) kEngineBlockSize, true);
    EXPECT_FALSE (out.enveloped);
    // Timbre 0 puts every note two octaves down, hence the factor 0.25. After the first 2400
    // samples, root, third, fifth and octave above it must each exceed 0.15.
    const double root = 0.25 * noteToFrequency (params.note) * kRate;
    const test::Signal tone (out.out.begin() + 2400, out.out.end());
    for (double semitones : { 0.0, 4.0, 7.0, 12.0 })
        EXPECT_GT (test::amplitudeAt (tone, kRate, root * std::pow (2.0, semitones / 12.0)), 0.15) << semitones;
}
} // namespace
} // namespace stringsChipEngineTest
} // namespace velmora
