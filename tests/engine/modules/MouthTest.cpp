/*
 * Checks the mouth effect, a vowel formant bank or a low-pass filter with drive, talk and breath.
 * It compares the effect with its settings mapping and with analytic responses, and checks that
 * output does not depend on chunk length or SIMD width. It also feeds broken settings and inputs
 * and counts allocations. Rig bundles a Mouth with the MouthBreath passed to each processChunk
 * call, prepares both at one rate and applies the settings once. Tests that sweep settings call
 * setSettings before each chunk themselves.
 */
#include "engine/modules/Mouth.h"

#include "parameters/SoundPatch.h"
#include "support/AllocationCounter.h"
#include "support/DspTestKit.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>

namespace velmora
{
namespace mouthTest
{
namespace
{
constexpr double kPi = 3.141592653589793;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Only the mouth fields are set, and the patch goes through mouthSettings, so each test gets the
// same clamping the chain applies.
MouthSettings settingsFor (int mode, float vowel, float open, float talk = 0.0f, float breath = 0.0f)
{
    FxPatch p;
    p.mouthMode = mode;
    p.mouthVowel = vowel;
    p.mouthOpen = open;
    p.mouthTalk = talk;
    p.mouthBreath = breath;
    return mouthSettings (p);
}

struct Rig
{
    Mouth mouth;
    MouthBreath breath;

    // Settings are applied once here; run does not apply them again per chunk.
    explicit Rig (const MouthSettings& s, double rate = 48000.0)
    {
        mouth.prepare (rate);
        breath.prepare (rate);
        mouth.setSettings (s);
    }

    // The last chunk is cut to what remains: 100 samples with chunk 64 run as 64, then 36.
    void run (float* left, float* right, int total, int chunk = 64)
    {
        for (int start = 0; start < total; start += chunk)
            mouth.processChunk (left + start, right + start, std::min (chunk, total - start), breath);
    }

    // The left channel's small-signal response, the right fed the same.
    double gainDbAt (double hz, double rate = 48000.0)
    {
        test::Signal other (64);
        return test::gainDbAt ([&] (float* x, int n) {
            std::copy (x, x + n, other.begin());
            mouth.processChunk (x, other.data(), n, breath);
        }, rate, hz, 0.0005, 0.5, 0.5, 64);
    }
};

// The band-pass output of the trapezoidal state-variable filter: s / (s^2 + k s + 1) with s
// the prewarped bilinear map of z.
std::complex<double> bandPass (double fc, double k, double hz, double rate)
{
    // g = tan(pi fc / rate) is the prewarp, so the analog corner lands exactly on fc after the
    // bilinear map.
    const double g = std::tan (kPi * fc / rate);
    // zi is z^-1 on the unit circle at hz.
    const auto zi = std::polar (1.0, -2.0 * kPi * hz / rate);
    const auto s = (1.0 - zi) / (1.0 + zi) / g;
    // At hz == fc, s is j and the denominator is k j, so the peak gain is 1/k; with k 0.45 that is
    // about 2.22.
    return s / (s * s + k * s + 1.0);
}
} // namespace

TEST (MouthSettings, TheChainsValuesForEachKnob)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    // Vowel 0, 0.5 and 1 give 20, 600 and 18000 Hz, which is 20 * 900^vowel: 20 * 30 = 600 and 20
    // * 900 = 18000.
    EXPECT_FLOAT_EQ (settingsFor (1, 0.0f, 0.5f).cutoffTarget, 20.0f);
    EXPECT_NEAR (settingsFor (1, 0.5f, 0.5f).cutoffTarget, 600.0f, 0.01f);
    EXPECT_FLOAT_EQ (settingsFor (1, 1.0f, 0.5f).cutoffTarget, 18000.0f);
    EXPECT_FLOAT_EQ (settingsFor (1, 1.0f, 0.5f).outputGain, 1.0f);
    // Vowel mode (0) gets an output gain of 2.2, while filter mode (1) stays at unity.
    EXPECT_FLOAT_EQ (settingsFor (0, 1.0f, 0.5f).outputGain, 2.2f);
    EXPECT_EQ (settingsFor (1, 1.0f, 0.5f).mode, Mouth::kFilter);
    // Open 1 gives drive 3, and open 0 gives drive 1.
    EXPECT_FLOAT_EQ (settingsFor (0, 0.2f, 1.0f).drive, 3.0f);
    EXPECT_FLOAT_EQ (settingsFor (0, 0.2f, 0.0f).drive, 1.0f);

    // With NaN, huge and negative huge values, vowel falls back to 0.5, open clamps to 1, talk
    // clamps to 0 and a NaN breath becomes 0.
    const auto broken = settingsFor (0, kNaN, 1e30f, -1e30f, kNaN);
    EXPECT_FLOAT_EQ (broken.vowel, 0.5f);
    EXPECT_FLOAT_EQ (broken.open, 1.0f);
    EXPECT_FLOAT_EQ (broken.talk, 0.0f);
    EXPECT_FLOAT_EQ (broken.breath, 0.0f);
}

TEST (Mouth, FilterModeIsSixDecibelsDownAtItsCutoffAndFallsTwelvePerOctave)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    for (const float vowel : { 0.0f, 0.5f, 1.0f })
    {
        Rig rig (settingsFor (1, vowel, 0.0f));
        // fc = 20 * 900^vowel gives 20, 600 and 18000 Hz.
        const double fc = 20.0 * std::pow (900.0, (double) vowel);
        // -6.02 dB is half amplitude.
        EXPECT_NEAR (rig.gainDbAt (fc), -6.02, 0.1) << fc;
        // At vowel 1 the cutoff is 18 kHz, so four and eight times it lie past the 24 kHz Nyquist,
        // and the slope check is skipped.
        if (vowel < 1.0f)
        {
            // The level drops between two and three octaves above the cutoff; a two-pole low-pass
            // loses 12 dB per octave there.
            const double above = rig.gainDbAt (4.0 * fc) - rig.gainDbAt (8.0 * fc);
            EXPECT_NEAR (above, 12.0, 0.6) << fc;
        }
    }
}

TEST (Mouth, OpenFullyGivesTheStrongestResonanceAndMoreDrive)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    Rig rig (settingsFor (0, 0.3f, 1.0f));
    // update(32) advances the control values by one 32-sample block; the exact equalities below
    // show that the fully open targets are read after it.
    rig.mouth.update (32);
    EXPECT_FLOAT_EQ (rig.mouth.lowPassDamping(), 0.06f);
    EXPECT_FLOAT_EQ (rig.mouth.formantDamping(), 0.15f);
    EXPECT_FLOAT_EQ (rig.mouth.driveAmount(), 3.0f);
}

TEST (Mouth, VowelModeIsTheSumOfItsThreeFormantBandPasses)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    // With vowel 0 and open 0, the expected response is 2.2 times 0.9 times the sum of three
    // band-passes. They sit at 730, 1090 and 2440 Hz with weights 1, 0.5 and 0.18, all with
    // damping 0.45.
    Rig rig (settingsFor (0, 0.0f, 0.0f));
    for (const double hz : { 200.0, 730.0, 900.0, 1090.0, 1700.0, 2440.0, 5000.0 })
    {
        std::complex<double> sum;
        const double fc[3] = { 730.0, 1090.0, 2440.0 }, gain[3] = { 1.0, 0.5, 0.18 };
        for (int i = 0; i < 3; ++i)
            sum += gain[i] * bandPass (fc[i], 0.45, hz, 48000.0);
        // The frequencies sit on, between and outside the formants, all within 0.3 dB.
        EXPECT_NEAR (rig.gainDbAt (hz), test::toDb (2.2 * 0.9 * std::abs (sum)), 0.3) << hz;
    }
}

TEST (Mouth, TheVowelKnobAtItsEndIsExactlyTheLastVowel)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    Rig rig (settingsFor (0, 1.0f, 0.5f));
    test::Signal l (48000, 0.0f), r (48000, 0.0f);
    // One second of silence lets the smoothed vowel settle; EXPECT_EQ demands the exact end
    // values, not near ones.
    rig.run (l.data(), r.data(), 48000);
    EXPECT_EQ (rig.mouth.smoothedVowelValue(), 1.0f);
    // Vowel 1 gives formants at 300, 870 and 2240 Hz with gains 1, 0.4 and 0.12.
    EXPECT_EQ (rig.mouth.formantFrequency (0), 300.0f);
    EXPECT_EQ (rig.mouth.formantFrequency (1), 870.0f);
    EXPECT_EQ (rig.mouth.formantFrequency (2), 2240.0f);
    EXPECT_FLOAT_EQ (rig.mouth.formantGain (0), 1.0f);
    EXPECT_FLOAT_EQ (rig.mouth.formantGain (1), 0.4f);
    EXPECT_FLOAT_EQ (rig.mouth.formantGain (2), 0.12f);
}

TEST (Mouth, TalkLetsTheInputsEnvelopeMoveTheFilterAndOnlyThen)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    for (const int mode : { Mouth::kVowel, Mouth::kFilter })
    {
        auto measure = [&] (float talk, double amplitude) {
            Rig rig (settingsFor (mode, 0.3f, 0.5f, talk));
            auto l = test::noise (9600, amplitude, 1), r = test::noise (9600, amplitude, 2);
            rig.run (l.data(), r.data(), 9600);
            return std::make_pair (rig.mouth.currentCutoff(), rig.mouth.formantFrequency (1));
        };
        // With talk at 0, silence and loud noise leave the cutoff and the second formant
        // bit-identical.
        EXPECT_EQ (measure (0.0f, 0.0), measure (0.0f, 0.9)) << mode;
        const auto quiet = measure (1.0f, 0.0), loud = measure (1.0f, 0.9);
        // With talk at 1, loud input lifts the cutoff more than 30 % above its value in silence.
        EXPECT_GT (loud.first, quiet.first * 1.3f) << mode;
        EXPECT_NE (loud.second, quiet.second) << mode;
    }
}

TEST (MouthBreath, AtTheThresholdAddsNothingAndTheFollowersStandStill)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    MouthBreath breath;
    breath.prepare (48000.0);
    float l = 0.5f, r = -0.25f;
    breath.apply (l, r, 0.5f);
    // A single apply at 0.5 already moves both followers; the left input of 0.5 is larger than the
    // right's 0.25, so its follower is higher.
    const float followLeft = breath.follower (0), followRight = breath.follower (1);
    EXPECT_GT (followLeft, 0.0f);
    EXPECT_GT (followRight, 0.0f);
    EXPECT_LT (followRight, followLeft);
    // The threshold itself, zero, a negative amount and NaN must each leave the samples and both
    // followers exactly as they were.
    for (const float amount : { 0.002f, 0.0f, -1.0f, kNaN })
    {
        float a = 0.5f, b = -0.25f;
        breath.apply (a, b, amount);
        EXPECT_EQ (a, 0.5f);
        EXPECT_EQ (b, -0.25f);
        EXPECT_EQ (breath.follower (0), followLeft);
        EXPECT_EQ (breath.follower (1), followRight);
    }

    // Breath follows the playing: nothing in silence, noise at the input's level when it plays.
    Rig rig (settingsFor (1, 1.0f, 0.0f, 0.0f, 1.0f));
    // Filter mode at vowel 1 (an 18 kHz cutoff) with breath 1, and the first check is that silence
    // stays exactly zero.
    test::Signal quietL (4800, 0.0f), quietR (4800, 0.0f);
    rig.run (quietL.data(), quietR.data(), 4800);
    EXPECT_EQ (test::peak (quietL), 0.0);
    auto toneL = test::sine (200.0, 48000.0, 9600, 0.3), toneR = toneL;
    rig.run (toneL.data(), toneR.data(), 9600);
    // The first 4800 samples of the tone are skipped while the followers rise.
    const auto spectrum = test::spectrumOf (test::Signal (toneL.begin() + 4800, toneL.end()), 48000.0);
    // The 200 Hz tone's energy lies in 150 to 250 Hz, and breath noise must add at least a
    // thousandth of that between 2 and 16 kHz.
    EXPECT_GT (spectrum.energyBetween (2000.0, 16000.0), 1e-3 * spectrum.energyBetween (150.0, 250.0));
}

TEST (Mouth, FullScaleInputAtFullResonanceKeepsTheBandPassStatesWithinFour)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    for (const int mode : { Mouth::kVowel, Mouth::kFilter })
    {
        Rig rig (settingsFor (mode, 0.4f, 1.0f, 1.0f));
        float largest = 0.0f;
        for (int i = 0; i < 48000; ++i)
        {
            // update runs every 32 samples and process runs per sample and per channel, standing
            // in for processChunk.
            if (i % 32 == 0)
                rig.mouth.update (32);
            // A full-scale square near the resonances.
            const float x = (i / 40) % 2 == 0 ? 1.0f : -1.0f;
            // The left channel gets x and the right gets -x.
            const float y = rig.mouth.process (0, x);
            rig.mouth.process (1, -x);
            ASSERT_TRUE (std::isfinite (y));
            // Only channel 0's four band-pass states are tracked.
            for (int f = 0; f < 4; ++f)
                largest = std::max (largest, std::abs (rig.mouth.bandPassState (0, f)));
        }
        // At full resonance the states must still rise above 1 but stay within 4.
        EXPECT_LE (largest, 4.0f) << mode;
        EXPECT_GT (largest, 1.0f) << mode;
    }
}

TEST (Mouth, ChunksOfThirtyTwoAndSixtyFourGiveTheSameOutput)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    for (const int mode : { Mouth::kVowel, Mouth::kFilter })
    {
        const auto inL = test::noise (20000, 0.5, 1), inR = test::noise (20000, 0.5, 2);
        auto render = [&] (int chunk) {
            // At 44.1 kHz with talk, breath and drive all in use, every stateful part must carry
            // across chunk borders identically.
            Rig rig (settingsFor (mode, 0.7f, 0.8f, 0.5f, 0.4f), 44100.0);
            auto l = inL, r = inR;
            rig.run (l.data(), r.data(), 20000, chunk);
            return l;
        };
        const auto a = render (64), b = render (32);
        // memcmp demands the same bits, not nearly equal floats.
        EXPECT_EQ (std::memcmp (a.data(), b.data(), sizeof (float) * a.size()), 0) << mode;
    }
    // This part checks nothing: it renders a three-second vowel sweep to a file for listening.
    Rig vowels (settingsFor (0, 0.0f, 0.7f, 0.3f, 0.3f));
    auto l = test::sine (110.0, 48000.0, 48000 * 3, 0.4);
    auto r = l;
    // A sweep through the vowels, as the chain's smoothing would deliver it.
    for (int start = 0; start < (int) l.size(); start += 64)
    {
        // The vowel rises from 0 to just under 1 across the signal, in 64-sample steps.
        vowels.mouth.setSettings (settingsFor (0, (float) start / (float) l.size(), 0.7f, 0.3f, 0.3f));
        vowels.mouth.processChunk (l.data() + start, r.data() + start, 64, vowels.breath);
    }
    test::writeWav ("mouth", "vowel-sweep-110.wav", { l, r }, 48000.0);
}

// Where the processor has AVX both channels' filters share one eight-float register; the
// four-float form must give the same bits in either mode, through vowel and cutoff sweeps with
// talk and breath, odd chunk lengths and loud input, the states left behind included.
TEST (Mouth, EightAndFourWideFiltersGiveTheSameBits)
{
    // Without AVX the eight-wide path cannot run, so there is nothing to compare.
    if (! processorHasAvx())
        GTEST_SKIP() << "no AVX here: only the four-float form runs";
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    for (const int mode : { Mouth::kVowel, Mouth::kFilter })
    {
        const int total = 24000;
        // Left noise at amplitude 2 drives the filters hard while the right stays at 0.3, so the
        // two channels sharing a register differ.
        const auto inL = test::noise (total, 2.0, 3), inR = test::noise (total, 0.3, 4);
        auto render = [&] (bool eightWide, std::vector<float>& states) {
            Rig rig (settingsFor (mode, 0.0f, 0.9f, 0.6f, 0.5f), 44100.0);
            auto l = inL, r = inR;
            for (int start = 0, c = 0; start < total; ++c)
            {
                // Chunk lengths run from 1 to 97: 1, 38, 75, 15, and so on.
                const int n = std::min (1 + (c * 37) % 97, total - start);
                rig.mouth.setSettings (settingsFor (mode, (float) start / (float) total, 0.9f, 0.6f, 0.5f));
                rig.mouth.processChunk (l.data() + start, r.data() + start, n, rig.breath, eightWide);
                start += n;
                // All eight states are recorded after every chunk, so the comparison covers each
                // chunk border, not just the end.
                for (int ch = 0; ch < 2; ++ch)
                    for (int f = 0; f < 4; ++f)
                        states.push_back (rig.mouth.bandPassState (ch, f));
            }
            // The right channel is appended after the left so that one memcmp covers both.
            l.insert (l.end(), r.begin(), r.end());
            return l;
        };
        std::vector<float> statesFour, statesEight;
        const auto four = render (false, statesFour), eight = render (true, statesEight);
        EXPECT_EQ (std::memcmp (four.data(), eight.data(), sizeof (float) * four.size()), 0) << mode;
        EXPECT_EQ (std::memcmp (statesFour.data(), statesEight.data(), sizeof (float) * statesFour.size()), 0) << mode;
    }
}

TEST (Mouth, BrokenSettingsAndInputsGiveFiniteOutputFromTheNextChunkOn)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    for (const double rate : test::kTestSampleRates)
        for (const int mode : { Mouth::kVowel, Mouth::kFilter })
            for (const float b : test::kBrokenValues)
            {
                // Every field after the mode is set straight to the broken value, without
                // mouthSettings' clamping.
                Rig rig ({ mode, b, b, b, b, b, b, b }, rate);
                auto l = test::noise (1280, 0.5, 1), r = test::noise (1280, 0.5, 2);
                rig.run (l.data(), r.data(), 1280);
                EXPECT_TRUE (test::allFinite (l) && test::allFinite (r)) << b << " at " << rate;

                // Good settings, then one chunk of broken input: that chunk's output may be
                // anything, but the fresh noise after it must come out finite.
                rig.mouth.setSettings (settingsFor (mode, 0.5f, 1.0f, 1.0f, 1.0f));
                test::Signal badL (64, b), badR (64, b);
                rig.run (badL.data(), badR.data(), 64);
                l = test::noise (1280, 0.5, 1);
                r = test::noise (1280, 0.5, 2);
                rig.run (l.data(), r.data(), 1280);
                EXPECT_TRUE (test::allFinite (l) && test::allFinite (r)) << mode << " " << b << " at " << rate;
            }
}

TEST (Mouth, ProcessAllocatesNothing)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    Rig rig (settingsFor (0, 0.4f, 0.6f, 0.5f, 0.5f));
    auto l = test::noise (4096, 0.5, 1), r = test::noise (4096, 0.5, 2);
    // Counting starts here, so both renders and the mode switch through setSettings must allocate
    // nothing.
    test::AllocationCounter counter;
    rig.run (l.data(), r.data(), 4096);
    rig.mouth.setSettings (settingsFor (1, 0.4f, 0.6f, 0.5f, 0.5f));
    rig.run (l.data(), r.data(), 4096);
    EXPECT_EQ (counter.count(), 0);
}
} // namespace mouthTest
} // namespace velmora
