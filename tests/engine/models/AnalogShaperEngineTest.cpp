/*
 * Tests the Analog and Shaper engines together with the band-limited oscillators and shaper tables
 * they use. Rendered voices are checked for pitch, for how harmonics, timbre and morph move the
 * spectrum, and for matching output across block sizes. The Analog engine is also checked against
 * its own oscillators driven alongside it at the expected gains. The oscillators are compared with
 * naive waveforms for energy off the harmonic series, and the tables are checked against fixed
 * checkpoints and odd symmetry.
 */
#include "engine/dsp/BandLimitedOscillators.h"
#include "engine/dsp/Pitch.h"
#include "engine/models/AnalogEngine.h"
#include "engine/models/MacroOscillatorVoice.h"
#include "engine/models/ShaperEngine.h"
#include "engine/models/ShaperTables.h"
#include "support/VoiceTestKit.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace velmora
{
namespace analogShaperEngineTest
{
namespace
{
// Model numbers passed as the voice kit's first control.
constexpr int kAnalog = 0;
constexpr int kShaper = 2;
constexpr double kRate = 48000.0;

// Renders a voice with the controls ordered model, harmonics, timbre, morph, note, then drops the
// first 480 samples, 10 ms at 48 kHz.
test::Signal play (int model, float note, float harmonics, float timbre, float morph, int samples = 48000)
{
    test::VoiceScript script;
    script.controls = { model, harmonics, timbre, morph, note };
    script.samples = samples;
    auto out = test::renderVoice (script);
    // The first blocks ramp the controls in from their start values.
    out.erase (out.begin(), out.begin() + 480);
    return out;
}

TEST (AnalogAndShaper, PlayTheirNoteWithinThreeCentsFromNote24To108)
{
    for (int model : { kAnalog, kShaper })
        for (float note = 24.0f; note <= 108.0f; note += 12.0f)
        {
            // Analog plays at timbre 0.5 and Shaper at timbre 0, its lowest setting, where it
            // shapes without folding.
            const auto out = play (model, note, 0.5f, model == kAnalog ? 0.5f : 0.0f, 0.5f, 24000);
            const double expected = test::expectedFundamentalHz (model, note);
            const double measured = test::estimatePitchHz (out, kRate, expected * 0.97, expected * 1.03);
            EXPECT_NEAR (test::centsBetween (measured, expected), 0.0, 3.0) << "model " << model << " note " << note;
            // The fundamental is the strongest partial, so the pitch is what a listener hears.
            const auto partials = test::harmonicAmplitudes (out, kRate, expected, 6);
            EXPECT_GT (partials[0], 0.05) << "model " << model << " note " << note;
            for (size_t h = 1; h < partials.size(); ++h)
                EXPECT_LT (partials[h], partials[0]) << "model " << model << " note " << note << " harmonic " << h + 1;
        }
}

TEST (Analog, HarmonicsDetuneTheSawByTheIntervals)
{
    const float note = 48.0f;
    const double f0 = test::expectedFundamentalHz (kAnalog, note);
    // harmonics 0.622 puts c at 0.25: the saw a fifth (7.01 semitones) up.
    const auto fifth = play (kAnalog, note, 0.622f, 0.25f, 0.5f);
    // 7.01 semitones is 2^(7.01/12), about 1.4992 times f0.
    const double fifthHz = f0 * std::pow (2.0, 7.01 / 12.0);
    EXPECT_NEAR (test::centsBetween (test::estimatePitchHz (fifth, kRate, fifthHz * 0.98, fifthHz * 1.02), fifthHz), 0.0, 3.0);
    // The ±2 % search bands around f0 and around the fifth do not overlap, so each search finds
    // its own partial.
    EXPECT_NEAR (test::centsBetween (test::estimatePitchHz (fifth, kRate, f0 * 0.98, f0 * 1.02), f0), 0.0, 3.0);
    EXPECT_GT (test::amplitudeAt (fifth, kRate, fifthHz), 0.05);
    EXPECT_GT (test::amplitudeAt (fifth, kRate, f0), 0.05);

    const auto unison = play (kAnalog, note, 0.5f, 0.25f, 0.5f);
    // The fifth must be at most a tenth as strong at harmonics 0.5 as it is at 0.622.
    EXPECT_LT (test::amplitudeAt (unison, kRate, fifthHz), 0.1 * test::amplitudeAt (fifth, kRate, fifthHz));

    // The ends reach two octaves up and down.
    for (auto [harmonics, semitones] : std::vector<std::pair<float, double>> { { 1.0f, 24.01 }, { 0.0f, -24.01 } })
    {
        // Timbre 0 here, with harmonics at either end moving the saw 24.01 semitones up or down.
        const auto out = play (kAnalog, note, harmonics, 0.0f, 0.5f);
        const double hz = f0 * std::pow (2.0, semitones / 12.0);
        EXPECT_NEAR (test::centsBetween (test::estimatePitchHz (out, kRate, hz * 0.98, hz * 1.02), hz), 0.0, 3.0) << harmonics;
    }
}

TEST (Analog, TimbreBringsInThePulseThenSweepsItsSync)
{
    const float note = 45.0f;
    const double f0 = test::expectedFundamentalHz (kAnalog, note);
    // With the saw a fifth up, the note's own frequency comes from the pulse alone.
    EXPECT_LT (test::amplitudeAt (play (kAnalog, note, 0.622f, 0.0f, 0.5f), kRate, f0), 0.005);
    EXPECT_GT (test::amplitudeAt (play (kAnalog, note, 0.622f, 0.25f, 0.5f), kRate, f0), 0.1);

    // Past the middle the synced oscillator climbs up to four octaves: ever brighter.
    std::vector<double> centroids;
    // Morph is 1 here; each quarter step of timbre must raise the centroid by more than 10 %.
    for (float timbre : { 0.5f, 0.75f, 1.0f })
        centroids.push_back (test::spectralCentroidHz (play (kAnalog, note, 0.5f, timbre, 1.0f), kRate));
    for (size_t i = 1; i < centroids.size(); ++i)
        EXPECT_GT (centroids[i], centroids[i - 1] * 1.1) << i;
}

TEST (Shaper, TimbreFoldsInUpperHarmonics)
{
    const float note = 48.0f;
    const double f0 = test::expectedFundamentalHz (kShaper, note);
    // The lowest timbre shapes without folding: hardly anything above the fourth harmonic.
    const auto partials = test::harmonicAmplitudes (play (kShaper, note, 0.5f, 0.0f, 0.5f), kRate, f0, 40);
    double upper = 0.0, all = 0.0;
    for (size_t h = 0; h < partials.size(); ++h)
    {
        all += partials[h] * partials[h];
        upper += h >= 4 ? partials[h] * partials[h] : 0.0;
    }
    EXPECT_LT (upper / all, 0.05);

    // Starts at 0 so the first timbre only needs a positive centroid.
    double previous = 0.0;
    for (float timbre : { 0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f })
    {
        const double centroid = test::spectralCentroidHz (play (kShaper, note, 0.5f, timbre, 0.5f), kRate);
        std::printf ("Shaper timbre %.1f: centroid %.0f Hz\n", timbre, centroid);
        EXPECT_GT (centroid, previous * 1.1) << timbre;
        previous = centroid;
    }
}

TEST (Shaper, HarmonicsAndMorphChangeTheWave)
{
    const float note = 48.0f;
    // The reference sits at harmonics 0.5 and morph 0.5. Each case moves one control to an end and
    // must differ from the reference by an RMS above 0.02 while staying above 0.05 RMS itself.
    const auto middle = play (kShaper, note, 0.5f, 0.3f, 0.5f);
    for (auto [harmonics, morph] : std::vector<std::pair<float, float>> { { 0.0f, 0.5f }, { 1.0f, 0.5f }, { 0.5f, 0.0f }, { 0.5f, 1.0f } })
    {
        const auto out = play (kShaper, note, harmonics, 0.3f, morph);
        EXPECT_GT (test::rms (out), 0.05);
        double difference = 0.0;
        for (size_t i = 0; i < out.size(); ++i)
            difference += (out[i] - middle[i]) * (out[i] - middle[i]);
        EXPECT_GT (std::sqrt (difference / out.size()), 0.02) << harmonics << " " << morph;
    }
}

TEST (BandLimitedOscillators, PutFarLessEnergyOffTheHarmonicSeriesThanNaiveWaveforms)
{
    // Denormals are flushed to zero for as long as this object lives.
    juce::ScopedNoDenormals noDenormals;
    const int samples = 48000;
    for (float note : { 60.0f, 84.0f, 96.0f })
    {
        // f is in cycles per sample, and hz is the same frequency in Hertz.
        const float f = noteToFrequency (note);
        const double hz = f * kRate;
        // Calls the block renderer every 24 samples; 48000 is a multiple of 24, so the last block
        // ends exactly at the end of the buffer.
        auto render = [&] (auto&& block) {
            test::Signal out ((size_t) samples);
            for (int i = 0; i < samples; i += 24)
                block (out.data() + i);
            return out;
        };
        // The saw as the Analog engine plays it with MORPH in the middle: its part past the
        // widest pulse width is held high.
        const float sawWidth = 1.0f - 2.0f * f;
        VariableSawOscillator sawOsc;
        const auto saw = render ([&] (float* out) { sawOsc.render (f, 1.0f, 0.0f, out, 24); });
        VariableShapeOscillator pulseOsc;
        // The synced frequency equals the master frequency, so sync has no effect, and the width
        // of 0.3 matches the naive pulse's low part.
        const auto pulse = render ([&] (float* out) { pulseOsc.render (f, f, 0.3f, 1.0f, out, 24); });
        SlopeOscillator slopeOsc;
        // A slope of 0.5 corresponds to the symmetric naive triangle below.
        const auto triangle = render ([&] (float* out) { slopeOsc.render (f, 0.5f, out, 24); });

        struct Case
        {
            const char* name;
            // Refers to the renders above, which live for the whole loop body.
            const test::Signal& bandLimited;
            test::Signal reference;
        };
        const Case cases[] = {
            { "saw", saw, test::naiveWave (f, samples, [sawWidth] (double p) { return (2.0 * (p < sawWidth ? p : 1.2) - 1.0) / 1.2; }) },
            { "pulse", pulse, test::naiveWave (f, samples, [] (double p) { return p < 0.3 ? -1.0 : 1.0; }) },
            { "triangle", triangle, test::naiveWave (f, samples, [] (double p) { return p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p; }) },
        };
        for (const auto& c : cases)
        {
            const double measured = test::offHarmonicEnergyRatio (c.bandLimited, kRate, hz, 12.0, kRate / 2);
            const double reference = test::offHarmonicEnergyRatio (c.reference, kRate, hz, 12.0, kRate / 2);
            // gainDb is how many dB less energy the band-limited wave leaves off the harmonic
            // series than the naive one. It must exceed 12 dB at every note, note 96 included.
            const double gainDb = 10.0 * std::log10 (reference / measured);
            EXPECT_GT (gainDb, 12.0) << c.name << " at note " << note;
            std::printf ("%s note %.0f: %.1f dB less off-harmonic energy than naive\n", c.name, note, gainDb);
        }
    }
}

TEST (AnalogAndShaper, BlocksJoinWithoutJumps)
{
    // With steady controls the ramps rest, so rendering in blocks of 8 instead of 24 must give
    // the same wave: the phases and held-back samples carry across every block boundary.
    juce::ScopedNoDenormals noDenormals;
    ModelParams params;
    params.note = 57.3f;
    params.timbre = 0.8f;
    params.morph = 0.3f;
    params.harmonics = 0.7f;
    // Each engine gets a fresh arena, init and reset. The first two blocks are always 24 samples
    // long and the rest use the given size, which must not exceed 24 because aux holds 24 samples.
    // Comparison starts at sample 48.
    auto renderIn = [&] (auto& engine, std::size_t block) {
        std::vector<std::uint8_t> memory (ModelEngine::kArenaBytes);
        EngineArena arena { memory.data(), memory.data(), memory.size(), memory.size() };
        engine.init (arena);
        engine.reset();
        std::vector<float> out (24 * 200), aux (24);
        bool enveloped = false;
        engine.render (params, out.data(), aux.data(), 24, &enveloped);
        engine.render (params, out.data() + 24, aux.data(), 24, &enveloped);
        for (std::size_t i = 48; i < out.size(); i += block)
            engine.render (params, out.data() + i, aux.data(), block, &enveloped);
        return out;
    };
    {
        AnalogEngine a, b;
        const auto whole = renderIn (a, 24), pieces = renderIn (b, 8);
        for (size_t i = 48; i < whole.size(); ++i)
            ASSERT_NEAR (whole[i], pieces[i], 1e-3) << i;
    }
    {
        ShaperEngine a, b;
        const auto whole = renderIn (a, 24), pieces = renderIn (b, 8);
        for (size_t i = 48; i < whole.size(); ++i)
            ASSERT_NEAR (whole[i], pieces[i], 1e-3) << i;
    }
}

TEST (Analog, MixesItsOscillatorsAtTheGainsOfItsControls)
{
    // The same oscillators, driven alongside the engine, show what it mixes once the gain ramps
    // of the first block are over: half the saw alone at timbre 0, and 0.3 pulse with 0.01 saw at
    // timbre 1 and morph 1.
    juce::ScopedNoDenormals noDenormals;
    struct Case
    {
        float timbre, morph, pulseGain, sawGain;
    };
    for (const auto& c : { Case { 0.0f, 0.5f, 0.0f, 0.5f }, Case { 1.0f, 1.0f, 0.3f, 0.01f } })
    {
        ModelParams params;
        params.note = 50.0f;
        params.harmonics = 0.8f;
        params.timbre = c.timbre;
        params.morph = c.morph;
        std::vector<std::uint8_t> memory (ModelEngine::kArenaBytes);
        EngineArena arena { memory.data(), memory.data(), memory.size(), memory.size() };
        AnalogEngine engine;
        engine.init (arena);
        VariableShapeOscillator pulse;
        VariableSawOscillator saw;
        // Recomputes the engine's detune from harmonics. At 0.8, x = 0.615 * 3.9999 ≈ 2.46 and u ≈
        // 0.46; two smoothstep passes give s1 ≈ 0.44 and s ≈ 0.41, which blends intervals 2 and 3.
        const float x = std::abs (2.05f * params.harmonics - 1.025f) * 3.9999f;
        const float u = x - 2.0f, s1 = u * u * (3.0f - 2.0f * u), s = s1 * s1 * (3.0f - 2.0f * s1);
        const float detune = kAnalogIntervals[2] + (kAnalogIntervals[3] - kAnalogIntervals[2]) * s;
        // syncUp is 0 below the middle and then rises as 192 (t - 0.5)^2 semitones, reaching 48
        // semitones, four octaves, at timbre 1.
        const float syncUp = c.timbre < 0.5f ? 0.0f : 192.0f * (c.timbre - 0.5f) * (c.timbre - 0.5f);
        // Morph 1 gives 1.1 * 0 = 0, clamped up to 0.005; morph 0.5 gives 1.1, clamped down to 1.
        const float sawWidth = std::clamp (1.1f * (c.morph < 0.5f ? c.morph + 0.5f : 1.0f - 2.0f * (c.morph - 0.5f)), 0.005f, 1.0f);
        std::vector<float> out (24), aux (24), p (24), w (24);
        bool enveloped = false;
        for (int block = 0; block < 20; ++block)
        {
            engine.render (params, out.data(), aux.data(), 24, &enveloped);
            // The pulse width clamps to 0.005 at timbre 0 and to 0.5 at timbre 1, where 1.3 - 0.15
            // = 1.15. The saw's third argument, 10 - 21 * morph, clamps to 0 in both cases.
            pulse.render (noteToFrequency (50.0f), noteToFrequency (50.0f + syncUp), std::clamp (1.3f * c.timbre - 0.15f, 0.005f, 0.5f), 1.0f, p.data(), 24);
            saw.render (noteToFrequency (50.0f + detune), sawWidth, std::clamp (10.0f - 21.0f * c.morph, 0.0f, 1.0f), w.data(), 24);
            // Block 0 is skipped while the engine's gain ramps run. Each oscillator renders once
            // per engine block, so their phases stay aligned with the engine's.
            for (int i = 0; block > 0 && i < 24; ++i)
                ASSERT_NEAR (out[(size_t) i], c.pulseGain * p[(size_t) i] + c.sawGain * w[(size_t) i], 1e-5) << c.timbre << " block " << block;
        }
    }
}

TEST (BandLimitedOscillators, ForceAnEvenPulseAtAQuarterOfTheRate)
{
    juce::ScopedNoDenormals noDenormals;
    // Averages from sample 96 on, past the oscillators' first four blocks.
    auto mean = [] (const std::vector<float>& x) { return std::accumulate (x.begin() + 96, x.end(), 0.0) / (double) (x.size() - 96); };
    std::vector<float> narrow (2400), forced (2400);
    VariableShapeOscillator a, b;
    for (size_t i = 0; i < narrow.size(); i += 24)
    {
        // At 0.01 cycles per sample and width 0.1 the pulse is low 10 % and high 90 % of the
        // cycle, giving a mean of 0.9 - 0.1 = 0.8.
        a.render (0.01f, 0.01f, 0.1f, 1.0f, narrow.data() + i, 24);
        // At 0.3 cycles per sample, above a quarter of the rate, the requested width of 0.1 is
        // replaced by 0.5, giving a mean of 0.
        b.render (0.3f, 0.3f, 0.1f, 1.0f, forced.data() + i, 24);
    }
    EXPECT_NEAR (mean (narrow), 0.8, 0.05) << "a pulse high for 90 % of the cycle";
    EXPECT_NEAR (mean (forced), 0.0, 0.05) << "at a quarter of the rate and above the width is 0.5";
}

TEST (ShaperTables, MeetTheirCheckpoints)
{
    struct Curve
    {
        int index;
        std::vector<int> atEvery32nd; // points 128, 160, 192, 224, 256
    };
    // Entry 128 is the curve's centre and reads 0 for each listed curve; the checkpoints step
    // outward from it by 32.
    for (const auto& c : std::vector<Curve> { { 0, { 0, 14720, 16384, 18047, 32767 } },
                                              { 1, { 0, 9342, 16384, 23425, 32767 } },
                                              { 3, { 0, 5324, 24861, 22039, 0 } } })
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ (kShaperCurves[(size_t) c.index][128 + 32 * k], c.atEvery32nd[(size_t) k]) << c.index << " " << k;
    // Every curve is odd about entry 128, so entries 0 and 256 are negatives of each other.
    for (int curve = 0; curve < kShaperCurveCount; ++curve)
        for (int i = 0; i <= 128; ++i)
            ASSERT_EQ (kShaperCurves[(size_t) curve][128 + i], -kShaperCurves[(size_t) curve][128 - i]) << curve << " " << i;
    // Curve 3 peaks at entry 213 and falls back to 0 at entry 256.
    EXPECT_EQ (kShaperCurves[3][213], 29125);
    EXPECT_EQ (*std::max_element (kShaperCurves[3], kShaperCurves[3] + 257), 29125);
    // Entry 170 lies 42 past the centre, on a sine that spans 1.5 π over the 128 entries of the
    // half.
    EXPECT_EQ (kShaperCurves[4][170], (int) std::lround (32767 * std::sin (1.5 * M_PI * 42 / 128)));
    // 72 * 256 = 18432.
    EXPECT_EQ (kShaperCurves[2][200], 72 * 256);
    EXPECT_EQ (kShaperCurves[5], kShaperCurves[4]);

    // The fold table is centred at entry 256, with entry 512 - e mirroring entry e with the
    // opposite sign.
    const float checkpoints[] = { -0.998f, -0.911f, -0.679f, -0.202f, -0.034f, 0.0f };
    const int entries[] = { 0, 64, 128, 192, 224, 256 };
    for (int k = 0; k < 6; ++k)
    {
        EXPECT_EQ (kFoldTable[entries[k]], checkpoints[k]) << entries[k];
        EXPECT_EQ (kFoldTable[512 - entries[k]], -checkpoints[k]) << entries[k];
    }
    for (int i = 0; i <= 256; ++i)
        ASSERT_EQ (kFoldTable[256 + i], -kFoldTable[256 - i]) << i;
    // Entries beyond the symmetric 0..512 span hold 1.0, and the last loop bounds every entry
    // within ±1.
    EXPECT_EQ (kFoldTable[514], 1.0f);
    EXPECT_EQ (kFoldTable[515], 1.0f);
    for (int i = 0; i < kFoldTableSize; ++i)
        ASSERT_LE (std::abs (kFoldTable[i]), 1.0f) << i;
}
} // namespace
} // namespace analogShaperEngineTest
} // namespace velmora
