/*
 * Checks the Wobble stage, a filter whose cutoff is swept by a beat-synced cycle. The tests cover
 * the sweep range set by depth, the cycle period and phase (host ppq while playing, the stage's
 * own beat when stopped), the response at the resting cutoff, the fade of the wet level when
 * switched off, and recovery from non-finite settings. Every test calls prepare(48000) before
 * process. The cutoffs helper drives the stage chunk by chunk and advances ppq by the samples it
 * has processed.
 */
#include "engine/modules/Wobble.h"

#include "support/DspTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace velmora
{
namespace
{
// Settings passed unchanged to every process call made by cutoffs: full depth and mix, one beat
// per cycle at 120 bpm, transport stopped.
struct WobbleRun
{
    float depth = 1.0f, res = 0.3f, shape = 0.0f, mix = 1.0f, beats = 1.0f;
    double bpm = 120.0;
    bool on = true, playing = false;
};

// Runs silence through the stage in 64-sample chunks (the cutoff moves every 16 samples) and
// returns the cutoff after each chunk's first update, one per chunk.
std::vector<float> cutoffs (Wobble& w, const WobbleRun& r, int chunks, double& ppq)
{
    std::vector<float> out;
    // Silence through a filter stays silent, so the same two buffers are reused every chunk
    // without refilling.
    float left[64] = {}, right[64] = {};
    for (int c = 0; c < chunks; ++c)
    {
        // Splitting each chunk into 1 + 63 samples lets cutoffHz be read right after the chunk's
        // first sample.
        w.process (left, right, 1, r.on, ppq, r.playing, r.bpm, r.beats, r.depth, r.res, r.shape, r.mix);
        out.push_back (w.cutoffHz());
        // The rest of the chunk starts one sample later in beats: bpm / 60 / 48000, which at 120
        // bpm is 2 / 48000 ≈ 4.17e-5 beats.
        w.process (left, right, 63, r.on, ppq + r.bpm / 60.0 / 48000.0, r.playing, r.bpm, r.beats, r.depth, r.res, r.shape, r.mix);
        // ppq is passed by reference so it keeps counting across calls; a 64-sample chunk at 120
        // bpm adds 128 / 48000 ≈ 0.00267 beats.
        ppq += 64.0 * r.bpm / 60.0 / 48000.0;
    }
    return out;
}
} // namespace

TEST (WobbleTest, DepthSetsTheSweepRange)
{
    struct Case
    {
        float depth, shape;
        double low, high;
    };
    // At depth 0 the cutoff stays at the 180 Hz floor. At full depth it reaches 5760 Hz, 32 times
    // the floor (five octaves), for both shape 0 and shape 1.
    for (const auto& c : { Case { 0.0f, 0.0f, 180.0, 180.0 }, Case { 1.0f, 0.0f, 180.0, 5760.0 }, Case { 1.0f, 1.0f, 180.0, 5760.0 } })
    {
        Wobble w;
        w.prepare (48000.0);
        double ppq = 0.0;
        WobbleRun r;
        r.depth = c.depth;
        r.shape = c.shape;
        const auto hz = cutoffs (w, r, 750, ppq); // one second: two cycles of a quarter at 120 bpm
        const auto [lo, hi] = std::minmax_element (hz.begin(), hz.end());
        // A 2% tolerance on each extreme, since the sampled chunks need not land exactly on the
        // top or bottom of the sweep.
        EXPECT_NEAR (*lo, c.low, 0.02 * c.low) << c.depth;
        EXPECT_NEAR (*hi, c.high, 0.02 * c.high) << c.depth;
    }
}

TEST (WobbleTest, AQuarterAt120BpmCyclesEveryHalfSecondPlayingOrStopped)
{
    for (bool playing : { true, false })
    {
        Wobble w;
        w.prepare (48000.0);
        double ppq = 0.37; // where the host is; the stopped stage keeps its own beat from 0
        WobbleRun r;
        r.playing = playing;
        // 1500 chunks of 64 samples is two seconds, or four half-second cycles.
        const auto hz = cutoffs (w, r, 1500, ppq);
        // Chunks where the cutoff peaks: one per cycle, 375 chunks (0.5 s) apart.
        std::vector<int> peaks;
        // A peak is higher than the chunk before and not lower than the one after, so a flat top
        // of two equal chunks counts once; the first and last chunks are never candidates.
        for (int i = 1; i + 1 < (int) hz.size(); ++i)
            if (hz[(size_t) i] > hz[(size_t) i - 1] && hz[(size_t) i] >= hz[(size_t) i + 1])
                peaks.push_back (i);
        ASSERT_EQ (peaks.size(), 4u) << playing;
        for (size_t i = 1; i < peaks.size(); ++i)
            EXPECT_NEAR (peaks[i] - peaks[i - 1], 375, 1) << playing;
        // A sine's top is a quarter into the cycle.
        const double first = playing ? (0.25 - 0.37 + 1.0) * 0.5 : 0.125;
        // The tolerance is one chunk's duration, since peaks are found only at chunk resolution.
        EXPECT_NEAR (peaks[0] * 64 / 48000.0, first, 64.0 / 48000.0) << playing;
    }
}

TEST (WobbleTest, TheLowPassSitsAtTheCutoff)
{
    Wobble w;
    w.prepare (48000.0);
    const auto through = [&w] (float* x, int n)
    {
        std::vector<float> right (x, x + n);
        // Depth 0 pins the cutoff at its floor, with resonance 0 and full mix; the right channel
        // is a throwaway copy, and only x goes back to gainDbAt.
        w.process (x, right.data(), n, true, 0.0, false, 120.0, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    };
    // 40 Hz lies below the 180 Hz floor and passes within half a dB; 2000 Hz, about three and a
    // half octaves above it, must be cut by more than 35 dB.
    EXPECT_NEAR (test::gainDbAt (through, 48000.0, 40.0), 0.0, 0.5);
    EXPECT_LT (test::gainDbAt (through, 48000.0, 2000.0), -35.0);
}

TEST (WobbleTest, SwitchingOffFadesTheWetLevelIn10Ms)
{
    Wobble w;
    w.prepare (48000.0);
    std::vector<float> left (4800, 0.1f), right = left;
    // 4800 samples (100 ms) switched on let the wet level settle at 1 before the switch-off.
    w.process (left.data(), right.data(), 4800, true, 0.0, false, 120.0, 1.0f, 1.0f, 0.3f, 0.0f, 1.0f);
    ASSERT_NEAR (w.wetLevel(), 1.0f, 1.0e-3f);
    w.process (left.data(), right.data(), 480, false, 0.0, false, 120.0, 1.0f, 1.0f, 0.3f, 0.0f, 1.0f);
    // After 480 samples (10 ms) the level is expected at e^-1 ≈ 0.368, an exponential fade with a
    // 10 ms time constant.
    EXPECT_NEAR (w.wetLevel(), std::exp (-1.0f), 0.01f);
    EXPECT_TRUE (w.isAudible());
    // Another 100 ms, ten time constants (e^-10 ≈ 4.5e-5), and the stage must report itself
    // inaudible.
    w.process (left.data(), right.data(), 4800, false, 0.0, false, 120.0, 1.0f, 1.0f, 0.3f, 0.0f, 1.0f);
    EXPECT_FALSE (w.isAudible());
}

TEST (WobbleTest, BrokenSettingsAndInputStayFinite)
{
    Wobble w;
    w.prepare (48000.0);
    for (float broken : test::kBrokenValues)
    {
        std::vector<float> left (256, broken), right = left;
        // Every argument, input included, takes the broken value. prepare is not called again
        // between values, so any state a broken run leaves carries into the check below.
        w.process (left.data(), right.data(), 256, true, (double) broken, true, (double) broken, broken, broken, broken, broken, broken);
        auto signal = test::sine (100.0, 48000.0, 4800, 0.5);
        auto other = signal;
        // A 100 Hz sine at amplitude 0.5 (RMS ≈ 0.35) with sane settings must then come out finite
        // and still above 0.1 RMS.
        w.process (signal.data(), other.data(), 4800, true, 0.0, true, 120.0, 1.0f, 0.5f, 0.5f, 0.5f, 1.0f);
        ASSERT_TRUE (test::allFinite (signal)) << broken;
        EXPECT_GT (test::rms (signal), 0.1) << broken;
    }
}
} // namespace velmora
