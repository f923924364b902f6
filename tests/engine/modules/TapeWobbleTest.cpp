#include "engine/modules/TapeWobble.h"

#include "engine/dsp/Random.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace velmora
{
TEST (TapeWobble, WithoutWobbleTheReadIsTheNewestSampleThroughTheSmoother)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    TapeWobble wobble;
    wobble.prepare (48000.0);
    wobble.setAmount (0.0f);
    std::vector<float> pairs (128, 0.0f);
    wobble.process (pairs.data(), 64); // the offset starts at 0 and reaches 1 over this block
    pairs[0] = 1.0f;
    pairs[1] = -1.0f;
    wobble.process (pairs.data(), 64);
    // Offset 1 reads the sample just written: no delay, then y += (x - y) * 0.6.
    float expected = 0.0f;
    for (int i = 0; i < 64; ++i)
    {
        expected += ((i == 0 ? 1.0f : 0.0f) - expected) * 0.6f;
        ASSERT_NEAR (pairs[(size_t) (2 * i)], expected, 1e-7f) << i;
        ASSERT_NEAR (pairs[(size_t) (2 * i + 1)], -expected, 1e-7f) << i;
    }
}

TEST (TapeWobble, TheDelayIsTheReadOffsetLessOneAndStaysInsideTheRing)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    TapeWobble wobble;
    wobble.prepare (48000.0);
    float minOffset = 1e9f, maxOffset = -1e9f;
    std::vector<float> pairs (128);
    long t = 0;
    for (int block = 0; block < 48000 * 30 / 64; ++block)
    {
        const float before = wobble.readOffset();
        for (int i = 0; i < 64; ++i)
            pairs[(size_t) (2 * i)] = pairs[(size_t) (2 * i + 1)] = 0.001f * (float) ((t + i) % 4096);
        wobble.process (pairs.data(), 64);
        const float after = wobble.readOffset();
        if (block > 0)
        {
            minOffset = std::min (minOffset, after);
            maxOffset = std::max (maxOffset, after);
            // A slow ramp comes out delayed by the offset less one, plus the smoother's lag of
            // 2/3 of a sample; the offset glides linearly across the block.
            const int i = 40;
            const float offset = before + (after - before) * (float) (i + 1) / 64.0f;
            const double ideal = 0.001 * (double) ((t + i) % 4096) - 0.001 * (offset - 1.0 + 0.4 / 0.6);
            if ((t + i) % 4096 > 200)
            {
                ASSERT_NEAR (pairs[(size_t) (2 * i)], ideal, 2e-4) << block;
            }
        }
        t += 64;
    }
    EXPECT_GE (minOffset, 1.0f);
    EXPECT_LE (maxOffset, 123.0f);
    // Thirty seconds cover a wow cycle: the offset really travels.
    EXPECT_GT (maxOffset - minOffset, 40.0f);
}

TEST (TapeWobble, EachQuarterCycleDrawsTheWowRateFromTheSharedGenerator)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    TapeWobble wobble;
    wobble.prepare (48000.0);
    EXPECT_DOUBLE_EQ (wobble.wowRate(), 0.125 / 48000.0);
    Random::setStateForTesting (12345u);
    const std::uint32_t next = 12345u * 1664525u + 1013904223u;
    const double expected = (0.05 + 0.2 * (double) ((float) next * (1.0f / 4294967296.0f))) / 48000.0;

    std::vector<float> pairs (128, 0.0f);
    // 0.125 Hz reaches a quarter cycle after two seconds.
    for (int block = 0; block < 1490; ++block)
        wobble.process (pairs.data(), 64);
    EXPECT_DOUBLE_EQ (wobble.wowRate(), 0.125 / 48000.0);
    EXPECT_EQ (Random::stateForTesting(), 12345u);
    for (int block = 0; block < 20; ++block)
        wobble.process (pairs.data(), 64);
    EXPECT_NEAR (wobble.wowRate(), expected, 1e-15);
    EXPECT_EQ (Random::stateForTesting(), next);
}
} // namespace velmora
