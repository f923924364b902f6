// The struck bar, measured on rendered audio: where its modes lie, how bright and how long it
// rings, and what the smoothed HARMONICS and the mode limit do.
#include "engine/models/BarEngine.h"
#include "support/VoiceTestKit.h"

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace velmora
{
// Named rather than anonymous: the helpers stay apart from other files' in a unity build.
namespace bar_test
{
constexpr int kBar = 15;
constexpr double kRate = 48000.0;
// HARMONICS glides at 1 % per block: a second lets it settle before the strike.
constexpr int kSettle = 48000;

test::Signal bar (float note, float harmonics, float timbre, float morph, int samples = 24000)
{
    return test::strike ({ kBar, harmonics, timbre, morph, note }, samples, kSettle);
}

// The lowest `count` spectral peaks within `rangeDb` of the strongest, refined to a fraction of
// a cent.
std::vector<double> lowestPeaksHz (const test::Signal& s, int count, double rangeDb = 40.0)
{
    const auto spectrum = test::spectrumOf (s, kRate);
    const auto& m = spectrum.magnitude;
    const double floor = *std::max_element (m.begin(), m.end()) * std::pow (10.0, -rangeDb / 20.0);
    std::vector<double> peaks;
    for (size_t k = 2; k + 1 < m.size() && (int) peaks.size() < count; ++k)
        if (m[k] > floor && m[k] > m[k - 1] && m[k] >= m[k + 1])
            peaks.push_back (test::estimatePitchHz (s, kRate, (k - 2) * spectrum.binHz(), (k + 2) * spectrum.binHz()));
    return peaks;
}

TEST (BarEngine, TakesOnlyItsScratchFromTheArena)
{
    std::vector<std::uint8_t> memory (ModelEngine::kArenaBytes);
    EngineArena arena { memory.data(), memory.data(), memory.size(), memory.size() };
    BarEngine engine;
    engine.init (arena);
    EXPECT_EQ (arena.size - arena.free, 96u);

    EngineArena small { memory.data(), memory.data(), 95, 95 };
    engine.init (small);
    std::vector<float> out (kEngineBlockSize, 1.0f), aux (kEngineBlockSize);
    ModelParams params;
    params.trigger = kTriggerNoteStarted | kTriggerGateHeld;
    engine.render (params, out.data(), aux.data(), out.size(), nullptr);
    EXPECT_EQ (out, std::vector<float> (kEngineBlockSize, 0.0f));
}

TEST (BarEngine, ItsModesLieOnTheHarmonicsOfTheNoteAtHarmonicsOneQuarter)
{
    for (float note : { 28.0f, 40.0f, 52.0f, 64.0f, 76.0f, 88.0f, 96.0f })
    {
        const auto out = bar (note, 0.25f, 0.7f, 0.8f, 24000);
        ASSERT_TRUE (test::allFinite (out));
        const double f0 = test::expectedFundamentalHz (kBar, note);
        for (int k = 1; k <= 3; ++k)
        {
            const double measured = test::estimatePitchHz (out, kRate, k * f0 * 0.97, k * f0 * 1.03);
            EXPECT_NEAR (test::centsBetween (measured, k * f0), 0.0, 3.0) << "note " << note << " partial " << k;
        }
    }
}

TEST (BarEngine, HarmonicsMovesTheModesAndTimbreAndMorphShapeTheRing)
{
    const float note = 48.0f;
    // HARMONICS 0 pulls the modes below the harmonics, 1 spreads them wide.
    for (float harmonics : { 0.0f, 0.25f, 1.0f })
    {
        const auto peaks = lowestPeaksHz (bar (note, harmonics, 0.7f, 0.7f, 48000), 3);
        ASSERT_EQ (peaks.size(), 3u) << harmonics;
        const double second = peaks[1] / peaks[0], third = peaks[2] / peaks[0];
        std::printf ("Bar harmonics %.2f: modes at 1 : %.3f : %.3f\n", harmonics, second, third);
        if (harmonics == 0.0f)
        {
            EXPECT_LT (second, 1.95);
            EXPECT_LT (third, 2.9);
        }
        else if (harmonics == 1.0f)
        {
            EXPECT_GT (second, 4.0);
            EXPECT_GT (third, 2.0 * second);
        }
        else
        {
            EXPECT_NEAR (second, 2.0, 0.002);
            EXPECT_NEAR (third, 3.0, 0.003);
        }
    }

    // TIMBRE brightens the strike.
    double previous = 0.0;
    for (float timbre : { 0.0f, 0.5f, 1.0f })
    {
        const double centroid = test::spectralCentroidHz (bar (note, 0.3f, timbre, 0.5f, 4800), kRate);
        std::printf ("Bar timbre %.1f: centroid %.0f Hz\n", timbre, centroid);
        EXPECT_GT (centroid, 1.2 * previous) << timbre;
        previous = centroid;
    }

    // MORPH lengthens the decay.
    previous = 0.0;
    for (float morph : { 0.0f, 0.4f, 0.7f })
    {
        const double seconds = test::decaySeconds (bar (note, 0.3f, 0.5f, morph, 6 * 48000), 40.0);
        std::printf ("Bar morph %.1f: falls 40 dB in %.2f s\n", morph, seconds);
        EXPECT_GT (seconds, 1.5 * previous) << morph;
        previous = seconds;
    }
}

TEST (BarEngine, TheSmoothedHarmonicsSurvivesAReset)
{
    std::vector<std::uint8_t> memory (ModelEngine::kArenaBytes);
    EngineArena arena { memory.data(), memory.data(), memory.size(), memory.size() };
    BarEngine engine;
    engine.init (arena);
    ModelParams params;
    params.note = 48.0f;
    params.harmonics = 1.0f;
    params.trigger = 0;
    std::vector<float> block (kEngineBlockSize), aux (kEngineBlockSize);
    for (int b = 0; b < 400; ++b)
        engine.render (params, block.data(), aux.data(), block.size(), nullptr);
    engine.reset();

    juce::ScopedNoDenormals noDenormals;
    test::Signal out;
    for (int b = 0; b < 2000; ++b)
    {
        params.trigger = b == 0 ? kTriggerNoteStarted | kTriggerGateHeld : kTriggerGateHeld;
        engine.render (params, block.data(), aux.data(), block.size(), nullptr);
        out.insert (out.end(), block.begin(), block.end());
    }
    // Still widely stretched, as it was before the reset; a structure restarting from 0 would
    // put the second mode below twice the first.
    const auto peaks = lowestPeaksHz (out, 2);
    ASSERT_EQ (peaks.size(), 2u);
    EXPECT_GT (peaks[1] / peaks[0], 4.0);
}

TEST (ModalResonator, ReadsTheLastStiffnessAtStructureOneAndKeepsModesPastTheLimitNearlySilent)
{
    juce::ScopedNoDenormals noDenormals;
    auto ring = [] (float f0, float structure) {
        ModalResonator resonator;
        resonator.init (0.015f, 24);
        test::Signal in (9600), out (9600);
        in[0] = 1.0f;
        for (size_t i = 0; i < in.size(); i += kEngineBlockSize)
            resonator.process (f0, structure, 0.5f, 0.5f, in.data() + i, out.data() + i, kEngineBlockSize);
        return out;
    };
    // Structure 1 reads the curve's last entry (a stiffness of 2), whose first two modes lie at
    // f0 / 4.96 and 6 times that.
    const auto stiff = ring (0.02f, 1.0f);
    ASSERT_TRUE (test::allFinite (stiff));
    const auto peaks = lowestPeaksHz (stiff, 2);
    ASSERT_EQ (peaks.size(), 2u);
    EXPECT_NEAR (peaks[0], 0.02 * kRate / 4.96, 2.0);
    EXPECT_NEAR (peaks[1] / peaks[0], 6.0, 0.05);

    // At f0 = 0.3 only the first mode fits below 0.499; the 23 above are held there with a gain
    // of 0.002 of their amplitude.
    const auto high = ring (0.3f, 0.27f);
    const double first = test::amplitudeAt (high, kRate, 0.3 * kRate);
    const double held = test::amplitudeAt (high, kRate, 0.499 * kRate);
    std::printf ("Modes past the limit: %.1f dB below the first\n", test::toDb (first / held));
    EXPECT_LT (held, 0.1 * first);
}
} // namespace bar_test
} // namespace velmora
