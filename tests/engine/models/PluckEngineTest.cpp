// The plucked strings, measured on rendered audio: pitch, the three kinds of string, decay,
// brightness, and the rotation that lets earlier notes ring on.
#include "engine/models/MacroOscillatorVoice.h"
#include "engine/models/PluckEngine.h"
#include "support/VoiceTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace velmora
{
// Named rather than anonymous: the helpers stay apart from other files' in a unity build.
namespace pluck_test
{
constexpr int kPluck = 14;
constexpr double kRate = 48000.0;
using test::VoiceEvent;

test::Signal pluck (float note, float harmonics, float timbre, float morph, int samples = 24000)
{
    return test::strike ({ kPluck, harmonics, timbre, morph, note }, samples);
}

test::Signal slice (const test::Signal& s, double fromSeconds, double toSeconds)
{
    return test::Signal (s.begin() + (long) (fromSeconds * kRate), s.begin() + (long) (toSeconds * kRate));
}

// Share of the energy between lowHz and highHz that lies within `cents` of a harmonic of f1.
double harmonicShare (const test::Signal& s, double f1, double lowHz, double highHz, double cents)
{
    const auto spectrum = test::spectrumOf (s, kRate);
    double on = 0.0, total = 0.0;
    for (int k = (int) (lowHz / spectrum.binHz()); k * spectrum.binHz() < highHz; ++k)
    {
        const double f = k * spectrum.binHz();
        const double e = spectrum.magnitude[(size_t) k] * spectrum.magnitude[(size_t) k];
        total += e;
        const double harmonic = std::max (1.0, std::round (f / f1)) * f1;
        if (std::abs (test::centsBetween (f, harmonic)) < cents)
            on += e;
    }
    return on / total;
}

double pitchCents (const test::Signal& s, double expectedHz)
{
    return test::centsBetween (test::estimatePitchHz (s, kRate, expectedHz * 0.95, expectedHz * 1.05), expectedHz);
}

TEST (PluckEngine, TakesItsStringsFromTheArena)
{
    std::vector<std::uint8_t> memory (ModelEngine::kArenaBytes);
    EngineArena arena { memory.data(), memory.data(), memory.size(), memory.size() };
    PluckEngine engine;
    engine.init (arena);
    EXPECT_EQ (arena.size - arena.free, 96u + 3u * (4096u + 1024u) + 64u);

    // Too little memory: the engine writes silence, struck or not.
    EngineArena small { memory.data(), memory.data(), 15519, 15519 };
    engine.init (small);
    engine.reset();
    std::vector<float> out (kEngineBlockSize, 1.0f), aux (kEngineBlockSize);
    ModelParams params;
    params.trigger = kTriggerNoteStarted | kTriggerGateHeld;
    engine.render (params, out.data(), aux.data(), out.size(), nullptr);
    EXPECT_EQ (out, std::vector<float> (kEngineBlockSize, 0.0f));
}

TEST (PluckEngine, PlaysNearItsNoteAcrossDecaysAndBrightness)
{
    // The loop's DC blocker leads the phase, so low notes come out a little sharp, and the
    // damping filter's delay is compensated only approximately at the top.
    for (float note = 28.0f; note <= 88.0f; note += 12.0f)
        for (float morph : { 0.0f, 0.5f, 0.9f })
            for (float timbre : { 0.0f, 1.0f })
            {
                const auto out = slice (pluck (note, 0.25f, timbre, morph, 14400), 0.03, 0.3);
                ASSERT_TRUE (test::allFinite (out));
                const double cents = pitchCents (out, test::expectedFundamentalHz (kPluck, note));
                std::printf ("Pluck note %.0f morph %.1f timbre %.0f: %+.1f cents\n", note, morph, timbre, cents);
                EXPECT_NEAR (cents, 0.0, 20.0) << "note " << note << " morph " << morph << " timbre " << timbre;
            }
}

TEST (PluckEngine, HarmonicsGoesFromCurvedBridgeThroughPlainToStiffString)
{
    const float note = 48.0f;
    const double expected = test::expectedFundamentalHz (kPluck, note);
    // The plain string's partials sit on one harmonic series (taken from the second partial,
    // which the DC blocker leaves alone); the stiff string's all-pass moves them off it.
    for (float harmonics : { 0.25f, 0.6f, 1.0f })
    {
        const auto out = slice (pluck (note, harmonics, 0.8f, 0.7f, 48000), 0.05, 1.0);
        const double f1 = harmonics < 0.3f ? test::estimatePitchHz (out, kRate, 2.0 * expected * 0.97, 2.0 * expected * 1.03) / 2.0
                                           : test::estimatePitchHz (out, kRate, expected * 0.9, expected * 1.1);
        const double share = harmonicShare (out, f1, 200.0, 4000.0, 15.0);
        std::printf ("Pluck harmonics %.2f: %.3f of the energy from 200 Hz to 4 kHz within 15 cents of the harmonics\n", harmonics, share);
        if (harmonics < 0.3f)
            EXPECT_GT (share, 0.9);
        else
            EXPECT_LT (share, 0.3) << harmonics;
    }

    // Against the curved bridge the loop's length follows the string's swing: the pitch settles
    // as the note decays, where the plain string's stays put.
    auto drift = [&] (float harmonics) {
        const auto out = test::strike ({ kPluck, harmonics, 1.0f, 0.7f, 60.0f }, 48000, 0, 1.0f);
        const double f = test::expectedFundamentalHz (kPluck, 60.0f);
        return pitchCents (slice (out, 0.7, 1.0), f) - pitchCents (slice (out, 0.025, 0.2), f);
    };
    const double bridged = drift (0.0f), plain = drift (0.25f);
    std::printf ("Pluck pitch drift over the decay: %+.1f cents against the bridge, %+.1f plain\n", bridged, plain);
    EXPECT_GT (std::abs (bridged), 4.0);
    EXPECT_LT (std::abs (plain), 0.5);
}

TEST (PluckEngine, MorphLengthensTheDecayAndTimbreBrightensThePluck)
{
    const float note = 55.0f;
    double previous = 0.0;
    for (float morph : { 0.0f, 0.35f, 0.6f })
    {
        const double seconds = test::decaySeconds (pluck (note, 0.25f, 0.5f, morph, 8 * 48000), 40.0);
        std::printf ("Pluck morph %.2f: falls 40 dB in %.2f s\n", morph, seconds);
        EXPECT_GT (seconds, 1.2 * previous) << morph;
        previous = seconds;
    }
    // At 1 the loop's filter is open: the string sustains.
    const auto sustained = pluck (note, 0.25f, 0.5f, 1.0f, 3 * 48000);
    const double early = test::rms (slice (sustained, 0.1, 0.4)), late = test::rms (slice (sustained, 2.5, 3.0));
    std::printf ("Pluck morph 1: %.1f dB from 0.1 s to 2.5 s\n", test::toDb (late / early));
    EXPECT_GT (test::toDb (late / early), -6.0);

    previous = 0.0;
    for (float timbre : { 0.0f, 0.5f, 1.0f })
    {
        const double centroid = test::spectralCentroidHz (slice (pluck (note, 0.25f, timbre, 0.5f, 4800), 0.0, 0.1), kRate);
        std::printf ("Pluck timbre %.1f: attack centroid %.0f Hz\n", timbre, centroid);
        EXPECT_GT (centroid, 1.2 * previous) << timbre;
        previous = centroid;
    }
}

TEST (PluckEngine, NotesTakeTheStringsInTurnAndEarlierOnesRingOn)
{
    test::VoiceScript script;
    script.controls = { kPluck, 0.25f, 0.6f, 0.9f, 48.0f };
    script.samples = 4 * 14400;
    const int notes[] = { 48, 55, 60, 67 };
    for (int i = 0; i < 4; ++i)
        script.events.push_back ({ i * 14400, VoiceEvent::Type::noteOn, notes[i], 0.8f });
    script.controlsAt = test::followNoteOns (script);
    const auto out = test::renderVoice (script);
    ASSERT_TRUE (test::allFinite (out));

    auto levelOf = [&] (int note, int window) {
        const auto part = test::Signal (out.begin() + window * 14400 + 4800, out.begin() + (window + 1) * 14400);
        return test::amplitudeAt (part, kRate, test::expectedFundamentalHz (kPluck, (float) note));
    };
    // After the third note all three pitches sound together.
    for (int note : { 48, 55, 60 })
        EXPECT_GT (levelOf (note, 2), 0.01) << note;
    // The fourth note restrikes the first string: 48 stops, 55 and 60 ring on beside 67.
    EXPECT_LT (levelOf (48, 3), 0.1 * levelOf (48, 2));
    for (int note : { 55, 60, 67 })
        EXPECT_GT (levelOf (note, 3), 0.01) << note;
}

TEST (PluckEngine, ASecondNoteRightAfterAResetLeavesTheFirstStringRingingInTune)
{
    // Within 14 blocks of a reset the pitch history is still empty; the first string must keep
    // its pitch rather than be retuned to nothing (a frozen output and a DC offset).
    test::VoiceScript script;
    script.controls = { kPluck, 0.25f, 0.6f, 0.9f, 60.0f };
    script.samples = 48000;
    script.events = { { 0, VoiceEvent::Type::noteOn, 60, 0.8f }, { 5 * 24, VoiceEvent::Type::noteOn, 67, 0.8f } };
    script.controlsAt = test::followNoteOns (script);
    const auto tail = slice (test::renderVoice (script), 0.5, 1.0);
    double mean = 0.0;
    for (float x : tail)
        mean += x;
    mean /= (double) tail.size();
    const double first = test::amplitudeAt (tail, kRate, test::expectedFundamentalHz (kPluck, 60.0f));
    const double second = test::amplitudeAt (tail, kRate, test::expectedFundamentalHz (kPluck, 67.0f));
    std::printf ("Pluck after a reset: note 60 at %.4f, note 67 at %.4f, offset %.5f\n", first, second, mean);
    EXPECT_GT (first, 0.2 * second);
    EXPECT_LT (std::abs (mean), 0.01 * test::rms (tail));
}
} // namespace pluck_test
} // namespace velmora
