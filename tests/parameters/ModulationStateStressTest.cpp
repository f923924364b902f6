#include "parameters/MacroEngine.h"
#include "parameters/ModulationState.h"

#include "support/LayoutHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace velmora
{
namespace
{
// A route table of n routes whose depths all say n, so a torn copy shows as mixed depths.
float depthFor (int count)
{
    // Each table size gets its own depth, e.g. count 0 gives 1/64 and count 20 gives 21/64. The
    // audio thread compares every route's depth with depthFor(audioCount). The value stays below 1
    // while count is under 64, so the depth clamping does not change it.
    return static_cast<float> (count + 1) / 64.0f;
}

TEST (ModulationRoutesStress, TheAudioSideOnlyEverSeesWholePublishedTables)
{
    // The parameters pointer must be set before any route is read; an unwired state resolves no
    // ids and builds no routes.
    test::LayoutHost host{Edition::instrument};
    ModulationState mods;
    mods.parameters = &host.state;

    std::vector<juce::String> ids;
    // The ids are in layout index order, so route i of a table targets parameter i and no
    // parameter is routed twice within a table.
    for (auto* parameter : host.getParameters())
        ids.push_back (dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID());

    std::vector<juce::ValueTree> tables;
    // tables[count] holds exactly count routes, for every size from empty to the full
    // kMaxModRoutes.
    for (int count = 0; count <= kMaxModRoutes; ++count)
    {
        juce::ValueTree tree ("MODS");
        for (int i = 0; i < count; ++i)
        {
            juce::ValueTree child ("R");
            child.setProperty ("id", ids[static_cast<std::size_t> (i)], nullptr);
            // Sources cycle through every index, so a table mixes all sources.
            child.setProperty ("src", i % kModulationSourceCount, nullptr);
            child.setProperty ("amt", static_cast<double> (depthFor (count)), nullptr);
            tree.appendChild (child, nullptr);
        }
        tables.push_back (tree);
    }

    std::atomic<bool> running{true};
    std::atomic<int> torn{0};
    std::atomic<int> tablesTaken{0};
    // Parameter 3 is routed in every table of four or more routes and in none of the smaller ones,
    // so its modulated value keeps changing.
    auto* watched = host.state.getRawParameterValue (ids[3]);

    std::thread audio (
        [&]
        {
            while (running.load())
            {
                // It returns true only when a newly published table was copied into audioRoutes;
                // otherwise the previous table stays in use for this pass.
                if (mods.takePublishedRoutes())
                {
                    tablesTaken.fetch_add (1);
                    // Each slot may appear once per table; a repeated slot counts as a torn copy.
                    bool slotSeen[kMaxModRoutes]{};
                    for (int i = 0; i < mods.audioCount; ++i)
                    {
                        const auto& route = mods.audioRoutes[i];
                        // A depth that does not match the table size, a null pointer or a repeated
                        // slot means parts of two tables were mixed.
                        if (route.depth != depthFor (mods.audioCount) || route.rawValue == nullptr ||
                            route.target == nullptr || slotSeen[route.slot])
                            torn.fetch_add (1);
                        slotSeen[route.slot] = true;
                    }
                }
                // The sources are set to nonzero values on every pass, so applyRouteAmounts always
                // has amounts to compute while tables change.
                for (int s = 0; s < kModulationSourceCount; ++s)
                    mods.sourceValues[s] = 0.5f;
                mods.applyRouteAmounts();
                if (!std::isfinite (mods.modulatedValue (watched)))
                    torn.fetch_add (1);
            }
        });

    // The message thread: whole tables, single edits, and the macro timer's and the editor's reads.
    for (int round = 0; round < 3000; ++round)
    {
        // Stepping by 7 modulo kMaxModRoutes + 1 gives sizes 0, 7, 14, …, so each publish differs
        // in size from the one before.
        const int count = (round * 7) % (kMaxModRoutes + 1);
        mods.readMods (tables[static_cast<std::size_t> (count)]);
        const float value = mods.modulatedValue (watched);
        EXPECT_TRUE (std::isfinite (value));
        // liveTotal is written by the audio thread and read here at the same time; no slot may
        // ever show more than 1.
        for (int slot = 0; slot < kMaxModRoutes; ++slot)
            EXPECT_LE (mods.liveTotal[slot].load(), 1.0f);
        // The result is ignored: this call only exercises the editor's read while the audio thread
        // writes.
        mods.liveModulation (ids[3]);
    }
    // The table published last must be the one the audio side ends up with.
    mods.readMods (tables[20]);
    // routesChanged stays set until the audio side takes the latest table, so this wait makes the
    // checks below see tables[20].
    while (mods.routesChanged.load())
        std::this_thread::yield();
    running = false;
    audio.join();

    EXPECT_EQ (torn.load(), 0);
    EXPECT_GT (tablesTaken.load(), 0);
    // The audio copy must match the message-side list route for route, in the same order.
    ASSERT_EQ (mods.audioCount, 20);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (mods.audioRoutes[i].rawValue, mods.routes[static_cast<std::size_t> (i)].rawValue);
}

TEST (ModulationRoutesStress, SingleEditsAndTheirRemovalReachTheAudioSide)
{
    test::LayoutHost host{Edition::instrument};
    ModulationState mods;
    mods.parameters = &host.state;
    auto* res = host.state.getRawParameterValue ("res");
    // Plain value 50 with source 1 fixed at 1.0: each depth d on "res" gives 50 + 100·d, so 0.1 to
    // 0.5 gives 60 to 100, and no route gives 50.
    res->store (50.0f);

    std::atomic<bool> running{true};
    std::atomic<int> outOfRange{0};
    std::thread audio (
        [&]
        {
            while (running.load())
            {
                mods.takePublishedRoutes();
                // Because source 1 is fixed at 1.0, the amount of the "res" route equals its
                // depth.
                mods.sourceValues[1] = 1.0f;
                mods.applyRouteAmounts();
                const float value = mods.modulatedValue (res);
                // Only the depths set below (0.1 .. 0.5 on 100 %) can be in the table.
                if (value < 50.0f || value > 100.0f)
                    outOfRange.fetch_add (1);
            }
        });

    for (int round = 0; round < 5000; ++round)
    {
        // The depth cycles through 0.1, 0.2, 0.3, 0.4 and 0.5 and replaces the existing (res, 1)
        // route rather than adding one.
        mods.setRoute ("res", 1, 0.1f * static_cast<float> (1 + round % 5));
        // Each source index makes a separate (sat, source) pair, so "sat" routes build up to one
        // per source. They add publishes without touching "res".
        mods.setRoute ("sat", round % kModulationSourceCount, 0.3f);
        // Every third round removes the "res" route, so the audio side also takes tables without
        // it.
        if (round % 3 == 0)
            mods.setRoute ("res", 1, 0.0f);
        const float seen = mods.modulatedValue (res);
        EXPECT_TRUE (seen >= 50.0f && seen <= 100.0f) << seen;
    }
    // The final depth of 0.25 gives 50 + 25 = 75, the value checked after the join.
    mods.setRoute ("res", 1, 0.25f);
    while (mods.routesChanged.load())
        std::this_thread::yield();
    running = false;
    audio.join();

    EXPECT_EQ (outOfRange.load(), 0);
    // This runs after the join, so the amounts are recomputed on this thread from the final table
    // before the check.
    mods.applyRouteAmounts();
    EXPECT_NEAR (mods.modulatedValue (res), 75.0f, 1e-3f);
}
TEST (ModulationRoutesStress, MacroTicksReadTheAudioTableWhileItChanges)
{
    test::LayoutHost host{Edition::instrument};
    ModulationState mods;
    mods.parameters = &host.state;
    macros::MacroEngine macroEngine;
    // The engine is attached to both the parameter state and the modulation state, so its ticks
    // can read the audio-side amounts.
    macroEngine.attach (host.state, &mods);
    macroEngine.stopTimer(); // ticked by hand below, on this thread as the timer would
    auto& engineChoice = host.parameter ("engine");
    // convertTo0to1 turns choice index 1 into the normalized value the parameter stores.
    engineChoice.setValueNotifyingHost (engineChoice.convertTo0to1 (1.0f));
    auto* harmonics = host.state.getRawParameterValue ("mi_harm");
    // Full depth from source 0 onto the "macro2" parameter; the first tick below runs with this
    // route in place.
    mods.setRoute ("macro2", 0, 1.0f);
    macroEngine.timerCallback();

    std::atomic<bool> running{true};
    std::thread audio (
        [&]
        {
            float lfo = 0.0f;
            while (running.load())
            {
                mods.takePublishedRoutes();
                // A sawtooth: it rises by 0.01 from -0.5 to just past 0.5 and then drops back to
                // -0.5.
                lfo = lfo > 0.5f ? -0.5f : lfo + 0.01f;
                mods.sourceValues[0] = lfo;
                mods.applyRouteAmounts();
            }
        });

    // The LFO swings the modulated macro, so its target must follow across most of its range.
    // Ticks are far quicker than a thread start on a busy machine, so the run is bounded by time.
    while (mods.routesChanged.load())
        std::this_thread::yield();
    // The extremes start outside the watched range, so the first reading sets both.
    float lowest = 100.0f;
    float highest = 0.0f;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (2);
    // At least 2000 ticks run. After that, ticking continues only while the spread is under 20 and
    // the two-second deadline has not passed.
    for (int tick = 0; tick < 2000 || (highest - lowest < 20.0f && std::chrono::steady_clock::now() < deadline); ++tick)
    {
        macroEngine.timerCallback();
        lowest = std::min (lowest, harmonics->load());
        highest = std::max (highest, harmonics->load());
        // Every 100 ticks the depth switches between 0.5 (on multiples of 200) and 1.0, so the
        // table is republished while the audio thread reads it.
        if (tick % 100 == 0)
            mods.setRoute ("macro2", 0, tick % 200 == 0 ? 0.5f : 1.0f);
    }
    EXPECT_GE (highest - lowest, 20.0f);
    running = false;
    audio.join();
}
} // namespace
} // namespace velmora
