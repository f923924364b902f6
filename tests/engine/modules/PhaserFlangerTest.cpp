/*
 * Checks the swirl effect, a phaser or flanger whose sweep is set through PhaserFlangerSettings.
 * It covers the settings mapping and tempo sync, the fade-in after a start countdown and the
 * fade-out then stop, and a voicing switch that keeps the states. It also covers the flanger's
 * delay paths, the phaser's level and stereo spread, chunk-length independence, broken inputs and
 * allocation. run() calls setSettings before each chunk, as the chain does, so fades and
 * countdowns advance chunk by chunk.
 */
#include "engine/modules/PhaserFlanger.h"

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
namespace phaserFlangerTest
{
namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Swirl is on, with only voicing, sweep and colour set; all other fields keep the FxPatch
// defaults.
FxPatch swirl (int voicing, float sweep, float colour = 0.45f)
{
    FxPatch p;
    p.swirlOn = true;
    p.swirlVoicing = voicing;
    p.swirlSweep = sweep;
    p.swirlColour = colour;
    return p;
}

// Runs the sweep as the chain does: settings before every chunk.
void run (PhaserFlanger& pf, const PhaserFlangerSettings& s, float* left, float* right, int total, int chunk = 64)
{
    // The final chunk is cut to what remains.
    for (int start = 0; start < total; start += chunk)
    {
        pf.setSettings (s);
        pf.processChunk (left + start, right + start, std::min (chunk, total - start));
    }
}

void runSilence (PhaserFlanger& pf, const PhaserFlangerSettings& s, int total)
{
    test::Signal l ((size_t) total, 0.0f), r ((size_t) total, 0.0f);
    run (pf, s, l.data(), r.data(), total);
}
} // namespace

TEST (PhaserFlangerSettings, TheChainsValuesForTheSwirlSweep)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    auto p = swirl (0, 0.2f, 1.0f);
    p.swirlRate = 50.0f;
    const auto s = phaserFlangerSettings (p);
    // Voicing 0 maps to mode 4, and voicing 1 maps to mode 5.
    EXPECT_EQ (s.mode, 4);
    EXPECT_EQ (s.stageCount, 6);
    // A rate of 50 in the patch comes out as 10 Hz.
    EXPECT_FLOAT_EQ (s.freeRate, 10.0f);
    // With no sync chosen, the synced rate is -1, the same value returned below when there is no
    // tempo.
    EXPECT_FLOAT_EQ (s.syncedRate, -1.0f);
    EXPECT_FLOAT_EQ (s.sweepDepth, 0.2f);
    EXPECT_FLOAT_EQ (s.feedback, 0.95f);
    EXPECT_FLOAT_EQ (s.wetAmount, 0.8f);
    EXPECT_FLOAT_EQ (s.stereoOffset, 0.6f);
    EXPECT_FLOAT_EQ (s.chaosAmount, 0.08f);
    EXPECT_TRUE (s.sweepWanted);
    EXPECT_EQ (phaserFlangerSettings (swirl (1, 0.5f)).mode, 5);
    EXPECT_FLOAT_EQ (phaserFlangerSettings (swirl (1, 0.5f)).wetAmount, 1.0f);

    // Sync "1/1" at 120 bpm is half a cycle a second; without a tempo the free rate runs.
    EXPECT_FLOAT_EQ (swirlSyncedRateHz (1, 120.0), 0.5f);
    // 120 bpm is 2 beats a second, and three quarter-triplets fill two beats, so 1.5 per beat
    // gives 3 Hz.
    EXPECT_FLOAT_EQ (swirlSyncedRateHz (6, 120.0), 3.0f);  // "1/4T"
    EXPECT_FLOAT_EQ (swirlSyncedRateHz (10, 120.0), 0.0625f);
    // Index 14 gives the same 0.0625 Hz as index 10.
    EXPECT_FLOAT_EQ (swirlSyncedRateHz (14, 120.0), 0.0625f);
    // Zero bpm, index 0 and NaN bpm all give -1.
    EXPECT_FLOAT_EQ (swirlSyncedRateHz (1, 0.0), -1.0f);
    EXPECT_FLOAT_EQ (swirlSyncedRateHz (0, 120.0), -1.0f);
    EXPECT_FLOAT_EQ (swirlSyncedRateHz (1, std::nan ("")), -1.0f);

    // The sweep is wanted only with Swirl on and a sweep above 0.002.
    EXPECT_FALSE (phaserFlangerSettings (swirl (0, 0.002f)).sweepWanted);
    // With Swirl off the sweep is not wanted, even at full sweep.
    auto off = swirl (0, 1.0f);
    off.swirlOn = false;
    EXPECT_FALSE (phaserFlangerSettings (off).sweepWanted);

    auto broken = swirl (0, kNaN, kNaN);
    broken.swirlRate = kNaN;
    // An all-NaN patch leaves the sweep unwanted and the free rate at 0.3.
    const auto b = phaserFlangerSettings (broken);
    EXPECT_FALSE (b.sweepWanted);
    EXPECT_FLOAT_EQ (b.freeRate, 0.3f);
    // Feedback is colour times 0.95: colour 1 gave 0.95 above, and the fallback colour of 0.45
    // gives 0.4275.
    EXPECT_FLOAT_EQ (b.feedback, 0.45f * 0.95f);
}

TEST (PhaserFlanger, TheFadeWaitsForTheDryLineThenFollowsTheSweepAndStops)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    PhaserFlanger pf;
    pf.prepare (48000.0);
    // At 48 kHz, prepare sets a countdown of 242 samples and leaves the effect stopped.
    EXPECT_EQ (pf.startCountdownValue(), 242);
    EXPECT_FALSE (pf.isRunning());
    const auto on = phaserFlangerSettings (swirl (0, 0.5f));
    // The fade stays at exactly 0 through the whole countdown.
    runSilence (pf, on, 242);
    EXPECT_EQ (pf.sweepFadeValue(), 0.0f);
    EXPECT_EQ (pf.startCountdownValue(), 0);
    // One more sample starts the fade.
    runSilence (pf, on, 1);
    EXPECT_GT (pf.sweepFadeValue(), 0.0f);
    // After 1 + 478 samples of fade it is still below 1.
    runSilence (pf, on, 478);
    EXPECT_LT (pf.sweepFadeValue(), 1.0f);
    runSilence (pf, on, 3); // ten milliseconds, and a sample for the float steps
    EXPECT_EQ (pf.sweepFadeValue(), 1.0f);
    runSilence (pf, on, 64);
    EXPECT_EQ (pf.sweepFadeValue(), 1.0f);

    // Sweep at the threshold: no longer wanted, fades out in 10 ms, then the chain stops it.
    const auto off = phaserFlangerSettings (swirl (0, 0.002f));
    // After one 64-sample chunk of fade-out, the effect is still running.
    runSilence (pf, off, 64);
    EXPECT_TRUE (pf.isRunning());
    // 480 - 64 + 2 more samples finish the 10 ms fade-out, and isRunning turns false.
    runSilence (pf, off, 480 - 64 + 2);
    EXPECT_EQ (pf.sweepFadeValue(), 0.0f);
    EXPECT_FALSE (pf.isRunning());
}

TEST (PhaserFlanger, SyncedSweepRunsAtTheTemposRate)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    for (const double bpm : { 120.0, 0.0 })
    {
        PhaserFlanger pf;
        pf.prepare (48000.0);
        auto p = swirl (0, 0.5f);
        // Sync index 1 is used, with a free rate of 2 Hz for when bpm is 0.
        p.swirlSync = 1;
        p.bpm = bpm;
        p.swirlRate = 2.0f;
        runSilence (pf, phaserFlangerSettings (p), 48000);
        // One second at 0.5 Hz (or at the free 2 Hz), give or take the chaos nudge of at most 1.6 %.
        const double expected = bpm > 0.0 ? 0.5 : 0.0;
        const double cycles = pf.lfoPhase();
        // The distance is taken both ways round the cycle, so a phase just under 1 counts as near
        // 0. One second at 0.5 Hz ends at 0.5, and at 2 Hz two whole cycles end at 0.
        EXPECT_NEAR (std::min (std::abs (cycles - expected), 1.0 - std::abs (cycles - expected)), 0.0, 0.035) << bpm;
    }
}

TEST (PhaserFlanger, AVoicingChangeSwitchesAtTheNextChunkWithoutClearingStates)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    PhaserFlanger pf;
    pf.prepare (48000.0);
    const auto phaser = phaserFlangerSettings (swirl (0, 0.6f));
    auto l = test::noise (4800, 0.5, 1), r = test::noise (4800, 0.5, 2);
    run (pf, phaser, l.data(), r.data(), 4800);
    EXPECT_FALSE (pf.isFlanger());
    // The phaser voicing has 6 stages sweeping 160 to 3600 Hz.
    EXPECT_EQ (pf.stages(), 6);
    EXPECT_FLOAT_EQ (pf.lowHz(), 160.0f);
    EXPECT_FLOAT_EQ (pf.highHz(), 3600.0f);
    // The state must be non-zero so that keeping it through the switch can be seen.
    const float kept = pf.stageState (0, 3);
    ASSERT_NE (kept, 0.0f);

    auto flanger = phaserFlangerSettings (swirl (1, 0.6f));
    // stageCount is forced to 0 to show that the getters follow setSettings as soon as it returns.
    flanger.stageCount = 0;
    pf.setSettings (flanger);
    EXPECT_TRUE (pf.isFlanger());
    EXPECT_EQ (pf.stages(), 0);
    EXPECT_FLOAT_EQ (pf.lowHz(), 200.0f);
    EXPECT_FLOAT_EQ (pf.highHz(), 2600.0f);
    // The phaser's stage state survives the switch bit for bit, and the fade is not restarted.
    EXPECT_EQ (pf.stageState (0, 3), kept);
    EXPECT_EQ (pf.sweepFadeValue(), 1.0f);
    run (pf, flanger, l.data(), r.data(), 4800);
    EXPECT_TRUE (test::allFinite (l));
}

TEST (PhaserFlanger, TheFlangersWetDelayMovesAroundTheBaseAndItsDryPathIsDelayedByIt)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    const double rate = 48000.0;
    PhaserFlanger pf;
    pf.prepare (rate);
    const float base = pf.baseDelaySamples();
    // 240 samples is 5 ms at 48 kHz.
    EXPECT_FLOAT_EQ (base, 240.0f);

    // All dry (no sweep depth, so no wet): the input comes out exactly base samples late.
    auto dryOnly = phaserFlangerSettings (swirl (1, 0.0f, 0.0f));
    // Sweep 0 and colour 0 would not want a sweep, so sweepWanted is forced on to run the dry path
    // alone.
    dryOnly.sweepWanted = true;
    const int total = 4800;
    auto in = test::noise (total, 0.5, 9);
    auto l = in, r = in;
    run (pf, dryOnly, l.data(), r.data(), total);
    // From sample 1000 on, past the countdown and fade, each output equals the input exactly 240
    // samples earlier.
    for (int i = 1000; i < total; ++i)
        ASSERT_EQ (l[(size_t) i], in[(size_t) i - 240]) << i;

    // All wet, no feedback: the lag that best correlates output and input is the sweep's delay.
    PhaserFlanger wet;
    wet.prepare (rate);
    auto p = swirl (1, 1.0f, 0.0f);
    p.swirlRate = 0.5f;
    const auto s = phaserFlangerSettings (p);
    // Four seconds at 0.5 Hz cover two full sweep cycles.
    const int seconds = 4, n = (int) rate * seconds;
    in = test::noise (n, 0.5, 10);
    l = in;
    r = in;
    run (wet, s, l.data(), r.data(), n);
    // The delay is expected to swing up to 0.9 of the base, 216 samples either side of 240.
    const double span = base * 0.9;
    int smallest = 1 << 30, largest = -1;
    // Windows of 1024 samples are taken every 2400 samples after the first 4800. In each, the lag
    // from 0 to 599 with the largest cross-correlation is taken as the delay, and 600 reaches past
    // 240 + 216.
    for (int start = 4800; start + 1024 <= n; start += 2400)
    {
        int bestLag = 0;
        double best = -1.0;
        for (int lag = 0; lag < 600; ++lag)
        {
            double sum = 0.0;
            for (int i = start; i < start + 1024; ++i)
                sum += (double) l[(size_t) i] * in[(size_t) (i - lag)];
            if (sum > best)
            {
                best = sum;
                bestLag = lag;
            }
        }
        smallest = std::min (smallest, bestLag);
        largest = std::max (largest, bestLag);
    }
    // The window spans about 20 samples of travel; the chaos nudge adds a little.
    EXPECT_GE (smallest, (int) (base - span) - 12);
    EXPECT_LE (largest, (int) (base + span) + 12);
    // A spread of more than 216 samples shows that the delay really moves.
    EXPECT_GT (largest - smallest, (int) span);
    test::writeWav ("swirl", "flanger-noise.wav", { l, r }, rate);
}

TEST (PhaserFlanger, ThePhaserNotchesMoveAndTheLevelHolds)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    PhaserFlanger pf;
    pf.prepare (48000.0);
    auto p = swirl (0, 1.0f, 0.45f);
    p.swirlRate = 0.4f;
    auto in = test::noise (48000 * 3, 0.3, 4);
    auto l = in, r = in;
    run (pf, phaserFlangerSettings (p), l.data(), r.data(), (int) l.size());
    EXPECT_TRUE (test::allFinite (l) && test::allFinite (r));
    // After the first 9600 samples, the output's RMS must stay within a factor of two of the
    // input's.
    const double ratio = test::rms (l.data() + 9600, (int) l.size() - 9600) / test::rms (in.data() + 9600, (int) l.size() - 9600);
    EXPECT_GT (ratio, 0.5);
    EXPECT_LT (ratio, 2.0);
    // The two channels sweep a third of a cycle apart: they differ.
    EXPECT_GT (test::rms (test::Signal (l.begin() + 9600, l.end())) * 0.05,
               0.0);
    double difference = 0.0;
    for (size_t i = 9600; i < l.size(); ++i)
        difference += std::abs (l[i] - r[i]);
    // A mean absolute left-right difference above 0.01 shows that the channels' sweeps are offset.
    EXPECT_GT (difference / (double) (l.size() - 9600), 0.01);
    test::writeWav ("swirl", "phaser-noise.wav", { l, r }, 48000.0);
}

TEST (PhaserFlanger, ChunksOfThirtyTwoAndSixtyFourGiveTheSameOutput)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    for (const int voicing : { 0, 1 })
    {
        const auto s = phaserFlangerSettings (swirl (voicing, 0.7f, 0.8f));
        const auto in = test::noise (20000, 0.5, 3);
        auto render = [&] (int chunk) {
            PhaserFlanger pf;
            pf.prepare (44100.0);
            auto l = in, r = in;
            run (pf, s, l.data(), r.data(), 20000, chunk);
            return l;
        };
        const auto a = render (64), b = render (32);
        // Both voicings must give the same bits with chunks of 64 and of 32.
        EXPECT_EQ (std::memcmp (a.data(), b.data(), sizeof (float) * a.size()), 0) << voicing;
    }
}

TEST (PhaserFlanger, BrokenSettingsAndInputsGiveFiniteOutputFromTheNextChunkOn)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    for (const double rate : test::kTestSampleRates)
        for (const int voicing : { 0, 1 })
            for (const float b : test::kBrokenValues)
            {
                PhaserFlanger pf;
                pf.prepare (rate);
                PhaserFlangerSettings s;
                s.mode = voicing == 1 ? 5 : 4;
                // Every numeric field is set straight to the broken value, without
                // phaserFlangerSettings' clamps, and the sweep is forced on.
                s.freeRate = s.syncedRate = s.sweepDepth = s.feedback = s.stereoOffset = s.chaosAmount = s.wetAmount = b;
                s.sweepWanted = true;
                auto l = test::noise (1280, 0.5, 1), r = test::noise (1280, 0.5, 2);
                run (pf, s, l.data(), r.data(), 1280);
                EXPECT_TRUE (test::allFinite (l) && test::allFinite (r)) << b << " at " << rate;

                const auto good = phaserFlangerSettings (swirl (voicing, 1.0f, 1.0f));
                test::Signal badL (64, b), badR (64, b);
                // A chunk of broken input under good settings: output from the next chunk on must
                // be finite again.
                run (pf, good, badL.data(), badR.data(), 64);
                l = test::noise (1280, 0.5, 1);
                r = test::noise (1280, 0.5, 2);
                run (pf, good, l.data(), r.data(), 1280);
                EXPECT_TRUE (test::allFinite (l) && test::allFinite (r)) << voicing << " " << b << " at " << rate;
            }
}

TEST (PhaserFlanger, ProcessAllocatesNothing)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    PhaserFlanger pf;
    pf.prepare (48000.0);
    auto l = test::noise (4096, 0.5, 1), r = test::noise (4096, 0.5, 2);
    test::AllocationCounter counter;
    run (pf, phaserFlangerSettings (swirl (0, 1.0f)), l.data(), r.data(), 4096);
    // Rendering both voicings puts the voicing switch inside the counted span, so it too must
    // allocate nothing.
    run (pf, phaserFlangerSettings (swirl (1, 1.0f)), l.data(), r.data(), 4096);
    EXPECT_EQ (counter.count(), 0);
}
} // namespace phaserFlangerTest
} // namespace velmora
