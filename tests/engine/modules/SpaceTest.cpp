#include "engine/modules/Space.h"

#include "support/DspTestKit.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

namespace velmora
{
namespace spaceTest
{
namespace
{
// Renders the reverb's answer to the given stereo input (same on both sides), settings before every
// 64-sample chunk as the chain gives them; returns the two sides.
struct SpaceRender
{
    test::Signal left, right;
};

SpaceRender render (Space& space, const test::Signal& input, float decay, float tone, float shimmer, float spread,
                    float cutoff, float size)
{
    SpaceRender out { input, input };
    for (std::size_t start = 0; start < input.size(); start += 64)
    {
        const int n = (int) std::min<std::size_t> (64, input.size() - start);
        space.configure (decay, tone, shimmer, spread, cutoff, size);
        space.process (out.left.data() + start, out.right.data() + start, n);
    }
    return out;
}

test::Signal impulse (int n)
{
    test::Signal x ((std::size_t) n, 0.0f);
    x[0] = 1.0f;
    return x;
}

// The decay time of a signal's energy between lowHz and highHz, from its backward-integrated
// energy (frames of 1024 samples): a straight line fitted where that falls from -5 to -35 dB,
// extended to -60 dB.
double decayTimeSeconds (const test::Signal& x, double sampleRate, double lowHz, double highHz)
{
    constexpr int frame = 1024;
    std::vector<double> energies;
    for (std::size_t start = 0; start + frame <= x.size(); start += frame)
    {
        const test::Signal piece (x.begin() + (std::ptrdiff_t) start, x.begin() + (std::ptrdiff_t) start + frame);
        energies.push_back (test::spectrumOf (piece, sampleRate).energyBetween (lowHz, highHz));
    }
    std::vector<double> remaining (energies.size());
    double sum = 0.0;
    for (std::size_t i = energies.size(); i-- > 0;)
        remaining[i] = sum += energies[i];

    std::vector<double> times, levels;
    for (std::size_t i = 0; i < remaining.size(); ++i)
    {
        const double db = 10.0 * std::log10 (remaining[i] / remaining[0]);
        if (db <= -5.0 && db >= -35.0)
        {
            times.push_back ((i + 0.5) * frame / sampleRate);
            levels.push_back (db);
        }
    }
    const double n = (double) times.size();
    const double meanT = std::accumulate (times.begin(), times.end(), 0.0) / n;
    const double meanL = std::accumulate (levels.begin(), levels.end(), 0.0) / n;
    double num = 0.0, den = 0.0;
    for (std::size_t i = 0; i < times.size(); ++i)
    {
        num += (times[i] - meanT) * (levels[i] - meanL);
        den += (times[i] - meanT) * (times[i] - meanT);
    }
    return -60.0 / (num / den);
}

test::Signal mono (const SpaceRender& r)
{
    test::Signal m (r.left.size());
    for (std::size_t i = 0; i < m.size(); ++i)
        m[i] = r.left[i] + r.right[i];
    return m;
}
} // namespace

TEST (SpaceTest, LinesArePrimesOfTheBaseTimesAndFollowTheSize)
{
    EXPECT_EQ (nearestPrime (1824), 1823);
    EXPECT_EQ (nearestPrime (2), 3);
    EXPECT_EQ (nearestPrime (7), 7);

    Space space;
    space.prepare (48000.0);
    EXPECT_EQ (space.baseLength (0, 0), 1823);
    EXPECT_EQ (space.baseLength (0, 1), 419);
    EXPECT_EQ (space.baseLength (0, 2), 163);
    EXPECT_EQ (space.baseLength (15, 0), 11251);
    EXPECT_EQ (space.currentLength (15, 0), 11251.0f);

    test::Signal silence (12000, 0.0f);
    render (space, silence, 0.5f, 0.5f, 0.0f, 0.5f, 18000.0f, 1.0f);
    EXPECT_EQ (space.targetLength (15, 0), 22501);
    // A 0.25 s glide: a quarter second in, about two thirds of the way.
    const double moved = (space.currentLength (15, 0) - 11251.0) / (22501.0 - 11251.0);
    EXPECT_NEAR (moved, 1.0 - std::exp (-1.0), 0.05);
    render (space, test::Signal (192000, 0.0f), 0.5f, 0.5f, 0.0f, 0.5f, 18000.0f, 1.0f);
    EXPECT_EQ (space.currentLength (15, 0), 22501.0f);

    space.configure (0.5f, 0.5f, 0.0f, 0.5f, 18000.0f, 0.0f);
    EXPECT_EQ (space.targetLength (15, 0), 5623);
}

TEST (SpaceTest, DecayInTheMidBandFollowsTheDecayTime)
{
    // At tone 1 the loop's damping is far above this band, which then decays close to the set time:
    // the low shelf shortens it by some percent, and at the shortest decay the input diffusers'
    // own tail lengthens it by about as much.
    struct Case
    {
        float decay;
        double t60, seconds;
    };
    for (const auto& c : { Case { 0.0f, 1.0, 1.5 }, Case { 0.5f, 6.0, 6.0 } })
    {
        Space space;
        space.prepare (48000.0);
        const auto out = render (space, impulse ((int) (48000 * c.seconds)), c.decay, 1.0f, 0.0f, 0.5f, 18000.0f, 0.5f);
        EXPECT_NEAR (space.decaySeconds(), c.t60, 1.0e-3 * c.t60);
        const double measured = decayTimeSeconds (mono (out), 48000.0, 700.0, 1400.0);
        EXPECT_NEAR (measured, c.t60, 0.15 * c.t60) << "decay " << c.decay;
        test::writeWav ("space", c.decay > 0.0f ? "impulse-decay-0.5.wav" : "impulse-decay-0.wav", { out.left, out.right }, 48000.0);
    }
}

TEST (SpaceTest, ShimmerGrowsAnOctaveAboveInTheTail)
{
    // 440 Hz for half a second, then the tail: with the shimmer in the loop the tail holds 880 Hz
    // well above what the plain reverb leaves there.
    const auto ratioInTail = [] (float shimmer, const char* name)
    {
        Space space;
        space.prepare (48000.0);
        auto input = test::sine (440.0, 48000.0, 48000 * 2, 0.5);
        std::fill (input.begin() + 24000, input.end(), 0.0f);
        const auto out = render (space, input, 0.5f, 0.5f, shimmer, 0.35f, 12000.0f, 0.5f);
        test::writeWav ("space", name, { out.left, out.right }, 48000.0);
        const test::Signal tail (out.left.begin() + 48000, out.left.end());
        EXPECT_TRUE (test::allFinite (tail));
        return test::amplitudeAt (tail, 48000.0, 880.0) / test::amplitudeAt (tail, 48000.0, 440.0);
    };
    const double plain = ratioInTail (0.0f, "sine-440-plain.wav");
    const double shimmer = ratioInTail (0.55f, "sine-440-shimmer.wav");
    EXPECT_GT (shimmer, 4.0 * plain);
    EXPECT_GT (shimmer, 0.1);
}

TEST (SpaceTest, LongestDecayWithShimmerStaysBoundedUnderFullScaleNoise)
{
    Space space;
    space.prepare (48000.0);
    const auto input = test::noise (48000 * 60, 1.0, 5);
    const auto out = render (space, input, 1.0f, 0.5f, 0.55f, 0.35f, 12000.0f, 1.0f);
    EXPECT_TRUE (test::allFinite (out.left));
    EXPECT_TRUE (test::allFinite (out.right));
    const test::Signal last (out.left.end() - 48000 * 5, out.left.end());
    EXPECT_LT (test::peak (out.left), 8.0);
    EXPECT_LT (test::peak (out.right), 8.0);
    // The loop is held by its limiter, not by luck: it is pulling at the end, and the level of the
    // last seconds is no higher than what it was at 20 s.
    EXPECT_LT (space.limiterGain(), 1.0f);
    const test::Signal earlier (out.left.begin() + 48000 * 20, out.left.begin() + 48000 * 25);
    EXPECT_LT (test::rms (last), 1.5 * test::rms (earlier));
}

TEST (SpaceTest, ExtremeSizeAndSmearAtTheHighestRateStayInsideTheLines)
{
    // Size 1 with full Smear moves the secondary delay furthest: the reads must stay in the written
    // part of each line (the sanitizer build watches the memory).
    Space space;
    space.prepare (192000.0);
    for (int line : { 0, 15 })
        EXPECT_GE (space.bufferLength (line, 1) - 2,
                   2 * space.baseLength (line, 1) + (int) std::ceil (1.2 + 0.001 * space.baseLength (line, 0)));
    const auto out = render (space, test::noise (192000, 0.5, 3), 0.5f, 0.5f, 0.0f, 1.0f, 18000.0f, 1.0f);
    EXPECT_TRUE (test::allFinite (out.left));
    EXPECT_GT (test::rms (out.left), 1.0e-3);
}

TEST (SpaceTest, ABrokenInputDoesNotSilenceTheLoopForGood)
{
    Space space;
    space.prepare (48000.0);
    for (float broken : test::kBrokenValues)
    {
        test::Signal bad (64, broken), badRight (64, broken);
        space.configure (0.5f, 0.5f, 0.55f, 0.35f, 12000.0f, 0.5f);
        space.process (bad.data(), badRight.data(), 64);
        const auto out = render (space, test::noise (24000, 0.5, 9), 0.5f, 0.5f, 0.55f, 0.35f, 12000.0f, 0.5f);
        ASSERT_TRUE (test::allFinite (out.left)) << broken;
        ASSERT_TRUE (test::allFinite (out.right)) << broken;
        EXPECT_GT (test::rms (test::Signal (out.left.end() - 4800, out.left.end())), 1.0e-3) << broken;
    }
}

TEST (SpaceTest, OutputDoesNotDependOnHowTheBlockIsSplit)
{
    const auto input = test::noise (20000, 0.5, 4);
    const auto run = [&input] (const std::vector<int>& sizes)
    {
        Space space;
        space.prepare (44100.0);
        std::size_t at = 0;
        return test::renderInPieces (
            [&] (float* out, int count)
            {
                std::copy (input.begin() + (std::ptrdiff_t) at, input.begin() + (std::ptrdiff_t) at + count, out);
                test::Signal right (out, out + count);
                space.configure (0.7f, 0.3f, 0.4f, 0.6f, 9000.0f, 0.8f);
                space.process (out, right.data(), count);
                at += (std::size_t) count;
            },
            (int) input.size(), sizes, 64);
    };
    const auto whole = run ({ 64 });
    EXPECT_EQ (whole, run ({}));
    EXPECT_EQ (whole, run ({ 1, 17, 64, 3 }));
}
// Where the processor has AVX the Smear's read distances and the shimmer grains' windows go four
// doubles to a register, else two; both must give the same bits: the Smear moving the distances
// and the shimmer sounding, at two rates, over chunks of every length (runs that leave a pair and
// a last sample).
TEST (SpaceTest, FourAndTwoToARegisterGiveTheSameBits)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    const auto input = test::noise (24000, 0.5, 12);
    for (const double rate : { 48000.0, 96000.0 })
    {
        SpaceRender outs[2];
        for (int wide = 0; wide < 2; ++wide)
        {
            Space space;
            space.prepare (rate);
            space.allowAvxForTesting (wide == 1);
            auto& out = outs[wide];
            out = { input, input };
            for (std::size_t start = 0, block = 1; start < input.size(); start += block, block = block % 67 + 3)
            {
                block = std::min (block, input.size() - start);
                space.configure (0.6f, 0.4f, 0.3f, 0.8f, 9000.0f, 0.5f);
                space.process (out.left.data() + start, out.right.data() + start, (int) block);
            }
        }
        EXPECT_GT (test::rms (outs[0].left), 1.0e-3) << rate;
        ASSERT_EQ (0, std::memcmp (outs[0].left.data(), outs[1].left.data(), input.size() * sizeof (float))) << rate;
        ASSERT_EQ (0, std::memcmp (outs[0].right.data(), outs[1].right.data(), input.size() * sizeof (float))) << rate;
    }
}
} // namespace spaceTest
} // namespace velmora
