#include "engine/models/GrainEngine.h"
#include "support/VoiceTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace velmora
{
namespace grainEngineTest
{
namespace
{
constexpr int kGrain = 5;
constexpr double kRate = 48000.0;

test::Signal play (float note, float harmonics, float timbre, float morph)
{
    return test::playSteady ({ kGrain, harmonics, timbre, morph, note }, 32768);
}

test::Signal grains (float carrier, float formant, float width, float bleed, int samples = 4800)
{
    GrainOscillator oscillator;
    test::Signal out ((size_t) samples);
    for (int i = 0; i < samples; i += 24)
        oscillator.render (carrier, formant, width, bleed, out.data() + i, 24);
    return out;
}

int strongestHarmonic (const test::Signal& out, float note, int count)
{
    const auto partials = test::harmonicAmplitudes (out, kRate, test::expectedFundamentalHz (kGrain, note), count);
    return (int) (std::max_element (partials.begin(), partials.end()) - partials.begin()) + 1;
}

TEST (Grain, PlaysItsNoteWithinThreeCentsFromNote24To108)
{
    for (float note = 24.0f; note <= 108.0f; note += 12.0f)
    {
        const auto out = play (note, 0.5f, 0.5f, 0.5f);
        ASSERT_TRUE (test::allFinite (out));
        const double expected = test::expectedFundamentalHz (kGrain, note);
        const double measured = test::estimatePitchHz (out, kRate, expected * 0.97, expected * 1.03);
        EXPECT_NEAR (test::centsBetween (measured, expected), 0.0, 3.0) << "note " << note;
    }
}

TEST (Grain, TheStrongestHarmonicFollowsTheFormantUp)
{
    // At harmonics 0.5 both formants coincide; a low note leaves many harmonics under them.
    const float note = 36.0f;
    int previous = 0;
    for (float timbre : { 0.3f, 0.4f, 0.5f, 0.6f })
    {
        const int strongest = strongestHarmonic (play (note, 0.5f, timbre, 0.5f), note, 64);
        std::printf ("Grain timbre %.1f: strongest harmonic %d\n", timbre, strongest);
        EXPECT_GT (strongest, previous) << timbre;
        previous = strongest;
    }
}

TEST (Grain, BleedLetsTheWindowThrough)
{
    // A formant eight times the carrier: without bleed the fundamental is a small side lobe of
    // the grain's spectrum, with full bleed the window itself carries it.
    const double carrier = 0.01;
    const auto pure = grains ((float) carrier, 0.08f, 0.5f, 0.0f);
    const auto bled = grains ((float) carrier, 0.08f, 0.5f, 1.0f);
    const auto pureParts = test::harmonicAmplitudes (pure, 1.0, carrier, 10);
    const auto bledParts = test::harmonicAmplitudes (bled, 1.0, carrier, 10);
    EXPECT_GT (bledParts[0], 4.0 * pureParts[0]);
    EXPECT_GT (pureParts[7], pureParts[0]);

    // Through the engine, every harmonics value at or above the middle plays without bleed: the
    // fundamental stays weak under a high formant, and harmonics 0 brings it up.
    const float note = 36.0f;
    const double f0 = test::expectedFundamentalHz (kGrain, note);
    const auto fundamentalAt = [&] (float harmonics) {
        const auto out = play (note, harmonics, 0.7f, 0.5f);
        const auto parts = test::harmonicAmplitudes (out, kRate, f0, 64);
        return parts[0] / *std::max_element (parts.begin(), parts.end());
    };
    const double full = fundamentalAt (0.0f);
    for (float harmonics : { 0.5f, 0.75f, 1.0f })
        EXPECT_LT (fundamentalAt (harmonics), 0.25 * full) << harmonics;
}

TEST (Grain, CarrierAndFormantClamp)
{
    EXPECT_EQ (grains (0.3f, 0.05f, 0.5f, 0.0f), grains (0.125f, 0.05f, 0.5f, 0.0f));
    EXPECT_EQ (grains (0.02f, 0.6f, 0.5f, 0.0f), grains (0.02f, 0.25f, 0.5f, 0.0f));
    EXPECT_NE (grains (0.1f, 0.05f, 0.5f, 0.0f), grains (0.125f, 0.05f, 0.5f, 0.0f));
    EXPECT_NE (grains (0.02f, 0.2f, 0.5f, 0.0f), grains (0.02f, 0.25f, 0.5f, 0.0f));
}

TEST (Grain, WindowsOpenAndCloseWhereTheShapesSay)
{
    // The narrow and middle windows close at both ends of the period; the wide one starts open.
    for (float width : { 0.0f, 0.2f, 0.5f })
    {
        EXPECT_NEAR (GrainOscillator::grain (0.0f, 0.25f, width, 0.0f), 0.0f, 1e-4f) << width;
        EXPECT_NEAR (GrainOscillator::grain (1.0f, 0.25f, width, 0.0f), 0.0f, 1e-4f) << width;
    }
    EXPECT_NEAR (GrainOscillator::grain (0.0f, 0.25f, 1.0f, 0.0f), 0.5f, 1e-4f);
    // Bleed 1 halves the formant and lifts it by the window.
    EXPECT_NEAR (GrainOscillator::grain (0.5f, 0.75f, 0.5f, 1.0f), 0.0f, 1e-4f);
}
} // namespace
} // namespace grainEngineTest
} // namespace velmora
