/*
 * Checks how effect parameters, stored as plain values in a test host's state, are read into an
 * FxPatch. It covers synced echo times against tempo, grain mode and clock mapping, when the shift
 * stage runs, and clamping of damaged values. The fixture wires a ModulationState and a
 * ParameterCache to the host state. Each test writes raw plain values with set() and then calls
 * read(). read() runs readFxSwitches before readFxParams because the second call reads the sync
 * choice that the first writes into echoSync.
 */
#include "engine/FxParameters.h"

#include "engine/ModulationSources.h"
#include "support/LayoutHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmora
{
namespace
{
class FxParametersTest : public ::testing::Test
{
protected:
    // The modulation state is pointed at the host state and prepared before the cache is filled
    // from that same state.
    FxParametersTest()
    {
        mods.parameters = &host.state;
        mods.prepare (48000.0);
        cache.fill (host.state);
    }

    // Stores the plain value straight into the parameter's atomic with no normalisation, so the
    // next read() sees it as written.
    void set (const juce::String& id, float plain) { host.state.getRawParameterValue (id)->store (plain); }

    FxPatch read (double bpm = 120.0)
    {
        FxPatch out;
        int echoSync = 0;
        readFxSwitches (cache, mods, out, echoSync);
        readFxParams ({ cache, mods, &out, &echoSync, &bpm }, 0);
        return out;
    }

    test::LayoutHost host { Edition::instrument };
    ModulationState mods;
    ParameterCache cache;
};
} // namespace

TEST_F (FxParametersTest, EchoTimeFollowsTheSyncDivisionOrTheFreeTime)
{
    set ("fx_dl_time", 0.42f);
    set ("fx_dl_sync", 0.0f);
    // With sync 0 the free time passes through unchanged.
    EXPECT_NEAR (read().echoTime, 0.42f, 1.0e-6f);
    set ("fx_dl_sync", 3.0f); // "1/4."
    // At 120 bpm a beat lasts 0.5 s, so the dotted quarter of 1.5 beats gives 0.75 s. At 90 bpm,
    // 1.5 × 0.667 s gives 1.0 s. The sixteenth at 120 bpm gives 0.25 × 0.5 = 0.125 s.
    EXPECT_NEAR (read (120.0).echoTime, 0.75f, 1.0e-6f);
    EXPECT_NEAR (read (90.0).echoTime, 1.0f, 1.0e-6f);
    set ("fx_dl_sync", 8.0f); // "1/16"
    EXPECT_NEAR (read (120.0).echoTime, 0.125f, 1.0e-6f);
}

TEST_F (FxParametersTest, GrainsModesSeedAndClockAreMapped)
{
    struct Case
    {
        float mode;
        int expected;
    };
    // Modes map in pairs: 0 and 1 both give grains memory 0, and 2 and 3 both give memory 2.
    for (const auto& c : { Case { 0.0f, 0 }, Case { 1.0f, 0 }, Case { 2.0f, 2 }, Case { 3.0f, 2 } })
    {
        set ("fx_tx_mode", c.mode);
        EXPECT_EQ (read().grainsMemory, c.expected) << c.mode;
    }
    set ("fx_tx_density", 20.0f);
    set ("fx_tx_seed", 0.0f);
    // Density is a percentage, so 20 reads as 0.2. With the seed on its clock choice the density
    // is forced to 1, and the division sets the clock length, here 1.5 beats for division 2.
    EXPECT_NEAR (read().grainsDensity, 0.2f, 1.0e-6f);
    set ("fx_tx_seed", 2.0f); // "Clock"
    EXPECT_EQ (read().grainsDensity, 1.0f);
    set ("fx_tx_div", 2.0f);
    EXPECT_EQ (read().grainsClockBeats, 1.5f);
}

TEST_F (FxParametersTest, ShiftRunsOnlyWithDirtOnAndAnAudibleAmount)
{
    struct Case
    {
        float dirtOn, amount;
        bool active;
    };
    // An amount of 0.1 is too small to run while -0.3 runs, so the test goes by the amount's size,
    // not its sign. With the switch off, even 100 stays inactive. Mix and drive read the same in
    // every case.
    for (const auto& c : { Case { 0.0f, 100.0f, false }, Case { 1.0f, 0.1f, false }, Case { 1.0f, -0.3f, true }, Case { 1.0f, 50.0f, true } })
    {
        set ("fx_cr_on", c.dirtOn);
        set ("fx_sh_amt", c.amount);
        set ("fx_cr_mix", 40.0f);
        const auto p = read();
        EXPECT_EQ (p.shiftActive, c.active) << c.dirtOn << " " << c.amount;
        EXPECT_NEAR (p.shiftMix, 0.4f, 1.0e-6f);
        EXPECT_EQ (p.shiftDrive, 0.15f);
    }
}

TEST_F (FxParametersTest, BrokenValuesAreReadInsideTheirRanges)
{
    // Captured before any damage so the NaN case can be compared against the defaults.
    const auto defaults = read();
    for (float broken : { std::numeric_limits<float>::quiet_NaN(), 1.0e30f, -1.0e30f })
    {
        for (const auto* id : { "fx_rv_decay", "fx_dl_time", "out_ceiling", "out_low", "fx_pu_release", "fx_tx_pitch" })
            set (id, broken);
        const auto p = read();
        for (float v : { p.spaceDecay, p.echoTime, p.outputCeiling, p.outputLow, p.duckRelease, p.grainsPitch })
            EXPECT_TRUE (std::isfinite (v)) << broken;
        // Huge values clamp, so decay stays within 0..1 and the ceiling never rises above 0. NaN
        // instead falls back to the default rather than to a range edge.
        EXPECT_GE (p.spaceDecay, 0.0f);
        EXPECT_LE (p.spaceDecay, 1.0f);
        EXPECT_LE (p.outputCeiling, 0.0f);
        if (std::isnan (broken))
        {
            EXPECT_EQ (p.spaceDecay, defaults.spaceDecay);
        }
    }
}
} // namespace velmora
