/*
 * Tests the stereo chorus and the pieces around it. Patch fields are mapped to swirl and ensemble
 * settings with clamps and defaults, a width law scales the side signal, and rotation oscillators
 * have to hold their amplitude. Processing is checked for tap timing and energy, for a level and
 * spectral spread under depth, for bit-exact output across chunk sizes, for recovery from broken
 * values, and for making no allocations. Every chorus is set up through prepareForChain, which
 * calls prepare, then setSettings, then sets the tap gain targets, and is then driven in chunks
 * through processChunk.
 */
#include "engine/modules/Chorus.h"

#include "parameters/SoundPatch.h"
#include "support/AllocationCounter.h"
#include "support/DspTestKit.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace velmora
{
namespace chorusTest
{
namespace
{
constexpr double kPi = 3.141592653589793;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Sets the rate first, then the settings, then the tap gain targets that the chain itself uses.
void prepareForChain (Chorus& chorus, double rate, const ChorusSettings& s)
{
    chorus.prepare (rate);
    chorus.setSettings (s);
    chorus.setTapGainTargets (Chorus::kChainTapTargets);
}

// Processes the signal in place in chunks of `chunk` samples, with a shorter last chunk when total
// is not a multiple of it.
void run (Chorus& chorus, float* left, float* right, int total, int chunk = 64)
{
    for (int start = 0; start < total; start += chunk)
        chorus.processChunk (left + start, right + start, std::min (chunk, total - start));
}
} // namespace

TEST (ChorusSettings, SwirlAndEnsembleTakeTheirRatesAndDepthsAndWidenWithDepth)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    FxPatch p;
    // A rate of 20 is above the swirl maximum and comes out clamped to 8, while an ensemble rate
    // of 0.001 is raised to 0.01.
    p.swirlRate = 20.0f;
    p.swirlDepth = 0.5f;
    p.ensembleRate = 0.001f;
    // A depth of 1e30 is clamped to 1. The expected widths fit 0.3 + 0.7 x depth: 0.65 at depth
    // 0.5 and 1.0 at depth 1.
    p.ensembleDepth = 1e30f;
    const auto swirl = swirlChorusSettings (p);
    EXPECT_FLOAT_EQ (swirl.rate, 8.0f);
    EXPECT_FLOAT_EQ (swirl.depth, 0.5f);
    EXPECT_FLOAT_EQ (swirl.width, 0.65f);
    const auto ensemble = ensembleChorusSettings (p);
    EXPECT_FLOAT_EQ (ensemble.rate, 0.01f);
    EXPECT_FLOAT_EQ (ensemble.depth, 1.0f);
    EXPECT_FLOAT_EQ (ensemble.width, 1.0f);

    // NaN values fall back to defaults: a rate of 0.3 and a depth of 0.5. The width then follows
    // the default depth, giving 0.65.
    p.swirlRate = kNaN;
    p.ensembleDepth = kNaN;
    EXPECT_FLOAT_EQ (swirlChorusSettings (p).rate, 0.3f);
    EXPECT_FLOAT_EQ (ensembleChorusSettings (p).depth, 0.5f);
    EXPECT_FLOAT_EQ (ensembleChorusSettings (p).width, 0.65f);
}

TEST (Chorus, TheWidthLawSpreadsTheSideByUpToTwoPointThree)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    const struct
    {
        // Each case gives two wet inputs and a width, along with the two outputs that widen must
        // produce.
        float wet1, wet2, width, out1, out2;
    } cases[] = {
        { 1.0f, 0.0f, 0.0f, 1.0f, 0.0f },
        { 1.0f, 0.0f, 1.0f, 1.65f, -0.65f },
        { 0.4f, 0.4f, 1.0f, 0.4f, 0.4f },
        { 0.5f, -0.5f, 0.5f, 0.825f, -0.825f },
    };
    for (const auto& c : cases)
    {
        float a = 0, b = 0;
        // widen is called as a static function of Chorus, so no chorus instance has to be
        // prepared.
        Chorus::widen (c.wet1, c.wet2, c.width, a, b);
        EXPECT_NEAR (a, c.out1, 1e-6f);
        EXPECT_NEAR (b, c.out2, 1e-6f);
    }
}

TEST (Chorus, RotationOscillatorsKeepTheirAmplitudeForTenMinutesAtEightHertz)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    std::array<RotationOscillator, Chorus::kTaps> oscillators;
    for (int k = 0; k < Chorus::kTaps; ++k)
    {
        // The oscillators start evenly spaced around the circle, each at its own phase and at unit
        // amplitude.
        const double angle = 2.0 * kPi * k / Chorus::kTaps;
        // The third value is 2 sin(pi x 8 / 48000), the coefficient for 8 Hz at 48 kHz.
        oscillators[(size_t) k] = { (float) std::sin (angle), (float) std::cos (angle), (float) (2.0 * std::sin (kPi * 8.0 / 48000.0)) };
    }
    double smallest = 1.0, largest = 1.0;
    // Ten minutes at 48 kHz, with the amplitude checked after every 64 steps, which is how often a
    // chunk boundary would come.
    for (long i = 0; i < 600L * 48000L; i += 64)
    {
        for (int j = 0; j < 64; ++j)
            for (auto& osc : oscillators)
                osc.advance();
        for (const auto& osc : oscillators)
        {
            const double a = std::sqrt ((double) osc.sine * osc.sine + (double) osc.cosine * osc.cosine);
            smallest = std::min (smallest, a);
            largest = std::max (largest, a);
        }
    }
    EXPECT_GT (smallest, 0.99);
    EXPECT_LT (largest, 1.01);
}

TEST (Chorus, WithoutDepthTheFourTapsAreAveragedThroughAllpassesThatKeepTheEnergy)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    Chorus chorus;
    // Rate 0.5, with no depth and no width, so the taps stay fixed and only their averaging is
    // tested.
    prepareForChain (chorus, 48000.0, { 0.5f, 0.0f, 0.0f });
    test::Signal left (9600, 0.0f), right (9600, 0.0f);
    run (chorus, left.data(), right.data(), 4800); // the tap gains ramp in over 30 ms
    EXPECT_FLOAT_EQ (chorus.tapGain (0, 0), 1.0f);
    EXPECT_FLOAT_EQ (chorus.tapGain (1, 4), 0.0f);
    // A single unit impulse on the left input, placed once the ramps have finished.
    left[4800] = 1.0f;
    run (chorus, left.data() + 4800, right.data() + 4800, 4800);
    // The first tap is 5 ms: nothing comes out before it.
    EXPECT_LT (test::peak (left.data() + 4801, 239), 1e-6);
    // Four equal taps at a quarter each, allpasses keep energy, the wet scale 0.6667: with width
    // 0 the left channel carries half the wet signal plus half the side, the right the rest.
    double energy = 0.0;
    for (int i = 4800; i < 9600; ++i)
        energy += (double) left[(size_t) i] * left[(size_t) i];
    // 4 x (1/16) x 0.6667² is about 0.111.
    const double wetEnergy = 4.0 * (0.25 * 0.25) * 0.6667 * 0.6667;
    EXPECT_NEAR (energy, wetEnergy, wetEnergy * 0.01);
    // The right output stays below 1e-6 for the whole impulse response.
    EXPECT_LT (test::peak (right.data() + 4800, 4800), 1e-6);
}

TEST (Chorus, DepthSweepsTheTapsAndTheOutputStaysAtTheInputsLevel)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    Chorus chorus;
    // Full swirl depth at 1.5 Hz on two different sine tones, 440 Hz on the left and 660 Hz on the
    // right.
    prepareForChain (chorus, 48000.0, swirlChorusSettings ([] { FxPatch p; p.swirlDepth = 1.0f; p.swirlRate = 1.5f; return p; }()));
    auto left = test::sine (440.0, 48000.0, 96000, 0.5), right = test::sine (660.0, 48000.0, 96000, 0.5);
    run (chorus, left.data(), right.data(), 96000);
    EXPECT_TRUE (test::allFinite (left) && test::allFinite (right));
    // The first 100 ms are skipped. The input's RMS is about 0.354, and the output must land
    // between 0.1 and 0.6.
    const double level = test::rms (left.data() + 4800, 96000 - 4800);
    EXPECT_GT (level, 0.1);
    EXPECT_LT (level, 0.6);
    // The swept delays spread the tone: energy lands beside 440 Hz.
    const auto spectrum = test::spectrumOf (test::Signal (left.begin() + 4800, left.end()), 48000.0);
    // The bands on either side of 440 Hz must hold more than 1e-4 of the centre band's energy.
    EXPECT_GT (spectrum.energyBetween (400.0, 432.0) + spectrum.energyBetween (448.0, 480.0), 1e-4 * spectrum.energyBetween (432.0, 448.0));
    test::writeWav ("chorus", "swirl-depth1-440-660.wav", { left, right }, 48000.0);
}

TEST (Chorus, ChunksOfThirtyTwoAndSixtyFourGiveTheSameOutput)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    const auto inL = test::noise (20000, 0.5, 1), inR = test::noise (20000, 0.5, 2);
    auto render = [&] (int chunk) {
        Chorus chorus;
        // Nonzero depth and width at 44.1 kHz, so the swept delays and the widening are both
        // involved in the comparison.
        prepareForChain (chorus, 44100.0, { 2.0f, 0.8f, 0.86f });
        auto l = inL, r = inR;
        run (chorus, l.data(), r.data(), 20000, chunk);
        return l;
    };
    const auto a = render (64), b = render (32);
    // The output must be bit-identical whether the chorus runs in chunks of 64 or of 32.
    EXPECT_EQ (std::memcmp (a.data(), b.data(), sizeof (float) * a.size()), 0);
}

TEST (Chorus, BrokenSettingsAndInputsGiveFiniteOutputFromTheNextChunkOn)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    for (const double rate : test::kTestSampleRates)
        for (const float b : test::kBrokenValues)
        {
            Chorus chorus;
            // Every setting is broken at once, at every test rate.
            prepareForChain (chorus, rate, { b, b, b });
            auto l = test::noise (640, 0.5, 1), r = test::noise (640, 0.5, 2);
            run (chorus, l.data(), r.data(), 640);
            EXPECT_TRUE (test::allFinite (l) && test::allFinite (r)) << b << " at " << rate;

            // The settings are valid again, but the next chunk of input holds only broken values;
            // the clean noise after it must come out finite.
            chorus.setSettings ({ 1.0f, 1.0f, 1.0f });
            test::Signal badL (64, b), badR (64, b);
            run (chorus, badL.data(), badR.data(), 64);
            l = test::noise (640, 0.5, 1);
            r = test::noise (640, 0.5, 2);
            run (chorus, l.data(), r.data(), 640);
            EXPECT_TRUE (test::allFinite (l) && test::allFinite (r)) << b << " at " << rate;
        }
}

TEST (Chorus, ProcessAllocatesNothing)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    Chorus chorus;
    prepareForChain (chorus, 48000.0, { 1.0f, 1.0f, 1.0f });
    auto l = test::noise (4096, 0.5, 1), r = test::noise (4096, 0.5, 2);
    // The counter covers both processing and reset.
    test::AllocationCounter counter;
    run (chorus, l.data(), r.data(), 4096);
    chorus.reset();
    EXPECT_EQ (counter.count(), 0);
}
} // namespace chorusTest
} // namespace velmora
