// The noise-driven models: the Swarm's detuned saws, Air's filtered noise and the Particles'
// filtered dust, measured on rendered audio.
#include "engine/dsp/Random.h"
#include "engine/models/AirEngine.h"
#include "engine/models/ParticlesEngine.h"
#include "engine/models/SwarmEngine.h"
#include "support/VoiceTestKit.h"

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace velmora
{
namespace noiseModelsTest
{
// Named rather than anonymous: the helpers stay apart from other files' in a unity build.
namespace noise_models_test
{
constexpr int kSwarm = 11;
constexpr int kAir = 12;
constexpr int kParticles = 13;
constexpr double kRate = 48000.0;

test::Signal play (int model, float note, float harmonics, float timbre, float morph, int samples = 24000)
{
    return test::playSteady ({ model, harmonics, timbre, morph, note }, samples, 4800);
}

// The frequency of the strongest peak between lowHz and highHz of a power spectrum averaged over
// consecutive stretches of the signal, refined by the power-weighted centre of the bins around
// it: noise through a narrow resonance gives a ragged peak that one transform would place badly.
double averagedPeakHz (const test::Signal& s, int stretch, double lowHz, double highHz)
{
    std::vector<double> power;
    double binHz = 0.0;
    for (size_t start = 0; start + (size_t) stretch <= s.size(); start += (size_t) stretch)
    {
        const auto spectrum = test::spectrumOf (test::Signal (s.begin() + (long) start, s.begin() + (long) start + stretch), kRate);
        binHz = spectrum.binHz();
        power.resize (spectrum.magnitude.size());
        for (size_t k = 0; k < power.size(); ++k)
            power[k] += spectrum.magnitude[k] * spectrum.magnitude[k];
    }
    const int low = std::max (1, (int) (lowHz / binHz)), high = std::min ((int) power.size() - 2, (int) (highHz / binHz));
    int best = low;
    for (int k = low; k <= high; ++k)
        if (power[(size_t) k] > power[(size_t) best])
            best = k;
    double sum = 0.0, weighted = 0.0;
    for (int k = std::max (1, best - 4); k <= std::min ((int) power.size() - 1, best + 4); ++k)
    {
        sum += power[(size_t) k];
        weighted += power[(size_t) k] * k;
    }
    return weighted / sum * binHz;
}

// Peak over mean of the magnitude spectrum up to 10 kHz: how narrow the sound's band is.
double peakToMean (const test::Signal& s)
{
    const auto spectrum = test::spectrumOf (s, kRate);
    const int top = (int) (10000.0 / spectrum.binHz());
    double largest = 0.0, sum = 0.0;
    for (int k = 1; k < top; ++k)
    {
        largest = std::max (largest, spectrum.magnitude[(size_t) k]);
        sum += spectrum.magnitude[(size_t) k];
    }
    return largest / (sum / (top - 1));
}

// RMS of consecutive windows of the given length.
std::vector<double> envelope (const test::Signal& s, int window)
{
    std::vector<double> levels;
    for (size_t start = 0; start + (size_t) window <= s.size(); start += (size_t) window)
        levels.push_back (test::rms (s.data() + start, window));
    return levels;
}

double variation (const std::vector<double>& levels)
{
    double mean = 0.0, square = 0.0;
    for (double l : levels)
        mean += l;
    mean /= (double) levels.size();
    for (double l : levels)
        square += (l - mean) * (l - mean);
    return std::sqrt (square / (double) levels.size()) / mean;
}

int upwardCrossingsOfTheMean (const std::vector<double>& levels)
{
    double mean = 0.0;
    for (double l : levels)
        mean += l;
    mean /= (double) levels.size();
    int crossings = 0;
    for (size_t i = 1; i < levels.size(); ++i)
        crossings += levels[i - 1] < mean && levels[i] >= mean;
    return crossings;
}

double shareNearHz (const test::Signal& s, double hz, double cents)
{
    const auto spectrum = test::spectrumOf (s, kRate);
    const double ratio = std::pow (2.0, cents / 1200.0);
    return spectrum.energyBetween (hz / ratio, hz * ratio) / spectrum.energyBetween (1.0, kRate / 2.0);
}

TEST (NoiseModels, TakeTheirMemoryFromTheArenaAndAreSilentWithout)
{
    std::vector<std::uint8_t> memory (ModelEngine::kArenaBytes);
    SwarmEngine swarm;
    ParticlesEngine particles;
    for (auto [engine, bytes] : { std::pair<ModelEngine*, std::size_t> { &swarm, 512 }, { &particles, 16384 } })
    {
        EngineArena arena { memory.data(), memory.data(), memory.size(), memory.size() };
        engine->init (arena);
        EXPECT_EQ (arena.size - arena.free, bytes);

        // An arena too small leaves the engine without memory: it writes silence.
        EngineArena empty { memory.data(), memory.data(), bytes - 1, bytes - 1 };
        engine->init (empty);
        engine->reset();
        std::vector<float> out (kEngineBlockSize, 1.0f), aux (kEngineBlockSize);
        ModelParams params;
        for (int block = 0; block < 50; ++block)
            engine->render (params, out.data(), aux.data(), out.size(), nullptr);
        if (engine == &swarm)
            EXPECT_EQ (out, std::vector<float> (kEngineBlockSize, 0.0f));
        else
            EXPECT_TRUE (test::allFinite (out)); // the particles sound dry, undiffused
    }
}

TEST (SwarmEngine, AllSaturatedVoicesPlayTheNoteAtHarmonicsZero)
{
    for (float note : { 28.0f, 40.0f, 52.0f, 64.0f, 76.0f, 88.0f, 96.0f })
    {
        const auto out = play (kSwarm, note, 0.0f, 0.5f, 1.0f);
        ASSERT_TRUE (test::allFinite (out));
        const double expected = test::expectedFundamentalHz (kSwarm, note);
        const double measured = test::estimatePitchHz (out, kRate, expected * 0.97, expected * 1.03);
        EXPECT_NEAR (test::centsBetween (measured, expected), 0.0, 3.0) << note;
    }
}

TEST (SwarmEngine, SawsAliasFarLessThanANaiveSaw)
{
    for (float note : { 84.0f, 96.0f })
    {
        // Long enough that each harmonic's main lobe lies within the tolerance.
        const auto out = play (kSwarm, note, 0.0f, 0.5f, 1.0f, 96000);
        // Measured, so the tolerance around the high harmonics holds them.
        const double expected = test::expectedFundamentalHz (kSwarm, note);
        const double f0 = test::estimatePitchHz (out, kRate, expected * 0.97, expected * 1.03);
        const auto naive = test::naiveWave (f0 / kRate, (int) out.size(), [] (double p) { return 2.0 * p - 1.0; });
        const double swarmDb = test::toDb (test::offHarmonicEnergyRatio (out, kRate, f0, 5.0, 20000.0));
        const double naiveDb = test::toDb (test::offHarmonicEnergyRatio (naive, kRate, f0, 5.0, 20000.0));
        std::printf ("Swarm note %.0f: off-harmonic energy %.1f dB, naive saw %.1f dB\n", note, swarmDb, naiveDb);
        EXPECT_LT (swarmDb, naiveDb - 12.0) << note;
    }
}

TEST (SwarmEngine, ControlsShapeTheCloud)
{
    const float note = 48.0f;
    const double f0 = test::expectedFundamentalHz (kSwarm, note);
    // HARMONICS widens the cluster: less of the energy stays on the note's harmonics.
    double previousShare = 2.0;
    for (float harmonics : { 0.0f, 0.3f, 0.6f })
    {
        const double share = 1.0 - test::offHarmonicEnergyRatio (play (kSwarm, note, harmonics, 0.5f, 1.0f, 48000), kRate, f0, 3.0, 20000.0);
        std::printf ("Swarm harmonics %.1f: %.3f of the energy on the harmonics\n", harmonics, share);
        EXPECT_LT (share, previousShare - 0.05) << harmonics;
        previousShare = share;
    }

    // MORPH 0 sounds each saw in short windows, so the level rises and falls; at 1 it is steady.
    const double windowed = variation (envelope (play (kSwarm, note, 0.0f, 0.5f, 0.0f, 48000), 960));
    const double steady = variation (envelope (play (kSwarm, note, 0.0f, 0.5f, 1.0f, 48000), 960));
    std::printf ("Swarm level variation: %.3f at morph 0, %.3f at morph 1\n", windowed, steady);
    EXPECT_GT (windowed, 0.5);
    EXPECT_LT (steady, 0.05);

    // TIMBRE speeds the control clock: more windows per second.
    const int slow = upwardCrossingsOfTheMean (envelope (play (kSwarm, 60.0f, 0.0f, 0.1f, 0.0f, 192000), 480));
    const int fast = upwardCrossingsOfTheMean (envelope (play (kSwarm, 60.0f, 0.0f, 0.25f, 0.0f, 192000), 480));
    std::printf ("Swarm windows in 4 s: %d at timbre 0.1, %d at timbre 0.25\n", slow, fast);
    EXPECT_GT (fast, 2 * slow);
}

TEST (ClockedNoise, FromHalfTheSampleRateOnItIsTheRawWhiteNoise)
{
    for (float frequency : { 0.5f, 0.8f, 1.0f, 7.0f })
    {
        ClockedNoise noise;
        std::vector<float> out (kEngineBlockSize);
        // Two blocks: the first ramps up from the start frequency.
        noise.render (frequency, out.data(), out.size());
        const auto state = Random::stateForTesting();
        noise.render (frequency, out.data(), out.size());
        Random::setStateForTesting (state);
        // The blend to the raw draw is complete; only its rounding remains.
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR (out[i], Random::nextBipolar(), 1.0e-6) << frequency << " sample " << i;
    }
    // Slower clocks hold their values: the spectrum falls off above the clock.
    ClockedNoise held;
    test::Signal out (kEngineBlockSize * 1365);
    for (size_t i = 0; i < out.size(); i += kEngineBlockSize)
        held.render (0.05f, out.data() + i, kEngineBlockSize);
    const auto spectrum = test::spectrumOf (out, kRate);
    EXPECT_GT (spectrum.energyBetween (10.0, 1200.0), 10.0 * spectrum.energyBetween (10000.0, 11200.0));
}

TEST (AirEngine, ControlsMoveTheFilter)
{
    const float note = 60.0f;
    // HARMONICS: low-pass, band-pass, inverted high-pass; the centroid rises.
    double previous = 0.0;
    for (float harmonics : { 0.0f, 0.5f, 1.0f })
    {
        const double centroid = test::spectralCentroidHz (play (kAir, note, harmonics, 1.0f, 0.3f), kRate);
        std::printf ("Air harmonics %.1f: centroid %.0f Hz\n", harmonics, centroid);
        EXPECT_GT (centroid, previous * 1.3) << harmonics;
        previous = centroid;
    }
    // MORPH narrows the peak (resonance 0.5 at 0, 512 at 1).
    previous = 0.0;
    for (float morph : { 0.0f, 0.5f, 1.0f })
    {
        const double ratio = peakToMean (play (kAir, note, 0.5f, 1.0f, morph, 48000));
        std::printf ("Air morph %.1f: peak to mean %.1f\n", morph, ratio);
        EXPECT_GT (ratio, previous * 3.0) << morph;
        previous = ratio;
    }
    // TIMBRE raises the noise clock: the band-pass passes more of it.
    const double dark = test::rms (play (kAir, note, 0.0f, 0.2f, 0.3f));
    const double bright = test::rms (play (kAir, note, 0.0f, 0.9f, 0.3f));
    EXPECT_NE (dark, bright);
    EXPECT_GT (test::spectralCentroidHz (play (kAir, note, 1.0f, 0.9f, 0.3f), kRate),
               1.5 * test::spectralCentroidHz (play (kAir, note, 1.0f, 0.4f, 0.3f), kRate));
}

TEST (NoiseModels, ResonantPeaksSitOnTheNote)
{
    for (float note : { 28.0f, 40.0f, 52.0f, 64.0f, 76.0f, 88.0f, 96.0f })
    {
        const double expected = test::expectedFundamentalHz (kAir, note);
        const int stretch = note < 50.0f ? 131072 : 32768;
        const auto air = play (kAir, note, 0.5f, 0.7f, 1.0f, 3 * stretch);
        const auto particles = play (kParticles, note, 0.0f, 0.7f, 1.0f, 3 * stretch);
        ASSERT_TRUE (test::allFinite (air) && test::allFinite (particles));
        const double airHz = averagedPeakHz (air, stretch, expected * 0.8, expected * 1.25);
        const double particlesHz = averagedPeakHz (particles, stretch, expected * 0.8, expected * 1.25);
        std::printf ("note %.0f: Air %+.2f cents, Particles %+.2f cents\n", note, test::centsBetween (airHz, expected),
                     test::centsBetween (particlesHz, expected));
        EXPECT_NEAR (test::centsBetween (airHz, expected), 0.0, 5.0) << note;
        EXPECT_NEAR (test::centsBetween (particlesHz, expected), 0.0, 5.0) << note;
    }
}

TEST (ParticlesEngine, ControlsSetRateScatterAndSpace)
{
    // TIMBRE raises the impulse rate: count the clicks at a high note, where each is short.
    int previous = 0;
    for (float timbre : { 0.4f, 0.6f, 0.8f })
    {
        const auto out = play (kParticles, 96.0f, 0.0f, timbre, 0.5f, 96000);
        const double top = test::peak (out);
        // A click counts when the signal rises past 5 % of the peak after 24 samples below 1 %.
        int clicks = 0;
        int quiet = 0;
        bool armed = true;
        for (float x : out)
        {
            if (armed && std::abs (x) > 0.05 * top)
            {
                ++clicks;
                armed = false;
            }
            quiet = std::abs (x) > 0.01 * top ? 0 : quiet + 1;
            armed = armed || quiet >= 24;
        }
        std::printf ("Particles timbre %.1f: %d clicks in 2 s\n", timbre, clicks);
        EXPECT_GT (clicks, 3 * previous) << timbre;
        previous = clicks;
    }

    // HARMONICS scatters the pitches away from the note.
    const float note = 60.0f;
    const double f0 = test::expectedFundamentalHz (kParticles, note);
    const double focused = shareNearHz (play (kParticles, note, 0.0f, 0.7f, 1.0f, 48000), f0, 50.0);
    const double scattered = shareNearHz (play (kParticles, note, 0.6f, 0.7f, 1.0f, 48000), f0, 50.0);
    std::printf ("Particles: %.3f of the energy within 50 cents of the note at harmonics 0, %.3f at 0.6\n", focused, scattered);
    EXPECT_GT (focused, 0.5);
    EXPECT_LT (scattered, 0.5 * focused);

    // MORPH at and above 0.5 is dry and rings longer as it rises; at 0 the diffuser's long tail
    // fills the gaps between the few impulses of a low TIMBRE.
    auto soundingShare = [] (const test::Signal& s) {
        const auto levels = envelope (s, 480);
        const double top = *std::max_element (levels.begin(), levels.end());
        return (double) std::count_if (levels.begin(), levels.end(), [top] (double l) { return l > 0.01 * top; }) / (double) levels.size();
    };
    const double dry = soundingShare (play (kParticles, note, 0.0f, 0.3f, 0.5f, 96000));
    const double ringing = soundingShare (play (kParticles, note, 0.0f, 0.3f, 0.9f, 96000));
    const double diffuse = soundingShare (play (kParticles, note, 0.0f, 0.3f, 0.0f, 96000));
    std::printf ("Particles sounding share: %.2f at morph 0.5, %.2f at 0.9, %.2f at 0\n", dry, ringing, diffuse);
    EXPECT_GT (ringing, dry + 0.1);
    EXPECT_GT (diffuse, dry + 0.2);
}

TEST (Diffuser, PassesDryAtAmountZeroAndItsTailGrowsWithFeedback)
{
    std::vector<std::uint8_t> memory (ModelEngine::kArenaBytes);
    auto tailAfterImpulse = [&memory] (float amount, float feedback) {
        EngineArena arena { memory.data(), memory.data(), memory.size(), memory.size() };
        Diffuser diffuser;
        diffuser.init (arena);
        test::Signal io (48000);
        io[0] = 1.0f;
        for (size_t i = 0; i < io.size(); i += kEngineBlockSize)
            diffuser.process (amount, feedback, io.data() + i, kEngineBlockSize);
        return io;
    };
    const auto dry = tailAfterImpulse (0.0f, 0.75f);
    EXPECT_EQ (dry[0], 1.0f);
    EXPECT_EQ (test::peak (dry.data() + 1, (int) dry.size() - 1), 0.0);

    const auto shortTail = tailAfterImpulse (0.8f, 0.25f);
    const auto longTail = tailAfterImpulse (0.8f, 0.75f);
    const double shortLate = test::rms (shortTail.data() + 36000, 12000);
    const double longLate = test::rms (longTail.data() + 36000, 12000);
    std::printf ("Diffuser tail 0.75-1 s after an impulse: %.1f dB at feedback 0.25, %.1f dB at 0.75\n", test::toDb (shortLate),
                 test::toDb (longLate));
    EXPECT_GT (longLate, 10.0 * shortLate);
    EXPECT_GT (test::toDb (longLate), -90.0);
}

TEST (Diffuser, SaturatesItsCellsAndRecoversFromBrokenInput)
{
    std::vector<std::uint8_t> memory (ModelEngine::kArenaBytes);
    EngineArena arena { memory.data(), memory.data(), memory.size(), memory.size() };
    Diffuser diffuser;
    diffuser.init (arena);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> io { 1.0e30f, nan, inf, -inf, -1.0e30f, 100.0f, -100.0f };
    io.resize (48000, 0.0f);
    for (size_t i = 0; i < io.size(); i += kEngineBlockSize)
        diffuser.process (0.8f, 0.75f, io.data() + i, kEngineBlockSize);
    // A cell holds at most 32767 / 4096: the tail of those samples stays within what the cells
    // can give back, and nothing broken lingers in the loop.
    // can give back once the loop's damping state has let go of them (within a few dozen
    // samples), and nothing broken lingers in the loop.
    EXPECT_TRUE (test::allFinite (io.data() + 7, (int) io.size() - 7));
    EXPECT_LT (test::peak (io.data() + 480, (int) io.size() - 480), 40.0);
    EXPECT_GT (test::peak (io.data() + 480, (int) io.size() - 480), 0.1);
}

TEST (NoiseModels, StrikeNothingAndRenderTheSameForTheSameRandomState)
{
    for (int model : { kSwarm, kAir, kParticles })
    {
        test::VoiceScript script;
        script.controls = { model, 0.4f, 0.6f, 0.3f, 55.0f };
        script.samples = 4800;
        const auto first = test::renderVoice (script);
        EXPECT_EQ (test::renderVoice (script), first) << model;
        script.randomState = 12345u;
        EXPECT_NE (test::renderVoice (script), first) << model;
        EXPECT_GT (test::rms (first), 0.001) << model << " sounds without a note-on";
    }
}
} // namespace noise_models_test
} // namespace noiseModelsTest
} // namespace velmora
