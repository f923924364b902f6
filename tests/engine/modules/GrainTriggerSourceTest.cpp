/*
 * Drives GrainTriggerSource one block at a time and checks which frames fire and with what phase
 * and centre. run() reseeds Random with a fixed state, calls process once per block, and records
 * every frame whose trigger is set as an absolute frame index. It can also count the random draws
 * taken, by stepping the LCG from that seed until it reaches the source's final state. gateFor
 * builds the per-frame gate flags that the gated and clocked tests feed in. Each test starts from
 * a fresh source at kRate, so no counter or phase carries over between cases.
 */
#include "engine/modules/GrainTriggerSource.h"

#include "engine/dsp/Random.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace velmora
{
namespace grainTriggerSourceTest
{
namespace
{
constexpr float kRate = 48000.0f;
// run only handles whole blocks, so every total below is rounded down to a multiple of kBlock, as
// in 40000 / kBlock * kBlock.
constexpr int kBlock = GrainTriggerSource::kBlockFrames;

struct Fired
{
    // Absolute frame index, b * kBlock + k, counted across all blocks of one run.
    long frame;
    float phase;
    float centre;
};

/** Gate flags as the texture effect's frame makes them: a gate that opens at each onset frame
    and stays high for `length` frames. */
std::vector<std::uint8_t> gateFor (const std::vector<long>& onsets, long length, long total)
{
    // Frames with no onset stay low, so an empty onset list gives a gate that is low throughout.
    std::vector<std::uint8_t> flags ((std::size_t) total, gateFlags::kLow);
    long counter = 0;
    std::uint8_t last = 0;
    std::size_t next = 0;
    for (long j = 0; j < total; ++j)
    {
        // Onsets must be ascending and distinct: next only advances when onsets[next] equals j, so
        // an out-of-order or repeated value stalls every onset after it.
        if (next < onsets.size() && onsets[next] == j)
        {
            // An onset while the counter still runs restarts it rather than making a new rising
            // edge: with length 576, onsets at 4000 and 4100 give one high stretch from 4000
            // through 4675.
            counter = length;
            ++next;
        }
        std::uint8_t f = 0;
        if (counter >= 1)
        {
            --counter;
            // Bit 0 of the previous flag marks a high gate, so only the first high frame is rising
            // and only the first low frame after a high one is falling.
            f = (last & 1) ? gateFlags::kHigh : gateFlags::kRising;
        }
        else
            f = (last & 1) ? gateFlags::kFalling : gateFlags::kLow;
        // Kept in last so the next frame can tell an edge from a level.
        flags[(std::size_t) j] = last = f;
    }
    return flags;
}

/** Runs whole blocks (flags null for "Free") and lists every frame that fires, counting the
    random draws taken. */
std::vector<Fired> run (GrainTriggerSource& source, int mode, const std::vector<std::uint8_t>* flags, float density,
                        long blocks, long* draws = nullptr)
{
    std::vector<Fired> fired;
    std::array<GrainTrigger, kBlock> out {};
    // A fixed seed makes every run repeatable and gives the draw counter a known starting state.
    Random::setStateForTesting (12345u);
    for (long b = 0; b < blocks; ++b)
    {
        // The flag pointer moves on one block per call; a null pointer selects free running.
        source.process (mode, flags != nullptr ? flags->data() + b * kBlock : nullptr, density, out.data());
        for (int k = 0; k < kBlock; ++k)
            if (out[(std::size_t) k].trigger)
                fired.push_back ({ b * kBlock + k, out[(std::size_t) k].phase, out[(std::size_t) k].centre });
    }
    if (draws != nullptr)
    {
        // Each draw is taken to advance the state by one lcgNext step; the cap ends the loop if
        // the final state is never reached.
        std::uint32_t s = 12345u;
        *draws = 0;
        while (s != Random::stateForTesting() && *draws < 1000000)
        {
            s = lcgNext (s);
            ++*draws;
        }
    }
    return fired;
}

GrainTriggerSource freshSource()
{
    GrainTriggerSource s;
    s.init (kRate);
    return s;
}

TEST (GrainTriggerSourceTest, FreeAtLowestDensityFiresOnTheFirstFrameThenEveryPeriodWithItsWrapPhase)
{
    auto source = freshSource();
    const auto fired = run (source, GrainTriggerSource::kFreeMode, nullptr, 0.0f, 200);
    ASSERT_GT (fired.size(), 15u);
    EXPECT_EQ (fired[0].frame, 0);
    EXPECT_EQ (fired[0].phase, 0.0f);
    const double period = kRate / 130.81277;
    for (std::size_t i = 1; i < fired.size(); ++i)
    {
        // The instant each grain stands for, frame minus phase, lies a period after the last one.
        const double instant = fired[i].frame - fired[i].phase;
        const double previous = fired[i - 1].frame - fired[i - 1].phase;
        // The first gap is allowed a whole frame because the first grain is fired at frame 0 with
        // phase 0 instead of at a wrap.
        EXPECT_NEAR (instant - previous, period, i == 1 ? 1.0 : 0.02) << i;
        EXPECT_GE (fired[i].phase, 0.0f);
        EXPECT_LT (fired[i].phase, 1.0f);
        EXPECT_EQ (fired[i].centre, 1.0f);
    }
}

TEST (GrainTriggerSourceTest, FreeRatesFollowDensityAndTheMiddleBandIsSilent)
{
    const struct
    {
        float density;
        double perSecond, tolerance;
    } cases[] = { { 0.24f, 130.81277 * std::pow (2.0, -16.0 * 0.24), 0.3 },
                  { 0.5f, 0.0, 0.0 },
                  { 0.49f, 0.0, 0.0 },
                  { 0.8f, 74.0 * std::pow (2.0, -16.0 * 0.2), 2.5 } };
    for (const auto& c : cases)
    {
        auto source = freshSource();
        // Ten seconds of frames, 480000, rounded down to whole blocks, so the count divided by 10
        // is a rate per second.
        const long blocks = 10 * 48000 / kBlock;
        const auto fired = run (source, GrainTriggerSource::kFreeMode, nullptr, c.density, blocks);
        EXPECT_NEAR ((double) fired.size() / 10.0, c.perSecond, c.tolerance) << c.density;
    }
}

TEST (GrainTriggerSourceTest, FreeAtFullDensityFiresAtRandomWithOneDrawPerGrain)
{
    auto source = freshSource();
    long draws = 0;
    const auto fired = run (source, GrainTriggerSource::kFreeMode, nullptr, 1.0f, 3000, &draws);
    ASSERT_GT (fired.size(), 100u);
    // Exactly one random draw per fired grain; any extra draw would make the counts differ.
    EXPECT_EQ (draws, (long) fired.size());
    double shortest = 1e9, longest = 0;
    for (std::size_t i = 1; i < fired.size(); ++i)
    {
        EXPECT_EQ (fired[i].centre, 0.0f);
        const double gap = (double) (fired[i].frame - fired[i - 1].frame);
        shortest = std::min (shortest, gap);
        longest = std::max (longest, gap);
    }
    EXPECT_GT (longest, 1.5 * shortest); // scattered, not a regular clock
}

TEST (GrainTriggerSourceTest, HitsGiveOneGrainPerOnsetInTheMiddleAndGrainsWhileTheGateIsOpenBelowIt)
{
    const std::vector<long> onsets { 5, 4000, 4100, 30000 };
    const long total = 40000 / kBlock * kBlock;
    {
        const auto gate = gateFor (onsets, 576, total);
        auto source = freshSource();
        const auto fired = run (source, GrainTriggerSource::kGatedMode, &gate, 0.5f, total / kBlock);
        // The onset at 4100 falls while the gate of 4000 is open: it prolongs it, no new edge.
        const std::vector<long> edges { 5, 4000, 30000 };
        ASSERT_EQ (fired.size(), edges.size());
        for (std::size_t i = 0; i < edges.size(); ++i)
        {
            EXPECT_EQ (fired[i].frame, edges[i]);
            EXPECT_NEAR (fired[i].centre, 0.5f, 1.0e-6f);
            EXPECT_EQ (fired[i].phase, 0.0f);
        }
    }
    {
        // At 0.1 every onset fires at once and then regular grains follow while the gate is open.
        const long gateLength = 9792;
        const auto gate = gateFor ({ 100 }, gateLength, total);
        auto source = freshSource();
        const auto fired = run (source, GrainTriggerSource::kGatedMode, &gate, 0.1f, total / kBlock);
        ASSERT_FALSE (fired.empty());
        EXPECT_EQ (fired[0].frame, 100);
        const double perSecond = 130.81277 * std::pow (2.0, -1.6);
        // 130.81277 * 2^-1.6 ≈ 43.15 grains per second; over 9792 frames that is 9792 * 43.15 /
        // 48000 ≈ 8.8, truncated to 8, plus the grain fired at the onset, giving 9.
        EXPECT_EQ ((long) fired.size(), 1 + (long) (gateLength * perSecond / kRate));
        EXPECT_LT (fired.back().frame, 100 + gateLength);
    }
}

TEST (GrainTriggerSourceTest, ClockEdgesStartOneGrainEachAtFullDensityAndEveryFourthAtPointTwo)
{
    std::vector<long> edges;
    // Edges every 3000 frames from 64 on, 48 in all, each gate high for 1200 frames.
    for (long e = 64; e < 48 * 3000; e += 3000)
        edges.push_back (e);
    const long total = 48 * 3000 / kBlock * kBlock;
    const auto gate = gateFor (edges, 1200, total);
    const struct
    {
        float density;
        int divider;
    } cases[] = { { 1.0f, 1 }, { 0.2f, 4 } };
    for (const auto& c : cases)
    {
        auto source = freshSource();
        long draws = 0;
        const auto fired = run (source, GrainTriggerSource::kFreeMode, &gate, c.density, total / kBlock, &draws);
        // Every edge takes one draw, including the edges the divider skips.
        EXPECT_EQ (draws, (long) edges.size()) << c.density;
        // Rounded-up division: 48 edges with divider 4 give 12 grains, with divider 1 give 48.
        ASSERT_EQ (fired.size(), (edges.size() + (std::size_t) c.divider - 1) / (std::size_t) c.divider) << c.density;
        for (std::size_t i = 0; i < fired.size(); ++i)
        {
            EXPECT_EQ (fired[i].frame, edges[i * (std::size_t) c.divider]);
            EXPECT_EQ (fired[i].phase, 0.0f);
            EXPECT_EQ (fired[i].centre, 1.0f);
        }
    }
}

TEST (GrainTriggerSourceTest, ClockCountersSaturateInsteadOfWrappingAfterHoursWithoutAnEdge)
{
    auto source = freshSource();
    // Starts 40 frames below the limit, so four quiet blocks push the counter past it and show
    // that it stops there.
    source.setFramesSinceEdgeForTesting (GrainTriggerSource::kFrameCountLimit - 40);
    ASSERT_EQ (source.framesSinceEdge(), GrainTriggerSource::kFrameCountLimit - 40);
    std::vector<std::uint8_t> quiet (kBlock * 4, gateFlags::kLow);
    std::array<GrainTrigger, kBlock> out {};
    for (int b = 0; b < 4; ++b)
        source.process (GrainTriggerSource::kFreeMode, quiet.data() + b * kBlock, 1.0f, out.data());
    EXPECT_EQ (source.framesSinceEdge(), GrainTriggerSource::kFrameCountLimit);

    // The next edge finds a period of 2^30 frames: four of them exceed int32 and stop at its top.
    std::vector<std::uint8_t> edge (kBlock, gateFlags::kHigh);
    // A single rising frame at the block's start, high afterwards, so exactly one edge falls in
    // this block.
    edge[0] = gateFlags::kRising;
    source.process (GrainTriggerSource::kFreeMode, edge.data(), 1.0f, out.data());
    EXPECT_EQ (source.timeout(), std::numeric_limits<std::int32_t>::max());
    EXPECT_TRUE (out[0].trigger);
    EXPECT_GT (source.increment(), 0.0f);
    // The edge restarted the counter, which then counted only this block's kBlock frames.
    EXPECT_EQ (source.framesSinceEdge(), kBlock);
}
} // namespace
} // namespace grainTriggerSourceTest
} // namespace velmora
