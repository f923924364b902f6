#include "engine/modules/Duck.h"

#include "support/DspTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace velmora
{
namespace duckTest
{
namespace
{
constexpr double kRate = 48000.0;

// The gain the Duck applies to a constant 1, sample by sample, over `total` samples in 64-sample
// chunks; onsets are absolute sample positions.
std::vector<float> gains (Duck& d, int total, bool on, int follow, bool playing, double& ppq, float depth,
                          float curve, const std::vector<int>& onsets = {})
{
    std::vector<float> out;
    for (int start = 0; start < total; start += 64)
    {
        const int n = std::min (64, total - start);
        std::vector<float> left ((size_t) n, 1.0f), right = left;
        int chunkOnsets[16] {};
        int count = 0;
        for (int o : onsets)
            if (o >= start && o < start + n && count < 16)
                chunkOnsets[count++] = o - start;
        d.process (left.data(), right.data(), n, on, follow, ppq, playing, 120.0, 1.0f, depth, 150.0f, curve, chunkOnsets, count);
        out.insert (out.end(), left.begin(), left.end());
        ppq += n * 2.0 / kRate;
    }
    return out;
}
} // namespace

TEST (DuckTest, BeatDipsForTheReleaseShareOfEachBeat)
{
    // A quarter at 120 bpm is 24000 samples; 150 ms of it is a window of 0.3.
    Duck d;
    d.prepare (kRate);
    double ppq = 0.0;
    gains (d, 24000, true, Duck::kBeat, true, ppq, 1.0f, 1.0f / 7.0f); // depth settles
    const auto g = gains (d, 48000, true, Duck::kBeat, true, ppq, 1.0f, 1.0f / 7.0f);
    for (int beat = 0; beat < 2; ++beat)
    {
        int dipped = 0;
        for (int i = 0; i < 24000; ++i)
            dipped += g[(size_t) (beat * 24000 + i)] < 0.999f ? 1 : 0;
        // 0.3 of the beat, plus the 1.5 ms the gain lags behind.
        EXPECT_NEAR (dipped / 24000.0, 0.3, 0.02) << beat;
        EXPECT_LT (g[(size_t) (beat * 24000 + 200)], 0.1f);
        EXPECT_NEAR (g[(size_t) (beat * 24000 + 3600)], 0.5f, 0.02f); // halfway, with curve power 1
    }
    test::writeWav ("duck", "beat-gain.wav", { test::Signal (g.begin(), g.end()) }, kRate);
}

TEST (DuckTest, BeatRestsWhenTheTransportStops)
{
    Duck d;
    d.prepare (kRate);
    double ppq = 0.0;
    gains (d, 24000, true, Duck::kBeat, true, ppq, 1.0f, 0.5f);
    ppq = 0.0; // stopped right on a beat
    const auto g = gains (d, 9600, true, Duck::kBeat, false, ppq, 1.0f, 0.5f);
    EXPECT_GT (g.back(), 0.9999f);
    EXPECT_FALSE (d.isAudible());
}

TEST (DuckTest, HitsDipAfterEachOnsetAndANewOnsetRestartsIt)
{
    Duck d;
    d.prepare (kRate);
    double ppq = 0.0;
    gains (d, 4800, true, Duck::kHits, false, ppq, 0.8f, 1.0f / 7.0f); // depth settles, no onset yet
    const int first = 100, second = 100 + 1440; // the second 30 ms later, mid-release
    const auto g = gains (d, 9600, true, Duck::kHits, false, ppq, 0.8f, 1.0f / 7.0f, { first, second });

    // Nothing during the 8 ms pre-delay, full depth 6 ms later; the gain, 1.5 ms behind, turns a
    // few milliseconds after that, as the release has begun.
    EXPECT_GT (g[(size_t) first + 380], 0.9999f);
    EXPECT_LT (g[(size_t) first + 672], 0.45f);
    const auto lowest = std::min_element (g.begin() + first, g.begin() + second) - g.begin() - first;
    EXPECT_GT (lowest / kRate, 0.014);
    EXPECT_LT (lowest / kRate, 0.021);
    EXPECT_NEAR (g[(size_t) (first + lowest)], 0.2f, 0.05f);
    const float atSecond = g[(size_t) second];
    EXPECT_GT (atSecond, 0.25f);
    // The second onset starts a new pre-delay: the gain keeps recovering, then dips again.
    EXPECT_GT (g[(size_t) second + 380], atSecond);
    const auto again = std::min_element (g.begin() + second, g.end()) - g.begin() - second;
    EXPECT_GT (again / kRate, 0.014);
    EXPECT_LT (again / kRate, 0.021);
    EXPECT_NEAR (g[(size_t) (second + again)], 0.2f, 0.05f);
    test::writeWav ("duck", "hits-gain.wav", { test::Signal (g.begin(), g.end()) }, kRate);
}

TEST (DuckTest, BrokenSettingsKeepTheGainFinite)
{
    Duck d;
    d.prepare (kRate);
    const int onsets[1] = { 0 };
    for (float broken : test::kBrokenValues)
    {
        std::vector<float> left (64, 0.5f), right = left;
        d.process (left.data(), right.data(), 64, true, Duck::kHits, (double) broken, true, (double) broken, broken,
                   broken, broken, broken, onsets, 1);
        ASSERT_TRUE (test::allFinite (left)) << broken;
        ASSERT_TRUE (std::isfinite (d.gainValue())) << broken;
    }
}
} // namespace duckTest
} // namespace velmora
