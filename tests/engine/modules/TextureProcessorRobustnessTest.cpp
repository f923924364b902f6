/*
 * Stress tests for TextureProcessor. They check that the output does not depend on how the host
 * splits its buffer, and that changing modes, seeds and freeze allocates nothing and takes no
 * lock. Inputs that are not numbers, huge samples, broken settings, beats, rates and counts must
 * all leave the output finite, and the effect must recover afterwards. Grain fades must stay sane
 * when the trigger counter is near its limit, and a WAV file is rendered for each memory and seed
 * mode. busyParams gives a dense, clocked, running set-up. render builds a fresh, identically
 * seeded processor per call, so two renders differ only in their ChunkedRun. plainLevel gives a
 * settled output level used as the recovery yardstick.
 */
#include "engine/modules/TextureProcessor.h"

#include "TextureTestSupport.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace velmora
{
namespace textureRobustnessTest
{
namespace
{
using textureTest::ChunkedRun;
using Impl = TextureProcessor::Impl;

// Seed mode 2 gets full density, the others 0.2. The clock ticks every quarter beat at 2 beats per
// 48000 samples.
TextureParams busyParams (int mode, int seedMode)
{
    TextureParams p;
    p.mode = mode;
    p.seedMode = seedMode;
    p.position = 0.02f;
    p.size = 0.45f;
    p.pitch = 7.0f;
    p.density = seedMode == 2 ? 1.0f : 0.2f;
    p.texture = 0.5f;
    p.spread = 0.05f;
    p.clockBeats = 0.25f;
    p.running = true;
    p.beatsPerSample = 2.0 / 48000.0;
    return p;
}

// Onsets start at frame 100 and come every quarter second: at 48 kHz with n = 28800 they are 100,
// 12100 and 24100.
std::vector<long> everyQuarterSecond (double rate, int n)
{
    std::vector<long> onsets;
    for (long o = 100; o < n; o += (long) (rate / 4))
        onsets.push_back (o);
    return onsets;
}

struct Rendered
{
    test::Signal left, right;
};

// The same seed 4242 and a fresh prepare on every call mean two renders of the same run give the
// same grains.
Rendered render (double rate, const ChunkedRun& run, const test::Signal& inL, const test::Signal& inR)
{
    juce::ScopedNoDenormals noDenormals;
    Random::setStateForTesting (4242u);
    TextureProcessor fx;
    fx.prepare (rate);
    Rendered out;
    run (fx, inL, inR, out.left, out.right);
    return out;
}

// The two renders differ only in run.sizes, which the second clears; memcmp demands identical
// float bits, not merely close values.
TEST (TextureProcessorRobustnessTest, ChunksOfAnySizeGiveBitIdenticalOutput)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        const int n = (int) (rate * 0.6);
        const auto onsets = everyQuarterSecond (rate, n);
        const auto inL = textureTest::pluckedTones (rate, n, onsets, 220.0);
        const auto inR = textureTest::pluckedTones (rate, n, onsets, 330.0);
        for (int mode : { 0, 2 })
            for (int seed : { 0, 1 })
            {
                ChunkedRun run;
                run.params = busyParams (mode, seed);
                run.onsets = onsets;
                const auto whole = render (rate, run, inL, inR);
                run.sizes.clear();
                const auto pieces = render (rate, run, inL, inR);
                // Guards against a pass where both outputs are silent and trivially equal.
                ASSERT_GT (test::rms (whole.left), 1.0e-3) << rate << " " << mode << " " << seed;
                EXPECT_EQ (std::memcmp (whole.left.data(), pieces.left.data(), whole.left.size() * sizeof (float)), 0)
                    << rate << " " << mode << " " << seed;
                EXPECT_EQ (std::memcmp (whole.right.data(), pieces.right.data(), whole.right.size() * sizeof (float)), 0)
                    << rate << " " << mode << " " << seed;
            }
    }
}

// Over 600 chunks of 64 frames, the mode flips between 0 and 2 every 100 chunks, the seed mode
// cycles 0, 1, 2, freeze comes on every seventh chunk and two onsets fire per chunk.
TEST (TextureProcessorRobustnessTest, ProcessingAllocatesNothingAcrossModesAndSeeds)
{
    juce::ScopedNoDenormals noDenormals;
    TextureProcessor fx;
    fx.prepare (44100.0);
    std::vector<float> in (64, 0.3f), l (64), r (64);
    test::AllocationCounter counter;
    for (int chunk = 0; chunk < 600; ++chunk)
    {
        auto p = busyParams ((chunk / 100) % 2 == 0 ? 0 : 2, chunk % 3);
        p.onsetCount = 2;
        p.onsets = { 5, 40 };
        p.freeze = chunk % 7 == 0;
        // The beat position advances by exactly one chunk's worth of beats, so the clock sees a
        // steady transport.
        p.beatPosition = chunk * 64 * p.beatsPerSample;
        fx.process (in.data(), in.data(), l.data(), r.data(), 64, p);
    }
    EXPECT_EQ (counter.count(), 0);
    EXPECT_EQ (counter.mutexLocks(), 0);
}

/** Mean chunk level of the left output over the last third of 1500 chunks of plain noise under
    plain settings. */
double plainLevel (TextureProcessor& fx)
{
    // A fixed noise seed (11) gives fresh and abused processors the same input. Of 1500 chunks
    // (96000 frames), only the last 500 are averaged, which skips the settling.
    const auto noise = test::noise (64 * 1500, 0.3, 11);
    std::vector<float> l (64), r (64);
    double energy = 0.0;
    for (int chunk = 0; chunk < 1500; ++chunk)
    {
        auto p = busyParams (0, 0);
        p.density = 0.0f;
        p.spread = 0.0f;
        p.position = 0.01f;
        fx.process (noise.data() + chunk * 64, noise.data() + chunk * 64, l.data(), r.data(), 64, p);
        EXPECT_TRUE (test::allFinite (l.data(), 64) && test::allFinite (r.data(), 64));
        EXPECT_LT (test::peak (l.data(), 64), 1.0);
        if (chunk >= 1000)
            energy += test::rms (l.data(), 64);
    }
    // This is the mean of per-chunk RMS values, not the RMS of the whole stretch.
    return energy / 500.0;
}

TEST (TextureProcessorRobustnessTest, BrokenSamplesSettingsAndBeatsLeaveTheOutputFiniteAndItRecovers)
{
    juce::ScopedNoDenormals noDenormals;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] = { nan, inf, -inf, 0.3f, 1.0e30f, -1.0e30f, -2.0f, 5.0f };
    // NaN, both infinities, a beat far beyond double-to-integer range, a large negative one and
    // one plain value.
    const double beats[] = { std::numeric_limits<double>::quiet_NaN(), HUGE_VAL, -HUGE_VAL, 1.0e300, -1.0e19, 3.5 };
    // Includes both int extremes, so any arithmetic on mode, seed mode or count must survive
    // INT_MIN and INT_MAX.
    const int ints[] = { -1, 0, 1, 2, 3, 4, 99, std::numeric_limits<int>::min(), std::numeric_limits<int>::max() };
    double freshLevel = 0.0;
    {
        TextureProcessor fresh;
        fresh.prepare (48000.0);
        freshLevel = plainLevel (fresh);
    }
    // The baseline must be clearly audible, or the half-level recovery check below would mean
    // nothing.
    ASSERT_GT (freshLevel, 0.01);

    // Samples that are no number count as silence, so the effect is back at once; huge finite
    // ones are real peaks that the limiters hold down for their release, at most 40 deep.
    for (bool loudSamples : { false, true })
        for (double rate : { std::numeric_limits<double>::quiet_NaN(), 0.5, HUGE_VAL, 44100.0, 96000.0 })
        {
            TextureProcessor fx;
            // NaN, 0.5 and infinite rates are prepared as readily as real ones. Whatever goes in,
            // sampleRate() must end up on one of three supported rates.
            fx.prepare (rate);
            EXPECT_TRUE (fx.sampleRate() == 44100.0 || fx.sampleRate() == 96000.0 || fx.sampleRate() == 48000.0);
            std::uint32_t word = 5u;
            // A private generator seeded at 5 makes the abuse sequence repeatable. Shifting off
            // the low 8 bits keeps the value below 2^24, so the int cast stays non-negative and
            // the remainder lies in 0..count-1.
            const auto pick = [&word] (int count) { return (int) ((word = lcgNext (word)) >> 8) % count; };
            std::vector<float> inL (64), inR (64), l (64), r (64);
            for (int chunk = 0; chunk < 400; ++chunk)
            {
                TextureParams p;
                float* fields[] = { &p.position, &p.size, &p.pitch, &p.density, &p.texture, &p.spread, &p.clockBeats };
                for (auto* f : fields)
                    *f = values[pick (8)];
                p.mode = ints[pick (9)];
                p.seedMode = ints[pick (9)];
                p.onsetCount = ints[pick (9)];
                for (auto& o : p.onsets)
                    o = ints[pick (9)] % 70;
                p.freeze = pick (4) == 0;
                p.running = pick (3) != 0;
                p.beatPosition = beats[pick (6)];
                // Half the chunks take a broken beat step from the list; the rest get a sane 1e-4.
                p.beatsPerSample = pick (2) == 0 ? beats[pick (6)] : 1.0e-4;
                for (int j = 0; j < 64; ++j)
                {
                    // Without loud samples only NaN, the infinities and 0.3 are drawn; loud runs
                    // add ±1e30, -2 and 5.
                    inL[(std::size_t) j] = values[pick (loudSamples ? 8 : 4)];
                    inR[(std::size_t) j] = pick (2) == 0 ? values[pick (loudSamples ? 8 : 4)] : 0.1f;
                }
                // Counts from 1 to 64 vary the chunk length on every call.
                const int count = 1 + pick (64);
                fx.process (inL.data(), inR.data(), l.data(), r.data(), count, p);
                ASSERT_TRUE (test::allFinite (l.data(), count) && test::allFinite (r.data(), count)) << chunk;
            }

            auto& impl = fx.implForTesting();
            // After the abuse, both output limiters and the clean input limiter must hold finite
            // envelopes, with a gain no higher than kPeakCeiling.
            for (const auto* limiter : { &impl.limiterA, &impl.limiterB, &impl.clean.inputLimiter })
            {
                EXPECT_TRUE (std::isfinite (limiter->peakEnvelope()) && std::isfinite (limiter->gainEnvelope()));
                EXPECT_LE (limiter->gainEnvelope(), TextureLimiter::kPeakCeiling);
            }
            const double level = plainLevel (fx);
            if (loudSamples)
                EXPECT_GT (level, 0.0) << rate;
            else
                EXPECT_GT (level, 0.5 * freshLevel) << rate;
        }
}

// The counter is set to INT32_MAX - 3, so it would pass the int32 limit within the first chunk if
// it kept counting. For 200 chunks each grain's fade step must stay non-negative and its fade gain
// at most 1.
TEST (TextureProcessorRobustnessTest, CountersNearTheirLimitKeepTheFadeLimitsPositive)
{
    juce::ScopedNoDenormals noDenormals;
    for (int mode : { 0, 2 })
    {
        TextureProcessor fx;
        fx.prepare (48000.0);
        auto& impl = fx.implForTesting();
        auto p = busyParams (mode, 0);
        p.density = 0.0f;
        std::vector<float> in (64, 0.2f), l (64), r (64);
        // One chunk runs in the chosen mode before the counter is forced.
        fx.process (in.data(), in.data(), l.data(), r.data(), 64, p);
        // Mode 0 works on impl.clean, mode 2 on impl.tape.
        auto& playback = mode == 0 ? impl.clean : impl.tape;
        playback.pool.setFramesSinceTriggerForTesting (std::numeric_limits<std::int32_t>::max() - 3);
        for (int chunk = 0; chunk < 200; ++chunk)
        {
            fx.process (in.data(), in.data(), l.data(), r.data(), 64, p);
            ASSERT_TRUE (test::allFinite (l.data(), 64));
            ASSERT_LT (test::peak (l.data(), 64), 1.0);
            for (int g = 0; g < GrainPool::kGrainCount; ++g)
            {
                const auto& grain = playback.pool.grain (g);
                ASSERT_GE (grain.fadeStep, 0.0f) << mode;
                ASSERT_LE (grain.fadeGain, 1.0f) << mode;
            }
        }
        EXPECT_LE (playback.pool.framesSinceTrigger(), GrainPool::kFrameCountLimit);
    }
}

// Four seconds of plucked tones, with an onset every 12000 frames from frame 50. memories[mode /
// 2] maps mode 0 to clean and mode 2 to tape; seeds is indexed by seed mode.
TEST (TextureProcessorRobustnessTest, WritesEachMemoryAndSeedModeForListening)
{
    juce::ScopedNoDenormals noDenormals;
    const double rate = 48000.0;
    const int n = (int) (rate * 4);
    std::vector<long> onsets;
    for (long o = 0; o < n; o += 12000)
        onsets.push_back (o + 50);
    const auto inL = textureTest::pluckedTones (rate, n, onsets, 196.0);
    const auto inR = textureTest::pluckedTones (rate, n, onsets, 293.7);
    const char* memories[] = { "clean", "tape" };
    const char* seeds[] = { "free", "hits", "clock" };
    for (int mode : { 0, 2 })
        for (int seed = 0; seed < 3; ++seed)
        {
            ChunkedRun run;
            run.params = busyParams (mode, seed);
            run.params.beatsPerSample = 2.0 / rate;
            run.params.position = 0.04f;
            run.params.spread = 0.3f;
            run.onsets = onsets;
            const auto out = render (rate, run, inL, inR);
            EXPECT_TRUE (test::allFinite (out.left) && test::allFinite (out.right));
            EXPECT_GT (test::rms (out.left), 0.005) << mode << seed;
            EXPECT_LE (test::peak (out.left), 1.0) << mode << seed;
            test::writeWav ("texture", std::string ("grains-") + memories[mode / 2] + "-" + seeds[seed] + ".wav",
                            { out.left, out.right }, rate);
        }
}
} // namespace
} // namespace textureRobustnessTest
} // namespace velmora
