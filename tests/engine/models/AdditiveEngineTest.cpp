/*
 * Tests the additive engine through the voice kit. It checks pitch accuracy, how timbre, morph and
 * harmonics shape the harmonic spectrum, the static amplitude computation against a
 * double-precision reference, the fade-in after a reset, and the harmonic bank's silence near half
 * the rate and its levels. play renders a steady voice, and partialsDb and centroidHarmonic reduce
 * that voice to per-harmonic measures taken against the expected fundamental.
 */
#include "engine/models/AdditiveEngine.h"
#include "engine/models/MacroOscillatorVoice.h"
#include "support/VoiceTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

namespace velmora
{
namespace additiveEngineTest
{
namespace
{
// Model number passed as the first control to select the additive engine.
constexpr int kAdditive = 6;
constexpr double kRate = 48000.0;
// Measures exactly as many harmonics as the engine sets, so every amplitude it produces is read
// back.
constexpr int kCount = AdditiveEngine::kHarmonicCount;

// The control list is ordered model, harmonics, timbre, morph, note, which differs from this
// function's argument order.
test::Signal play (float note, float harmonics, float timbre, float morph)
{
    // The spectrum settles over a few hundred blocks.
    return test::playSteady ({ kAdditive, harmonics, timbre, morph, note }, 32768, 24000);
}

// Levels of the first kCount harmonics in dB, taken against the strongest, so the strongest reads
// 0 dB and every other harmonic reads at or below it.
std::vector<double> partialsDb (const test::Signal& out, float note)
{
    const auto partials = test::harmonicAmplitudes (out, kRate, test::expectedFundamentalHz (kAdditive, note), kCount);
    const double strongest = *std::max_element (partials.begin(), partials.end());
    std::vector<double> db;
    for (double a : partials)
        db.push_back (test::toDb (a / strongest));
    return db;
}

double centroidHarmonic (const test::Signal& out, float note)
{
    return test::meanHarmonicNumber (test::harmonicAmplitudes (out, kRate, test::expectedFundamentalHz (kAdditive, note), kCount));
}

// Sweeps seven octaves in octave steps at two low timbres. The pitch search is limited to ±3 % of
// the expected fundamental, about half a semitone, so a partial an octave away cannot be picked
// up.
TEST (Additive, PlaysItsNoteWithinThreeCentsFromNote24To108)
{
    for (float timbre : { 0.0f, 0.1f })
        for (float note = 24.0f; note <= 108.0f; note += 12.0f)
        {
            const auto out = play (note, 0.0f, timbre, 0.5f);
            const double expected = test::expectedFundamentalHz (kAdditive, note);
            const double measured = test::estimatePitchHz (out, kRate, expected * 0.97, expected * 1.03);
            EXPECT_NEAR (test::centsBetween (measured, expected), 0.0, 3.0) << "timbre " << timbre << " note " << note;
        }
    // With the envelope centred higher the fundamental is weaker but still where it belongs.
    for (float timbre : { 0.3f, 0.6f })
    {
        // Morph 0 here, not play's 0.5, so the envelope spreads over every harmonic and the
        // fundamental keeps some level.
        const auto out = test::playSteady ({ kAdditive, 0.0f, timbre, 0.0f, 48.0f }, 32768, 24000);
        const double expected = test::expectedFundamentalHz (kAdditive, 48.0f);
        EXPECT_NEAR (test::centsBetween (test::estimatePitchHz (out, kRate, expected * 0.97, expected * 1.03), expected), 0.0, 3.0) << timbre;
    }
}

TEST (Additive, TimbreMovesTheCentreMorphSharpensHarmonicsRipples)
{
    // Timbre carries the envelope from the first harmonic to the last.
    const float note = 36.0f;
    // Starts at -1 so the first centroid only needs to exceed 1.0.
    double previous = -1.0;
    for (float timbre : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
    {
        const double centroid = centroidHarmonic (play (note, 0.0f, timbre, 0.5f), note);
        std::printf ("Additive timbre %.2f: centroid at harmonic %.2f\n", timbre, centroid);
        // Each quarter step of timbre must raise the centroid by more than two harmonics.
        EXPECT_GT (centroid, previous + 2.0) << timbre;
        if (timbre == 0.0f)
        {
            EXPECT_LT (centroid, 1.5);
        }
        if (timbre == 1.0f)
        {
            EXPECT_GT (centroid, 23.0);
        }
        previous = centroid;
    }

    // Morph 0 spreads the envelope over every harmonic; from the middle on only one or two stand
    // within 20 dB of the strongest.
    for (float morph : { 0.0f, 0.5f, 0.75f, 0.9f })
    {
        const auto db = partialsDb (play (60.0f, 0.0f, 0.5f, morph), 60.0f);
        // The strongest harmonic is 0 dB and so always counts, which makes one the smallest
        // possible result.
        const auto within = std::count_if (db.begin(), db.end(), [] (double v) { return v > -20.0; });
        std::printf ("Additive morph %.2f: %d harmonics within 20 dB\n", morph, (int) within);
        if (morph == 0.0f)
            EXPECT_EQ (within, kCount);
        else
            EXPECT_LE (within, 2) << morph;
    }

    // Harmonics lays a ripple over the envelope: neighbouring levels jump about.
    const auto roughness = [] (const std::vector<double>& db) {
        double sum = 0.0;
        for (size_t h = 1; h < 16; ++h)
            sum += std::abs (std::max (db[h], -80.0) - std::max (db[h - 1], -80.0));
        return sum;
    };
    const double smooth = roughness (partialsDb (play (48.0f, 0.0f, 0.5f, 0.0f), 48.0f));
    const double rippled = roughness (partialsDb (play (48.0f, 1.0f, 0.5f, 0.0f), 48.0f));
    std::printf ("Additive roughness: harmonics 0 %.1f dB, harmonics 1 %.1f dB\n", smooth, rippled);
    // Requires more than three times the smooth roughness plus 20 dB, so a near-zero smooth value
    // cannot make the check trivially pass.
    EXPECT_GT (rippled, smooth * 3.0 + 20.0);
}

TEST (Additive, AfterAResetTheSpectrumFadesIn)
{
    // The reference rebuilds the envelope. With width 0.2 and ripple 2, d = (5 - 1) / 3 = 4/3, and
    // position = (kCount - 1 + 4/3) * 0.3 - 2/3.
    const float centre = 0.3f, width = 0.2f, ripple = 2.0f;
    std::array<float, kCount> amplitudes {};
    AdditiveEngine::updateAmplitudes (centre, width, ripple, amplitudes.data(), kCount);
    // The envelope computed in double precision.
    const double d = (1.0 / width - 1.0) / (ripple + 1.0);
    const double position = (kCount - 1 + d) * centre - 0.5 * d;
    std::array<double, kCount> first {};
    double sum = 0.001;
    for (int i = 0; i < kCount; ++i)
    {
        // m is the harmonic's distance from the centre scaled by width. The triangle window
        // reaches zero once a harmonic is 1 / width = 5 away, and the raised cosine, ranging over
        // 0..2, adds ripple bumps across it.
        const double m = std::abs (i - position) * width;
        const double window = 2.0 * std::max (0.0, 1.0 - m);
        const double t = (1.0 + std::cos (2.0 * M_PI * ripple * m)) * window * window;
        // With each term scaled by 0.001 and the sum starting at 0.001, the normalised value is
        // t^4 / (1 + Σt^4). A small envelope therefore stays quiet instead of being scaled up to a
        // unit total.
        first[(size_t) i] = 0.001 * std::pow (t, 4.0);
        sum += first[(size_t) i];
    }
    for (int i = 0; i < kCount; ++i)
        EXPECT_NEAR (amplitudes[(size_t) i], first[(size_t) i] / sum, 2e-3 * first[(size_t) i] / sum + 1e-7) << i;

    // The engine: after a reset the first block is much quieter than the settled sound. A narrow
    // envelope between two harmonics has small targets, so the 0.001 of the normalisation counts.
    std::vector<std::uint8_t> memory (ModelEngine::kArenaBytes);
    // Both pointer and size pairs of the arena refer to the same kArenaBytes buffer.
    EngineArena arena { memory.data(), memory.data(), memory.size(), memory.size() };
    AdditiveEngine engine;
    engine.init (arena);
    engine.reset();
    ModelParams params;
    params.note = 60.0f;
    params.harmonics = 0.0f;
    params.timbre = 0.5f;
    params.morph = 0.9f;
    std::array<float, kEngineBlockSize> out {}, aux {};
    std::vector<double> peaks;
    // Renders 200 blocks of kEngineBlockSize; the loudest of the last 50 blocks stands for the
    // settled sound.
    for (int block = 0; block < 200; ++block)
    {
        engine.render (params, out.data(), aux.data(), out.size(), nullptr);
        peaks.push_back (test::peak (out.data(), (int) out.size()));
    }
    const double settled = *std::max_element (peaks.end() - 50, peaks.end());
    std::printf ("Additive fade-in: first block peak %.4f, settled %.4f\n", peaks[0], settled);
    EXPECT_GT (settled, 0.1);
    // The first block must stay under a fifth of the settled peak, so the amplitudes ramp up from
    // silence instead of starting at their targets.
    EXPECT_LT (peaks[0], 0.2 * settled);
}

TEST (Additive, HarmonicsFallSilentTowardHalfTheRate)
{
    // Only the top harmonic set: at f0 = 1/48 it lies at half the rate and is silent.
    std::array<float, HarmonicBank::kHarmonics> top {};
    top.back() = 1.0f;
    std::array<float, HarmonicBank::kHarmonics> all {};
    all.fill (1.0f);
    // Renders 2400 samples in 24-sample blocks from a fresh bank, using either its high or its low
    // form. f0 is in cycles per sample, so the top entry at f0 = 1/48 is harmonic 24.
    const auto render = [] (float f0, const float* amplitudes, bool high) {
        HarmonicBank bank;
        test::Signal out (2400, 0.0f);
        for (size_t i = 0; i < out.size(); i += 24)
            high ? bank.renderHigh (f0, amplitudes, out.data() + i, 24) : bank.renderLow (f0, amplitudes, out.data() + i, 24);
        return out;
    };
    EXPECT_EQ (test::peak (render (1.0f / 48.0f, top.data(), true)), 0.0);
    // At f0 = 1/50 harmonic 24 sits at 0.48 of the rate, just below half, so it must sound.
    EXPECT_GT (test::peak (render (1.0f / 50.0f, top.data(), true)), 0.01);
    // At 0.5 and 0.7 even the fundamental lies at or above half the rate, so both forms must be
    // silent.
    for (float f0 : { 0.5f, 0.7f })
    {
        EXPECT_EQ (test::peak (render (f0, all.data(), false)), 0.0) << f0;
        EXPECT_EQ (test::peak (render (f0, all.data(), true)), 0.0) << f0;
    }

    // The recurrence and the reseeded high bank both give their harmonics at the right level.
    const double f0 = 0.003;
    const auto low = render ((float) f0, all.data(), false);
    const auto high = render ((float) f0, all.data(), true);
    // A rate of 1.0 lets the analysis take f0 directly in cycles per sample. The high render is
    // read up to harmonic 24, but only harmonics 13 to 24 are checked.
    const auto lowParts = test::harmonicAmplitudes (low, 1.0, f0, 12);
    const auto highParts = test::harmonicAmplitudes (high, 1.0, f0, 24);
    for (int k = 1; k <= 12; ++k)
        EXPECT_NEAR (lowParts[(size_t) k - 1], 1.0 - 2.0 * k * f0, 0.02) << k;
    for (int k = 13; k <= 24; ++k)
        EXPECT_NEAR (highParts[(size_t) k - 1], 1.0 - 2.0 * k * f0, 0.02) << k;
}
} // namespace
} // namespace additiveEngineTest
} // namespace velmora
