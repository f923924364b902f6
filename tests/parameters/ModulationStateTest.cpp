/*
 * Single-threaded tests of ModulationState. They cover route editing through setRoute (clamping,
 * slot reuse, the 48-route limit), the publish/take handshake through routeLock and routesChanged,
 * how routed amounts change modulatedValue and the live meters, saving and reading the MODS tree,
 * and prepare. The fixture wires mods to a LayoutHost of the instrument edition. runAudioBlock
 * does what one audio block would do, so the tests can check both sides in order on one thread.
 */
#include "parameters/ModulationState.h"

#include "support/AllocationCounter.h"
#include "support/LayoutHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace velmora
{
namespace
{
class ModulationStateTest : public ::testing::Test
{
protected:
    // Without this pointer, setRoute ignores every id.
    ModulationStateTest() { mods.parameters = &host.state; }

    std::atomic<float>* raw (const juce::String& id) { return host.state.getRawParameterValue (id); }

    // One audio block as the instrument edition runs it, with the given source values.
    void runAudioBlock (std::initializer_list<std::pair<int, float>> sources = {})
    {
        // The order matters: take the newest table, zero every source so that unlisted ones add
        // nothing, set the given sources, then compute the amounts.
        mods.takePublishedRoutes();
        std::fill (std::begin (mods.sourceValues), std::end (mods.sourceValues), 0.0f);
        for (const auto& [source, value] : sources)
            mods.sourceValues[source] = value;
        mods.applyRouteAmounts();
    }

    // All parameter ids of the layout, in index order.
    std::vector<juce::String> parameterIds() const
    {
        std::vector<juce::String> ids;
        for (auto* parameter : host.getParameters())
            ids.push_back (dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID());
        return ids;
    }

    test::LayoutHost host{Edition::instrument};
    ModulationState mods;
};

TEST_F (ModulationStateTest, ConstructionGivesTheStartingState)
{
    // This uses a separate, unwired instance, because the fixture's mods already has parameters
    // set.
    ModulationState fresh;
    EXPECT_EQ (fresh.parameters, nullptr);
    EXPECT_TRUE (fresh.routes.empty());
    EXPECT_EQ (fresh.lfo1.randomState, 0xbeef1234u);
    EXPECT_EQ (fresh.lfo2.randomState, 0xbeef1234u);
    EXPECT_EQ (fresh.diceRandom, 0xd1ce0001u);
    EXPECT_EQ (fresh.tideLastStep, -1.0);
    EXPECT_EQ (fresh.diceLastStep, -1.0);
    EXPECT_EQ (fresh.sampleRate, 48000.0f);
    EXPECT_NE (fresh.tide, nullptr);
    EXPECT_EQ (fresh.audioCount, 0);
}

TEST_F (ModulationStateTest, SetRouteCreatesAPublishedRoute)
{
    // This route resolves "cutoff" to its parameter and raw value, takes free slot 0, raises
    // routeVersion to 1 and publishes a one-route table with routesChanged set.
    mods.setRoute ("cutoff", 4, 0.5f);

    ASSERT_EQ (mods.routes.size(), 1u);
    const auto& route = mods.routes[0];
    EXPECT_EQ (route.target, host.state.getParameter ("cutoff"));
    EXPECT_EQ (route.rawValue, raw ("cutoff"));
    EXPECT_EQ (route.source, 4);
    EXPECT_EQ (route.depth, 0.5f);
    EXPECT_EQ (route.slot, 0);
    EXPECT_TRUE (mods.slotInUse[0]);
    EXPECT_EQ (mods.routeVersion, 1);
    EXPECT_EQ (mods.publishedCount, 1);
    EXPECT_EQ (mods.publishedRoutes[0].rawValue, raw ("cutoff"));
    EXPECT_TRUE (mods.routesChanged.load());
    // Routes are keyed by (id, source): the same id with another source has no route and reads as
    // depth 0.
    EXPECT_EQ (mods.routeDepth ("cutoff", 4), 0.5f);
    EXPECT_EQ (mods.routeDepth ("cutoff", 3), 0.0f);
}

TEST_F (ModulationStateTest, DepthsAreClampedAndTinyOnesCreateNothing)
{
    struct Case
    {
        float depth;
        bool creates;
        float stored;
    };
    // Depths beyond ±1 are clamped to ±1. Depths as small as ±0.00005, and zero, create no route
    // and leave routeVersion at 0.
    for (const auto& c : {Case{2.5f, true, 1.0f}, Case{-7.0f, true, -1.0f}, Case{0.3f, true, 0.3f},
                          Case{0.00005f, false, 0.0f}, Case{-0.00005f, false, 0.0f}, Case{0.0f, false, 0.0f}})
    {
        ModulationState state;
        state.parameters = &host.state;
        state.setRoute ("res", 1, c.depth);
        EXPECT_EQ (state.routes.size(), c.creates ? 1u : 0u) << c.depth;
        EXPECT_EQ (state.routeVersion, c.creates ? 1 : 0) << c.depth;
        EXPECT_EQ (state.routeDepth ("res", 1), c.stored) << c.depth;
    }
}

// NaN and infinite depths are dropped: the existing "res" route keeps 0.4, no "sat" route appears
// and the version stays at 1.
TEST_F (ModulationStateTest, NonFiniteDepthsLeaveTheRouteAsItWas)
{
    mods.setRoute ("res", 1, 0.4f);
    for (const float depth : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity()})
    {
        mods.setRoute ("res", 1, depth);
        mods.setRoute ("sat", 2, depth);
    }
    ASSERT_EQ (mods.routes.size(), 1u);
    EXPECT_EQ (mods.routes[0].depth, 0.4f);
    EXPECT_EQ (mods.routeVersion, 1);
}

TEST_F (ModulationStateTest, UnknownIdsAndAMissingParameterStateAreIgnored)
{
    mods.setRoute ("no_such_id", 0, 0.5f);
    EXPECT_TRUE (mods.routes.empty());
    EXPECT_EQ (mods.routeVersion, 0);

    ModulationState unwired;
    unwired.setRoute ("cutoff", 0, 0.5f);
    EXPECT_TRUE (unwired.routes.empty());
    EXPECT_EQ (unwired.routeVersion, 0);
}

TEST_F (ModulationStateTest, OutOfRangeSourcesAreClampedOntoOneRoute)
{
    // Source 12 clamps to 8 and source -3 clamps to 0. The second call hits the same (res, 8)
    // pair, so it updates the depth instead of adding a route.
    mods.setRoute ("res", 12, 0.2f);
    mods.setRoute ("res", 12, 0.6f);
    mods.setRoute ("res", -3, 0.1f);
    ASSERT_EQ (mods.routes.size(), 2u);
    EXPECT_EQ (mods.routes[0].source, 8);
    EXPECT_EQ (mods.routes[0].depth, 0.6f);
    EXPECT_EQ (mods.routes[1].source, 0);
}

TEST_F (ModulationStateTest, RemovingARouteFreesItsSlotForTheNextOne)
{
    mods.setRoute ("res", 0, 0.5f);
    mods.setRoute ("sat", 1, 0.5f);
    mods.setRoute ("grit", 2, 0.5f);
    runAudioBlock ({{0, 1.0f}, {1, 1.0f}, {2, 1.0f}});
    ASSERT_GT (mods.liveOwn[1].load(), 0.0f);
    ASSERT_GT (mods.liveTotal[1].load(), 0.0f);

    // A depth of 0 removes the route, frees its slot and zeroes that slot's live meters. Three
    // adds and one removal give routeVersion 4.
    mods.setRoute ("sat", 1, 0.0f);
    ASSERT_EQ (mods.routes.size(), 2u);
    EXPECT_FALSE (mods.slotInUse[1]);
    EXPECT_EQ (mods.liveOwn[1].load(), 0.0f);
    EXPECT_EQ (mods.liveTotal[1].load(), 0.0f);
    EXPECT_EQ (mods.routeVersion, 4);

    // The new route goes to the end of the list but reuses the freed slot 1; the surviving routes
    // keep their order.
    mods.setRoute ("glue", 3, 0.5f);
    ASSERT_EQ (mods.routes.size(), 3u);
    EXPECT_EQ (mods.routes[0].target->getParameterID(), "res");
    EXPECT_EQ (mods.routes[1].target->getParameterID(), "grit");
    EXPECT_EQ (mods.routes[2].target->getParameterID(), "glue");
    EXPECT_EQ (mods.routes[2].slot, 1);
}

TEST_F (ModulationStateTest, TheListHoldsAtMost48Routes)
{
    const auto ids = parameterIds();
    // Each of the 49 calls targets a different parameter. The 49th is refused because the list is
    // full, so routeVersion ends at 48.
    for (int i = 0; i < 49; ++i)
        mods.setRoute (ids[static_cast<std::size_t> (i)], 0, 0.5f);
    ASSERT_EQ (mods.routes.size(), 48u);
    EXPECT_EQ (mods.routeDepth (ids[48], 0), 0.0f);
    EXPECT_EQ (mods.routeVersion, 48);

    // Editing an existing route still works when the list is full.
    mods.setRoute (ids[10], 0, -0.25f);
    EXPECT_EQ (mods.routeDepth (ids[10], 0), -0.25f);
    // Route i got slot i, so removing ids[20] frees slot 20 and the next added route takes it.
    mods.setRoute (ids[20], 0, 0.0f);
    EXPECT_EQ (mods.routes.size(), 47u);
    mods.setRoute (ids[48], 0, 0.5f);
    EXPECT_EQ (mods.routes.size(), 48u);
    EXPECT_EQ (mods.routes.back().slot, 20);
    EXPECT_EQ (mods.publishedCount, 48);
}

TEST_F (ModulationStateTest, TheAudioSideTakesAPublishedTableOnlyWhenTheLockIsFree)
{
    mods.setRoute ("res", 0, 0.5f);
    EXPECT_EQ (mods.audioCount, 0);

    // A publisher holding the lock makes the audio side keep its old table for this block.
    mods.routeLock.enter();
    EXPECT_FALSE (mods.takePublishedRoutes());
    mods.routeLock.exit();
    EXPECT_EQ (mods.audioCount, 0);
    EXPECT_TRUE (mods.routesChanged.load());

    EXPECT_TRUE (mods.takePublishedRoutes());
    EXPECT_EQ (mods.audioCount, 1);
    EXPECT_EQ (mods.audioRoutes[0].rawValue, raw ("res"));
    EXPECT_FALSE (mods.routesChanged.load());
    // Nothing new has been published, so a second take returns false.
    EXPECT_FALSE (mods.takePublishedRoutes());

    mods.setRoute ("res", 0, 0.0f);
    // A removal publishes too: the audio side takes an empty table.
    EXPECT_TRUE (mods.takePublishedRoutes());
    EXPECT_EQ (mods.audioCount, 0);
}

TEST_F (ModulationStateTest, TheAudioSideNeverAllocates)
{
    const auto ids = parameterIds();
    // A full table of 48 routes over all nine sources, so the audio block works at its largest
    // size.
    for (int i = 0; i < 48; ++i)
        mods.setRoute (ids[static_cast<std::size_t> (i)], i % 9, 0.5f);

    test::AllocationCounter allocations;
    // Taking the table, applying amounts and reading a modulated value must make no allocation as
    // counted by allocations.
    runAudioBlock ({{0, 0.5f}, {4, -0.3f}});
    mods.modulatedValue (raw (ids[3]));
    EXPECT_EQ (allocations.count(), 0);
}

TEST_F (ModulationStateTest, ModulatedValueAppliesTheAmountsOfEveryRouteOnTheParameter)
{
    struct Case
    {
        const char* name;
        const char* id;
        float plain;
        std::vector<std::pair<int, float>> routes; // source, depth
        std::vector<std::pair<int, float>> sources;
        float expected;
        float tolerance;
    };
    // The amounts add up in normalized 0..1 space, and the result is clamped before it is
    // converted back. For example, for "res", plain 40 is 0.4, and a depth of 0.5 times a source
    // of 0.4 gives +0.2, so 0.6 gives 60. Plain 150 clamps to 1, then -0.1 gives 90. For
    // scr_swing, plain 0 sits at 0.5, and +0.25 gives 50.
    const std::vector<Case> cases{
        {"no route", "res", 40.0f, {}, {}, 40.0f, 0.0f},
        {"route with a silent source", "res", 40.0f, {{0, 1.0f}}, {}, 40.0f, 1e-4f},
        {"one route", "res", 40.0f, {{0, 0.5f}}, {{0, 0.4f}}, 60.0f, 1e-4f},
        {"negative depth", "res", 40.0f, {{0, -0.5f}}, {{0, 0.4f}}, 20.0f, 1e-4f},
        {"two sources add up", "res", 40.0f, {{0, 0.5f}, {5, 0.25f}}, {{0, 0.4f}, {5, 0.4f}}, 70.0f, 1e-4f},
        {"clamped at the top", "res", 90.0f, {{0, 1.0f}}, {{0, 0.5f}}, 100.0f, 1e-4f},
        {"clamped at the bottom", "res", 10.0f, {{0, -1.0f}}, {{0, 0.5f}}, 0.0f, 1e-4f},
        {"plain value outside the range", "res", 150.0f, {{0, -0.5f}}, {{0, 0.2f}}, 90.0f, 1e-4f},
        {"bipolar range", "scr_swing", 0.0f, {{8, 1.0f}}, {{8, 0.25f}}, 50.0f, 1e-3f},
        // Skewed: the middle of the cutoff's travel is about 1659 Hz.
        {"skewed range", "cutoff", 80.0f, {{2, 1.0f}}, {{2, 0.5f}}, 1659.0f, 1.0f},
    };

    for (const auto& c : cases)
    {
        ModulationState state;
        state.parameters = &host.state;
        for (const auto& [source, depth] : c.routes)
            state.setRoute (c.id, source, depth);
        // A route on another parameter must not leak into this one.
        state.setRoute ("width", 0, 1.0f);
        raw (c.id)->store (c.plain);
        // The table is taken before the sources are set; runAudioBlock is not used here because it
        // works on the fixture's mods.
        state.takePublishedRoutes();
        for (const auto& [source, value] : c.sources)
            state.sourceValues[source] = value;
        state.applyRouteAmounts();

        EXPECT_NEAR (state.modulatedValue (raw (c.id)), c.expected, c.tolerance) << c.name;
    }
}

TEST_F (ModulationStateTest, LiveValuesShowEachRouteAndTheirSum)
{
    raw ("res")->store (40.0f);
    mods.setRoute ("res", 0, 0.5f);
    mods.setRoute ("res", 1, 0.25f);
    // Each amount is depth times source: 0.5·0.2 = 0.1 and 0.25·0.4 = 0.1. liveOwn is the base 0.4
    // plus the slot's own amount (0.5), and liveTotal is the base plus every amount on the
    // parameter (0.6).
    runAudioBlock ({{0, 0.2f}, {1, 0.4f}});

    EXPECT_NEAR (mods.audioRoutes[0].amount, 0.1f, 1e-6f);
    EXPECT_NEAR (mods.audioRoutes[1].amount, 0.1f, 1e-6f);
    EXPECT_NEAR (mods.liveOwn[0].load(), 0.5f, 1e-6f);
    EXPECT_NEAR (mods.liveOwn[1].load(), 0.5f, 1e-6f);
    EXPECT_NEAR (mods.liveTotal[0].load(), 0.6f, 1e-6f);
    EXPECT_NEAR (mods.liveTotal[1].load(), 0.6f, 1e-6f);
    EXPECT_NEAR (mods.liveModulation ("res"), 0.6f, 1e-6f);
    // A parameter with no route reads -1.
    EXPECT_EQ (mods.liveModulation ("sat"), -1.0f);
}

TEST_F (ModulationStateTest, ANonFiniteSourceValueContributesNothing)
{
    raw ("res")->store (40.0f);
    mods.setRoute ("res", 4, 1.0f);
    // A NaN source adds nothing: the value stays at the plain 40, and liveTotal shows only the
    // normalized base of 0.4.
    runAudioBlock ({{4, std::numeric_limits<float>::quiet_NaN()}});
    EXPECT_EQ (mods.modulatedValue (raw ("res")), 40.0f);
    EXPECT_NEAR (mods.liveTotal[0].load(), 0.4f, 1e-6f);
}

TEST_F (ModulationStateTest, WithoutAnAudioSideTheModulatedValueIsThePlainValue)
{
    // The MIDI edition never takes the published table.
    test::LayoutHost midiHost{Edition::midi};
    ModulationState state;
    state.parameters = &midiHost.state;
    midiHost.state.getRawParameterValue ("scr_accent")->store (30.0f);
    state.setRoute ("scr_accent", 0, 1.0f);
    state.sourceValues[0] = 1.0f;
    // No table was ever taken, so audioCount is 0 and the plain value comes back even with a route
    // and a live source.
    EXPECT_EQ (state.modulatedValue (midiHost.state.getRawParameterValue ("scr_accent")), 30.0f);
}

TEST_F (ModulationStateTest, ModsRoundTripKeepsTheOrderAndRenumbersSlots)
{
    mods.setRoute ("res", 0, 0.5f);
    mods.setRoute ("sat", 3, -0.125f);
    mods.setRoute ("cutoff", 8, 1.0f);
    // Removing the first route leaves the list as sat, cutoff, with slots 1 and 2.
    mods.setRoute ("res", 0, 0.0f); // leaves slot 0 free

    // writeMods emits the routes in list order. Each child holds the properties id, src and amt in
    // that order, with src as an int and amt as a double.
    const auto tree = mods.writeMods();
    ASSERT_TRUE (tree.hasType ("MODS"));
    ASSERT_EQ (tree.getNumChildren(), 2);
    const auto first = tree.getChild (0);
    EXPECT_TRUE (first.hasType ("R"));
    EXPECT_EQ (first.getPropertyName (0).toString(), "id");
    EXPECT_EQ (first.getPropertyName (1).toString(), "src");
    EXPECT_EQ (first.getPropertyName (2).toString(), "amt");
    EXPECT_EQ (first["id"].toString(), "sat");
    EXPECT_TRUE (first["src"].isInt());
    EXPECT_TRUE (first["amt"].isDouble());
    EXPECT_EQ (static_cast<double> (first["amt"]), -0.125);

    ModulationState restored;
    restored.parameters = &host.state;
    // The tree is read back from its XML text, so the types must survive text. Slots are
    // renumbered 0, 1, … in list order, and the whole read counts as one version step.
    restored.readMods (juce::ValueTree::fromXml (tree.toXmlString()));
    ASSERT_EQ (restored.routes.size(), 2u);
    EXPECT_EQ (restored.routes[0].target->getParameterID(), "sat");
    EXPECT_EQ (restored.routes[0].source, 3);
    EXPECT_EQ (restored.routes[0].depth, -0.125f);
    EXPECT_EQ (restored.routes[0].slot, 0);
    EXPECT_EQ (restored.routes[1].target->getParameterID(), "cutoff");
    EXPECT_EQ (restored.routes[1].slot, 1);
    EXPECT_EQ (restored.routeVersion, 1);
    EXPECT_EQ (restored.publishedCount, 2);

    EXPECT_EQ (ModulationState().writeMods().getNumChildren(), 0);
}

// Takes juce::var values, so tests can give src and amt any type, including NaN or infinity.
juce::ValueTree route (const juce::String& id, const juce::var& source, const juce::var& amount)
{
    juce::ValueTree child ("R");
    child.setProperty ("id", id, nullptr);
    child.setProperty ("src", source, nullptr);
    child.setProperty ("amt", amount, nullptr);
    return child;
}

TEST_F (ModulationStateTest, ReadModsSkipsWhatCannotBeARoute)
{
    juce::ValueTree tree ("MODS");
    tree.appendChild (route ("res", 0, 0.25), nullptr);
    tree.appendChild (route ("res", 0, 0.75), nullptr); // the same pair again: the later depth wins
    tree.appendChild (route ("sat", 1, 0.00001), nullptr);
    tree.appendChild (route ("grit", 2, 3.0), nullptr);
    tree.appendChild (route ("no_such_id", 2, 0.5), nullptr);
    tree.appendChild (route ("glue", 2, std::numeric_limits<double>::quiet_NaN()), nullptr);
    tree.appendChild (route ("width", 2, std::numeric_limits<double>::infinity()), nullptr);
    tree.appendChild (route ("hpf", 99, -0.5), nullptr);
    juce::ValueTree oddlyNamed ("X");
    oddlyNamed.setProperty ("id", "spread", nullptr);
    oddlyNamed.setProperty ("amt", 0.5, nullptr); // no "src": source 0
    tree.appendChild (oddlyNamed, nullptr);

    // readMods replaces the whole list, so this route is gone after the read.
    mods.setRoute ("cutoff", 0, 0.5f); // replaced by the read
    mods.readMods (tree);

    // Of the nine children, only res (0.75, the later duplicate), grit (3.0 clamped to 1), hpf
    // (source 99 clamped to 8) and spread survive. The "X" child type is not checked, and its
    // missing src reads as source 0.
    ASSERT_EQ (mods.routes.size(), 4u);
    EXPECT_EQ (mods.routeDepth ("res", 0), 0.75f);
    EXPECT_EQ (mods.routeDepth ("grit", 2), 1.0f);
    EXPECT_EQ (mods.routeDepth ("hpf", 8), -0.5f);
    EXPECT_EQ (mods.routeDepth ("spread", 0), 0.5f);
    EXPECT_EQ (mods.routeDepth ("cutoff", 0), 0.0f);
}

TEST_F (ModulationStateTest, ReadModsOfAnythingButAModsTreeLeavesNoRoutesAndPublishes)
{
    for (const auto& tree : {juce::ValueTree(), juce::ValueTree ("STREAM")})
    {
        mods.setRoute ("res", 0, 0.5f);
        runAudioBlock ({{0, 1.0f}});
        const int version = mods.routeVersion;
        // An invalid tree or one of another type clears every route, bumps the version once,
        // publishes an empty table and zeroes the meters and slots.
        mods.readMods (tree);
        EXPECT_TRUE (mods.routes.empty());
        EXPECT_EQ (mods.routeVersion, version + 1);
        EXPECT_EQ (mods.publishedCount, 0);
        EXPECT_EQ (mods.liveTotal[0].load(), 0.0f);
        EXPECT_FALSE (mods.slotInUse[0]);
    }
}

TEST_F (ModulationStateTest, PrepareResetsTheSourceState)
{
    mods.lfo1 = {0.7f, 0.2f, 5u};
    mods.env2 = {0.5f, true, true};
    mods.oscBEnv = {3, 0.8f};
    // prepare takes the sample rate from its argument and resets the LFO phase and seed, the
    // envelope and the oscillator stage.
    mods.prepare (96000.0);
    EXPECT_EQ (mods.sampleRate, 96000.0f);
    EXPECT_EQ (mods.lfo1.phase, 0.0f);
    EXPECT_EQ (mods.lfo1.randomState, 0xbeef1234u);
    EXPECT_FALSE (mods.env2.active);
    EXPECT_EQ (mods.oscBEnv.stage, 0);
    // A rate of 0 falls back to 48000.
    mods.prepare (0.0);
    EXPECT_EQ (mods.sampleRate, 48000.0f);
}
} // namespace
} // namespace velmora
