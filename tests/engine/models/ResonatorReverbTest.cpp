#include "engine/models/ResonatorReverb.h"
#include "support/DspTestKit.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace velmora
{
namespace resonatorReverbTest
{
namespace
{
constexpr int kMemory = ResonatorReverb::kMemorySize;

struct Stereo
{
    test::Signal left, right;
};

struct ReverbRig
{
    explicit ReverbRig (float amount, float inputGain = 0.2f)
    {
        reverb.init (memory.data());
        reverb.amount = amount;
        reverb.inputGain = inputGain;
        reverb.time = 0.7f;
        reverb.diffusion = 0.625f;
        reverb.lowPass = 0.6f;
    }

    Stereo run (Stereo io, int block = 24)
    {
        const juce::ScopedNoDenormals noDenormals; // as on the audio thread
        for (size_t start = 0; start < io.left.size(); start += (size_t) block)
        {
            const size_t n = std::min ((size_t) block, io.left.size() - start);
            reverb.process (io.left.data() + start, io.right.data() + start, n);
        }
        return io;
    }

    std::vector<std::int16_t> memory = std::vector<std::int16_t> (kMemory, 0);
    ResonatorReverb reverb;
};

Stereo burst (int samples)
{
    Stereo s { test::noise (samples, 0.5, 3), test::noise (samples, 0.5, 4) };
    for (int i = 2400; i < samples; ++i)
        s.left[(size_t) i] = s.right[(size_t) i] = 0.0f;
    return s;
}

TEST (ResonatorReverb, AmountBlendsTheDryInputWithTwiceTheTank)
{
    const auto input = burst (24000);
    // Amount 0 passes both channels unchanged while the tanks run.
    ReverbRig dry (0.0f);
    const auto passed = dry.run (input);
    EXPECT_EQ (passed.left, input.left);
    EXPECT_EQ (passed.right, input.right);
    EXPECT_NE (std::count (dry.memory.begin(), dry.memory.end(), 0), kMemory) << "the tanks keep running";

    // At amount 1 the dry signal is gone: only the sum of both channels reaches the tanks, so
    // moving the input between the channels changes nothing.
    ReverbRig full (1.0f);
    const auto wet = full.run (input);
    Stereo moved { test::Signal (input.left.size()), test::Signal (input.left.size(), 0.0f) };
    for (size_t i = 0; i < moved.left.size(); ++i)
        moved.left[i] = input.left[i] + input.right[i];
    ReverbRig movedRig (1.0f);
    const auto movedWet = movedRig.run (moved);
    for (size_t i = 0; i < wet.left.size(); ++i)
    {
        ASSERT_NEAR (wet.left[i], movedWet.left[i], 1e-6) << i;
        ASSERT_NEAR (wet.right[i], movedWet.right[i], 1e-6) << i;
    }
    EXPECT_GT (test::rms (wet.left), 0.01);
    EXPECT_GT (test::rms (wet.right), 0.01);

    // In between each output is x + (2y - x) * amount.
    for (float amount : { 0.25f, 0.6f })
    {
        ReverbRig partial (amount);
        const auto mixed = partial.run (input);
        for (size_t i = 0; i < mixed.left.size(); ++i)
        {
            ASSERT_NEAR (mixed.left[i], input.left[i] + (wet.left[i] - input.left[i]) * amount, 1e-5) << i;
            ASSERT_NEAR (mixed.right[i], input.right[i] + (wet.right[i] - input.right[i]) * amount, 1e-5) << i;
        }
    }
}

TEST (ResonatorReverb, StoresSaturateAtFullScale)
{
    // The first sample's input goes straight into the first line's entry.
    struct Case
    {
        float input;
        std::int16_t stored;
    };
    for (const Case c : { Case { 0.5f, 16384 }, Case { -0.25f, -8192 }, Case { 1.0f, 32767 }, Case { -1.0f, -32768 }, Case { 7.0f, 32767 },
                          Case { -1.0e30f, -32768 }, Case { std::numeric_limits<float>::infinity(), 32767 },
                          Case { std::numeric_limits<float>::quiet_NaN(), 0 } })
    {
        ReverbRig rig (1.0f, 1.0f);
        rig.run ({ { c.input }, { 0.0f } });
        EXPECT_EQ (rig.memory[(size_t) kMemory - 1], c.stored) << c.input;
    }
}

TEST (ResonatorReverb, TapsMoveOnlyEvery32Samples)
{
    ReverbRig rig (1.0f);
    auto last = rig.reverb.tapModulationForTesting();
    int moves = 0;
    for (int sample = 1; sample <= 32 * 40; ++sample)
    {
        float zero = 0.0f, alsoZero = 0.0f;
        rig.reverb.process (&zero, &alsoZero, 1);
        const auto now = rig.reverb.tapModulationForTesting();
        const bool moved = now.m1 != last.m1 || now.m2 != last.m2;
        if (sample % 32 != 0)
        {
            ASSERT_FALSE (moved) << sample;
        }
        moves += moved ? 1 : 0;
        EXPECT_TRUE (now.m1 >= -0.01f && now.m1 <= 1.01f && now.m2 >= -0.01f && now.m2 <= 1.01f);
        last = now;
    }
    EXPECT_EQ (moves, 40);
}

TEST (ResonatorReverb, TouchesNothingBeyondItsReachAboveTheWritePointer)
{
    // The write pointer moves down from 0, so over n samples the lines reach entries 32768 - n up
    // to 32767 and 0 up to kReach - 1; entries from kReach to 32767 - n are never read or
    // written. Filled with a loud pattern they must stay as they are and change nothing.
    const int n = 4800;
    const auto input = burst (n);
    ReverbRig clean (0.8f);
    const auto expected = clean.run (input);

    ReverbRig poisoned (0.8f);
    for (int i = ResonatorReverb::kReach; i < kMemory - n; ++i)
        poisoned.memory[(size_t) i] = (std::int16_t) (i % 2 == 0 ? 30000 : -30000);
    const auto before = poisoned.memory;
    const auto out = poisoned.run (input);
    EXPECT_EQ (out.left, expected.left);
    EXPECT_EQ (out.right, expected.right);
    EXPECT_TRUE (std::equal (before.begin() + ResonatorReverb::kReach, before.end() - n, poisoned.memory.begin() + ResonatorReverb::kReach));
    // The lines do reach up to there: the wandering tap reads kReach - 1 above the pointer (and
    // kReach itself with weight 0 at the top of its swing), entry kReach - 2 at the first sample.
    ReverbRig reaching (0.8f);
    for (int i = ResonatorReverb::kReach - 2; i < kMemory - n; ++i)
        reaching.memory[(size_t) i] = 30000;
    EXPECT_NE (reaching.run (input).left, expected.left);
}
} // namespace
} // namespace resonatorReverbTest
} // namespace velmora
