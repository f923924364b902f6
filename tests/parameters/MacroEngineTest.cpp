/*
 * Checks how a macro engine turns macro knob movements into writes on other parameters. The
 * fixture points a modulation state at the host's parameters, attaches the engine to both and
 * stops the engine's timer, so each test runs a tick by calling timerCallback itself. A tick that
 * follows attachment, an engine switch or a set resyncPending only adopts the current macro
 * positions as a baseline. A later tick drives the moved macro's targets along lines taken from
 * the engine's table. Macros are numbered from one in parameter ids and from zero in the engine's
 * arrays.
 */
#include "parameters/MacroEngine.h"

#include "parameters/ModulationState.h"
#include "support/LayoutHost.h"

#include <gtest/gtest.h>

#include <cstring>

namespace velmora::macros
{
namespace
{
class MacroEngineTest : public ::testing::Test
{
protected:
    MacroEngineTest()
    {
        // The modulation state reads the same parameter state that the engine is attached to
        // below, so routed macro values come from the host's parameters.
        modulation.parameters = &host.state;
        engine.attach (host.state, &modulation);
        // The tests tick by hand.
        engine.stopTimer();
    }

    // Writes a plain value the way a user edit would: it is converted through the parameter's own
    // range to 0..1 and reported to the host.
    void set (const juce::String& id, float plain)
    {
        auto& parameter = host.parameter (id);
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (plain));
    }

    // Reads the plain, denormalised value straight from the raw atomic.
    float plain (const juce::String& id) { return host.state.getRawParameterValue (id)->load(); }

    // Sets the engine and the macros, and lets the engine adopt them as its starting point.
    void start (int engineIndex, float macroValue)
    {
        // The engine choice is stored as a plain float of its index.
        set ("engine", static_cast<float> (engineIndex));
        for (int i = 1; i <= kMacroCount; ++i)
            set ("macro" + juce::String (i), macroValue);
        // Forces the next tick to adopt these positions as the baseline, so the macro values set
        // here write no targets and only a later move drives them.
        engine.resyncPending = true;
        engine.timerCallback();
    }

    // The instrument edition's full layout, so every target id named in the tables exists.
    test::LayoutHost host{Edition::instrument};
    ModulationState modulation;
    MacroEngine engine;
};

TEST_F (MacroEngineTest, AttachingWiresThePointersAndStartsTheTimer)
{
    MacroEngine fresh;
    // -1 marks an engine that has never ticked, and resyncPending starts cleared.
    EXPECT_EQ (fresh.lastEngine, -1);
    EXPECT_FALSE (fresh.resyncPending.load());
    fresh.attach (host.state, &modulation);
    EXPECT_TRUE (fresh.isTimerRunning());
    // The timer runs at a 33 ms interval.
    EXPECT_EQ (fresh.getTimerInterval(), 33);
    EXPECT_EQ (fresh.engineValue, host.state.getRawParameterValue ("engine"));
    // Index 4 holds macro5, because the arrays count from zero and the ids count from one.
    EXPECT_EQ (fresh.macroValues[4], host.state.getRawParameterValue ("macro5"));
    // -1 marks a macro position that has never been seen.
    EXPECT_EQ (fresh.lastMacro[0], -1.0f);
    EXPECT_EQ (fresh.modulation, &modulation);
}

TEST_F (MacroEngineTest, TheFirstTickAdoptsTheMacrosWithoutWritingTargets)
{
    set ("macro1", 100.0f);
    set ("cutoff", 5000.0f);
    engine.timerCallback();
    // No engine was set here, so the tick adopts the layout's default engine index, which is 1.
    EXPECT_EQ (engine.lastEngine, 1);
    EXPECT_FLOAT_EQ (engine.lastMacro[0], 100.0f);
    // Cutoff keeps its hand-set value. The 0.5 tolerance allows for the round trip through its
    // normalised range.
    EXPECT_NEAR (plain ("cutoff"), 5000.0f, 0.5f);
}

TEST_F (MacroEngineTest, AMovingMacroDrivesItsTargetsAlongTheirLines)
{
    struct Case
    {
        int engine;
        int macro;
        float from;
        float to;
        // Plain target values expected after the macro moves from `from` to `to`.
        std::vector<std::pair<const char*, float>> expected;
    };
    // Engine 0 macro 1 spans dx_bright from -100 to 100 as the macro runs from 0 to 100. Engine 1
    // macro 1 drives cutoff down from 14000 to 650 while sat, grit, res and glue rise.
    const std::vector<Case> cases{
        {0, 1, 0.0f, 100.0f, {{"dx_bright", 100.0f}}},
        {0, 1, 100.0f, 0.0f, {{"dx_bright", -100.0f}}},
        {0, 2, 0.0f, 60.0f, {{"dx_fb", 4.0f}}}, // 4.2 snapped to a whole number
        {0, 3, 0.0f, 50.0f, {{"dx_env_scale", 1.65f}}},
        {0, 4, 0.0f, 100.0f, {{"cutoff", 16000.0f}, {"dx_lfo_depth", 150.0f}}},
        {0, 5, 100.0f, 25.0f, {{"width", 40.0f}, {"release", 737.5f}}},
        {1, 1, 0.0f, 100.0f, {{"cutoff", 650.0f}, {"sat", 60.0f}, {"grit", 35.0f}, {"res", 22.0f}, {"glue", 45.0f}}},
        {1, 1, 100.0f, 0.0f, {{"cutoff", 14000.0f}, {"sat", 0.0f}, {"grit", 0.0f}, {"res", 0.0f}, {"glue", 20.0f}}},
        {1, 2, 0.0f, 33.3f, {{"mi_harm", 33.3f}}},
        {1, 4, 50.0f, 80.0f, {{"mi_morph", 80.0f}}},
        {1, 5, 0.0f, 100.0f, {{"spread", 70.0f}, {"attack", 120.0f}, {"release", 1800.0f}, {"hpf", 28.0f}}},
    };
    for (const auto& c : cases)
    {
        // Each case adopts `from` as the baseline first, so the tick that follows sees only the
        // move to `to`.
        start (c.engine, c.from);
        set ("macro" + juce::String (c.macro), c.to);
        engine.timerCallback();
        // The tolerance is relative plus absolute. For 16000 it allows 1.6 + 0.001.
        for (const auto& [id, value] : c.expected)
            EXPECT_NEAR (plain (id), value, std::abs (value) * 1e-4f + 1e-3f)
                << c.engine << " macro" << c.macro << " " << id;
        // After the targets are written, the new position becomes the baseline.
        EXPECT_FLOAT_EQ (engine.lastMacro[c.macro - 1], c.to);
    }
}

TEST_F (MacroEngineTest, OnlyTheMovedMacroWritesItsTargets)
{
    start (1, 50.0f);
    set ("mi_harm", 10.0f);
    // Only macro 3 moves, so only its target mi_timbre is written.
    set ("macro3", 70.0f);
    engine.timerCallback();
    EXPECT_NEAR (plain ("mi_timbre"), 70.0f, 1e-3f);
    EXPECT_NEAR (plain ("mi_harm"), 10.0f, 1e-3f); // hand-set, kept until macro 2 moves
}

TEST_F (MacroEngineTest, MacroValuesOutsideTheRangeDriveAsIfClamped)
{
    start (0, 50.0f);
    // Storing to the atomic bypasses the parameter's range, so the engine sees 150 and clamps it
    // to the top of its line.
    host.state.getRawParameterValue ("macro1")->store (150.0f);
    engine.timerCallback();
    EXPECT_NEAR (plain ("dx_bright"), 100.0f, 1e-3f);
    host.state.getRawParameterValue ("macro1")->store (-20.0f);
    engine.timerCallback();
    EXPECT_NEAR (plain ("dx_bright"), -100.0f, 1e-3f);
}

TEST_F (MacroEngineTest, ATinyMovementWritesNothing)
{
    start (1, 50.0f);
    set ("mi_harm", 10.0f);
    // A change of 0.0001 falls below the engine's threshold.
    host.state.getRawParameterValue ("macro2")->store (50.0001f);
    engine.timerCallback();
    EXPECT_NEAR (plain ("mi_harm"), 10.0f, 1e-3f);
    // The baseline is not updated by a movement this small.
    EXPECT_EQ (engine.lastMacro[1], 50.0f);
}

TEST_F (MacroEngineTest, AnEngineSwitchOnlyResynchronises)
{
    start (1, 50.0f);
    set ("dx_bright", 12.0f);
    set ("cutoff", 3000.0f);
    // The engine switch and the macro move arrive in the same tick, and the switch wins: the tick
    // only resynchronises.
    set ("engine", 0.0f);
    set ("macro1", 90.0f);
    engine.timerCallback();
    EXPECT_EQ (engine.lastEngine, 0);
    EXPECT_FLOAT_EQ (engine.lastMacro[0], 90.0f);
    // Neither engine 0's target nor engine 1's cutoff is written by the switching tick.
    EXPECT_NEAR (plain ("dx_bright"), 12.0f, 1e-3f);
    EXPECT_NEAR (plain ("cutoff"), 3000.0f, 0.5f);

    // Later movements drive the new engine's targets.
    set ("macro1", 100.0f);
    engine.timerCallback();
    // Moving 90 to 100 now drives engine 0's dx_bright to the top of its line, and engine 1's
    // cutoff is left alone.
    EXPECT_NEAR (plain ("dx_bright"), 100.0f, 1e-3f);
    EXPECT_NEAR (plain ("cutoff"), 3000.0f, 0.5f);
}

TEST_F (MacroEngineTest, APendingResyncKeepsTheLoadedTargets)
{
    start (1, 50.0f);
    // A sound load: new macro positions and target values arrive together.
    set ("macro1", 10.0f);
    set ("cutoff", 4321.0f);
    // Requested by the loader so that the loaded macro positions are adopted rather than treated
    // as a movement over the loaded targets.
    engine.resyncPending = true;
    engine.timerCallback();
    EXPECT_FALSE (engine.resyncPending.load());
    EXPECT_FLOAT_EQ (engine.lastMacro[0], 10.0f);
    EXPECT_NEAR (plain ("cutoff"), 4321.0f, 0.5f);
    // A second tick sees no movement, so the loaded cutoff survives.
    engine.timerCallback();
    EXPECT_NEAR (plain ("cutoff"), 4321.0f, 0.5f);
}

TEST_F (MacroEngineTest, AModulatedMacroDrivesItsTargets)
{
    // With macros at 20, a route of amount 0.5 from source 0 at full value brings macro 2 to 20 +
    // 0.5 × 100 = 70.
    start (1, 20.0f);
    modulation.setRoute ("macro2", 0, 0.5f);
    // The route is set, taken as the live route, and its amount applied before the engine ticks.
    modulation.takePublishedRoutes();
    modulation.sourceValues[0] = 1.0f;
    modulation.applyRouteAmounts();
    engine.timerCallback();
    // Engine 1 macro 2 maps onto mi_harm one to one, so the modulated 70 appears there. lastMacro
    // shows the engine reads the modulated value.
    EXPECT_NEAR (plain ("mi_harm"), 70.0f, 1e-3f);
    EXPECT_NEAR (engine.lastMacro[1], 70.0f, 1e-3f);
}

TEST_F (MacroEngineTest, WithoutAParameterStateATickDoesNothing)
{
    MacroEngine unwired;
    unwired.resyncPending = true;
    // Without an attached parameter state the tick returns at once, and the pending resync is kept
    // for a later tick.
    unwired.timerCallback();
    EXPECT_TRUE (unwired.resyncPending.load());
    EXPECT_EQ (unwired.lastEngine, -1);
}

TEST (MacroDef, EveryTargetOfBothTablesIsAParameterOfBothEditions)
{
    for (const auto edition : {Edition::midi, Edition::instrument})
    {
        test::LayoutHost host{edition};
        for (int engineIndex : {0, 1})
            for (int macro = 0; macro < kMacroCount; ++macro)
                for (const auto& target : macroDef (engineIndex, macro).targets)
                {
                    // Targets with a null id are skipped.
                    if (target.parameterId != nullptr)
                    {
                        EXPECT_NE (host.state.getParameter (target.parameterId), nullptr) << target.parameterId;
                    }
                }
    }
    EXPECT_STREQ (macroDef (0, 0).name, "TONE");
    EXPECT_STREQ (macroDef (1, 4).name, "AIR");
    // macroDef also answers for engine index 2.
    EXPECT_STREQ (macroDef (2, 1).hint, "the model's first hand");
}
} // namespace
} // namespace velmora::macros
