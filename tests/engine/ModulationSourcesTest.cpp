/*
 * Tests the modulation sources (two LFOs, two envelopes, the oscillator A and B envelopes, a dice
 * source and a tide source) and the routes that apply them to parameters. The fixture points a
 * ModulationState at a test host's parameter state at 48 kHz. Each test writes raw plain values,
 * turns them into ModSourceSettings with readModSourceSettings, and advances the sources one
 * 64-sample sub-block at a time through step(). Results are read from sourceValues and the state's
 * fields. Route changes go through setRoute and reach the audio side only when process() can take
 * routeLock.
 */
#include "engine/ModulationSources.h"

#include "platform/ScopedSpinLock.h"
#include "support/LayoutHost.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora
{
namespace modulationSourcesTest
{
namespace
{
constexpr int kN = 64;
constexpr double kRate = 48000.0;

class ModulationSourcesTest : public ::testing::Test
{
protected:
    ModulationSourcesTest()
    {
        mods.parameters = &host.state;
        mods.prepare (kRate);
        cache.fill (host.state);
    }

    void set (const juce::String& id, float plain) { host.state.getRawParameterValue (id)->store (plain); }
    std::atomic<float>* raw (const juce::String& id) { return host.state.getRawParameterValue (id); }
    // Reads all source settings from the cache, using the tempo to turn synced divisions into
    // rates.
    ModSourceSettings settings (double bpm = 120.0) { return readModSourceSettings (cache, bpm); }

    // One sub-block at the given beat; returns the nine values.
    const float* step (ModSourceSettings s, double beat = 0.0, bool playing = false, bool noteOn = false,
                       bool release = false)
    {
        // The settings arrive by value, so the beat and play state set here never reach the
        // caller's copy.
        s.beat = beat;
        s.playing = playing;
        ModulationSources::process (mods, kN, noteOn, s, release);
        return mods.sourceValues;
    }

    test::LayoutHost host{Edition::instrument};
    ModulationState mods;
    ParameterCache cache;
};

TEST_F (ModulationSourcesTest, AQuarterSyncedLfoMakesOneCyclePerBeatAtAnyTempo)
{
    for (const double bpm : {60.0, 120.0, 173.0})
    {
        SCOPED_TRACE (bpm);
        ModulationState fresh;
        fresh.prepare (kRate);
        // Division 3 is one beat per cycle, so the rate in Hz equals bpm / 60.
        set ("lfo1_sync", 3); // "1/4"
        set ("lfo1_shape", 0);
        const auto s = settings (bpm);
        EXPECT_FLOAT_EQ (s.lfo1.syncBeats, 1.0f);
        EXPECT_NEAR (s.lfo1.rate, bpm / 60.0, 1e-4);

        // At 120 bpm, a 64-sample sub-block at 48 kHz covers 64 × 2 / 48000 ≈ 0.00267 beats.
        const double beatsPerBlock = kN * bpm / 60.0 / kRate;
        int wraps = 0;
        float previous = 0.0f;
        double beat = 0.0;
        for (; beat < 4.0; beat += beatsPerBlock)
        {
            auto blockSettings = s;
            blockSettings.beat = beat;
            blockSettings.playing = true;
            ModulationSources::process (fresh, kN, false, blockSettings, false);
            // While playing, a synced LFO's phase is the fractional part of the host beat, and
            // shape 0 outputs the sine of that phase.
            EXPECT_NEAR (fresh.lfo1.phase, beat - std::floor (beat), 1e-5);
            EXPECT_NEAR (fresh.sourceValues[0], std::sin (2.0 * M_PI * (beat - std::floor (beat))), 1e-4);
            wraps += fresh.lfo1.phase < previous ? 1 : 0;
            previous = fresh.lfo1.phase;
        }
        EXPECT_EQ (wraps, 3); // beats 1, 2 and 3 inside [0, 4)

        // Without playing set, this block runs stopped: phase, output and the editor's phase
        // readout all return to 0 whatever the beat.
        auto stopped = s;
        stopped.beat = 2.3;
        ModulationSources::process (fresh, kN, false, stopped, false);
        EXPECT_EQ (fresh.lfo1.phase, 0.0f);
        EXPECT_EQ (fresh.sourceValues[0], 0.0f);
        EXPECT_EQ (fresh.editorLfoPhase[0].load(), 0.0f);
    }
}

TEST_F (ModulationSourcesTest, AFreeLfoAtRateZeroStandsStill)
{
    auto s = settings();
    s.lfo2 = {0.0f, 2, 0.0f};
    for (int i = 0; i < 100; ++i)
        step (s);
    // With a rate of zero the phase never advances.
    EXPECT_EQ (mods.lfo2.phase, 0.0f);
    EXPECT_EQ (mods.sourceValues[1], -1.0f); // saw at phase 0
}

TEST_F (ModulationSourcesTest, SampleAndHoldChangesOnlyWhenThePhaseWraps)
{
    set ("lfo1_shape", 4);
    set ("lfo1_rate", 20.0f); // a wrap every 37.5 sub-blocks
    const auto s = settings();
    float held = mods.sourceValues[0];
    float phase = mods.lfo1.phase;
    int changes = 0;
    // A 20 Hz cycle lasts 50 ms and a sub-block lasts 64 / 48000 s ≈ 1.33 ms, so the phase wraps
    // every 37.5 sub-blocks. 400 sub-blocks therefore hold 10 wraps, and the held value must
    // change in exactly those sub-blocks.
    for (int i = 0; i < 400; ++i)
    {
        step (s);
        const bool wrapped = mods.lfo1.phase < phase;
        EXPECT_EQ (mods.sourceValues[0] != held, wrapped) << "sub-block " << i;
        changes += wrapped ? 1 : 0;
        held = mods.sourceValues[0];
        phase = mods.lfo1.phase;
    }
    EXPECT_EQ (changes, 10);
}

TEST_F (ModulationSourcesTest, EnvelopeAttackZeroReachesOneInOneSubBlockAndDecaysToOneOverE)
{
    auto s = settings();
    s.env1Attack = 0.0f;
    s.env1Decay = 200.0f;
    // Zero attack reaches the peak within the note-on sub-block and hands over to the decay at
    // once.
    step (s, 0.0, false, true);
    EXPECT_EQ (mods.sourceValues[2], 1.0f);
    EXPECT_FALSE (mods.env1.attacking);

    const int blocks = (int) (0.2 * kRate / kN); // 150 sub-blocks are 200 ms
    for (int i = 0; i < blocks; ++i)
        step (s);
    // The decay is exponential with the decay time as its time constant, so after 200 ms the value
    // is e^-1.
    EXPECT_NEAR (mods.sourceValues[2], std::exp (-1.0f), 1e-4);
}

TEST_F (ModulationSourcesTest, OscAStagesFollowTheirTimes)
{
    set ("osc_a_attack", 10.0f);
    set ("osc_a_decay", 50.0f);
    set ("osc_a_sustain", 40.0f);
    set ("osc_a_release", 100.0f);
    const auto s = settings();
    // One sub-block lasts 64 × 1000 / 48000 ≈ 1.333 ms. The stages read 1 for attack, 2 for decay,
    // 3 for sustain, 4 for release and 0 for idle.
    const float ms = kN * 1000.0f / (float) kRate;

    step (s, 0.0, false, true);
    int blocks = 1;
    while (mods.oscAEnv.stage == 1)
    {
        step (s);
        ++blocks;
    }
    // 10 ms / 1.333 ms = 7.5, so the attack ends in the eighth sub-block, counting the note-on
    // block.
    EXPECT_EQ (blocks, (int) std::ceil (10.0f / ms)); // attack: 10 ms
    EXPECT_EQ (mods.sourceValues[6], 1.0f);

    // Decay: one time constant of 50 ms leaves 1/e of the distance to the sustain level.
    const int tau = (int) std::lround (50.0f / ms);
    // lround(37.5) gives 38 sub-blocks, slightly over one 50 ms time constant, hence the exact
    // exponent in the expectation.
    for (int i = 0; i < tau; ++i)
        step (s);
    EXPECT_NEAR (mods.sourceValues[6], 0.4f + 0.6f * std::exp (-tau * ms / 50.0f), 1e-4);
    // The decay ends once it settles on the sustain level, where 40 % reads as 0.4.
    for (int i = 0; i < 1000 && mods.oscAEnv.stage == 2; ++i)
        step (s);
    EXPECT_EQ (mods.oscAEnv.stage, 3);
    EXPECT_FLOAT_EQ (mods.sourceValues[6], 0.4f);

    // The release sub-block already applies one step of the 100 ms decay from the sustain level,
    // giving 0.4 × exp(-1.333 / 100).
    step (s, 0.0, false, false, true);
    EXPECT_EQ (mods.oscAEnv.stage, 4);
    EXPECT_NEAR (mods.sourceValues[6], 0.4f * std::exp (-ms / 100.0f), 1e-6);
    // The release decays until the stage returns to idle and the output reaches exactly 0.
    for (int i = 0; i < 10000 && mods.oscAEnv.stage != 0; ++i)
        step (s);
    EXPECT_EQ (mods.sourceValues[6], 0.0f);
}

TEST_F (ModulationSourcesTest, NoteOnAndReleaseInOneSubBlockReleaseNothing)
{
    set ("osc_a_attack", 100.0f);
    set ("osc_b_attack", 100.0f);
    const auto s = settings();
    step (s, 0.0, false, true);
    // A note-on and a release in the same sub-block count as a note-on: both oscillator envelopes
    // stay in attack and env1 keeps attacking.
    step (s, 0.0, false, true, true);
    EXPECT_EQ (mods.oscAEnv.stage, 1);
    EXPECT_EQ (mods.oscBEnv.stage, 1);
    EXPECT_TRUE (mods.env1.active);
    EXPECT_TRUE (mods.env1.attacking);
}

TEST_F (ModulationSourcesTest, DiceJumpsGlidesAndBiases)
{
    // Sync 0 runs the dice freely at its rate of 2 Hz.
    set ("dice_sync", 0);
    set ("dice_rate", 2.0f);

    // Smooth 0 jumps to every new target.
    set ("dice_smooth", 0.0f);
    auto s = settings();
    for (int i = 0; i < 2000; ++i)
    {
        step (s);
        ASSERT_EQ (mods.diceValue, mods.diceTarget);
    }

    // Smooth 1 at 2 Hz covers (n / sr) / 0.5 of the remaining distance per sub-block.
    set ("dice_smooth", 100.0f);
    s = settings();
    // Smoothing at 100 gives a time constant of one dice period, 0.5 s at 2 Hz. Each 64-sample
    // step therefore closes (64 / 48000) / 0.5 ≈ 0.00267 of the gap to the target.
    const float share = (kN / (float) kRate) / 0.5f;
    for (int i = 0; i < 2000; ++i)
    {
        const float before = mods.diceValue;
        step (s);
        ASSERT_NEAR (mods.diceValue - before, (mods.diceTarget - before) * share, 1e-6);
    }

    // Spread 0 and bias 0.5 give 0.5 after the first step.
    set ("dice_smooth", 0.0f);
    set ("dice_spread", 0.0f);
    set ("dice_bias", 50.0f);
    set ("dice_sync", 3);
    s = settings();
    step (s, 0.0, true);
    // With no spread every draw equals the bias, where 50 % reads as 0.5, once the synced dice has
    // stepped while playing.
    EXPECT_EQ (mods.sourceValues[5], 0.5f);
}

TEST_F (ModulationSourcesTest, TideRestartsAtASyncedCycleBoundaryAndHoldsWhileStopped)
{
    set ("tide_sync", 3); // one cycle per beat
    const auto s = settings();
    const double beatsPerBlock = kN * 120.0 / 60.0 / kRate;
    double beat = 0.0;
    for (; beat < 2.5; beat += beatsPerBlock)
    {
        step (s, beat, true);
        // While playing, the last step is the start of the current synced cycle, the floor of the
        // beat: 0, 1 and then 2 up to beat 2.5.
        EXPECT_EQ (mods.tideLastStep, std::floor (beat));
    }
    const float moving = step (s, beat, true)[4];
    EXPECT_NE (step (s, beat + beatsPerBlock, true)[4], moving);

    // Stopping clears the last step to -1 and freezes the output at its current value, whatever
    // beat is passed.
    const float held = step (s, beat, false)[4];
    EXPECT_EQ (mods.tideLastStep, -1.0);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ (step (s, beat, false)[4], held);

    // Restarting the transport starts a new cycle.
    step (s, 7.2, true);
    EXPECT_EQ (mods.tideLastStep, 7.0);
}

TEST_F (ModulationSourcesTest, VelocityRoutesMoveTheParameterAndAddUpWithinItsRange)
{
    auto* cutoff = raw ("cutoff");
    const auto& range = host.parameter ("cutoff").getNormalisableRange();
    cutoff->store (range.start);
    // Source 8 carries the settings' velocity. With depth 1 from the bottom of the range, velocity
    // 0.3 lands at the range's 0.3 point, and liveOwn reports that normalised offset.
    mods.setRoute ("cutoff", 8, 1.0f);

    auto s = settings();
    s.velocity = 0.3f;
    step (s);
    EXPECT_NEAR (mods.modulatedValue (cutoff), range.convertFrom0to1 (0.3f), 0.01f);
    EXPECT_NEAR (mods.liveOwn[0].load(), 0.3f, 1e-6);

    // A second route on the same parameter adds, and the sum stays in the range.
    mods.setRoute ("cutoff", 2, 1.0f);
    s.env1Attack = 0.0f;
    // Source 2 is env1, and with zero attack it reaches 1 at note-on. 0.3 + 1 would exceed the
    // range, so the value clamps to its end and liveTotal to 1. liveOwn still shows the 0.3 of the
    // velocity route.
    step (s, 0.0, false, true);
    EXPECT_EQ (mods.modulatedValue (cutoff), range.end);
    EXPECT_EQ (mods.liveTotal[0].load(), 1.0f);
    EXPECT_NEAR (mods.liveOwn[0].load(), 0.3f, 1e-6);
}

TEST_F (ModulationSourcesTest, ModulatedValueAtUsesTheChunksRowAndTheLastRowBeyondIt)
{
    auto* res = raw ("res");
    res->store (0.0f);
    EXPECT_EQ (modulatedValueAt (mods, res, 3), 0.0f); // no route

    mods.setRoute ("res", 8, 1.0f);
    auto s = settings();
    // Clearing the history first makes the rows written below start at index 0.
    ModulationSources::clearHistory (mods);
    for (int row = 0; row < 4; ++row)
    {
        s.velocity = 0.1f * (float) (row + 1);
        step (s);
        // Each row records the sub-block starting at row × 64 samples. Velocities of 0.1 to 0.4
        // become res values of 10 to 40.
        ModulationSources::writeHistoryRow (mods, row * kN);
    }
    EXPECT_EQ (mods.traceRows, 4);
    EXPECT_NEAR (modulatedValueAt (mods, res, 0), 10.0f, 1e-3);
    EXPECT_NEAR (modulatedValueAt (mods, res, 2), 30.0f, 1e-3);
    EXPECT_NEAR (modulatedValueAt (mods, res, 3), 40.0f, 1e-3);
    // Chunk 17 lies past the four rows written, so it reads the last one.
    EXPECT_NEAR (modulatedValueAt (mods, res, 17), 40.0f, 1e-3);

    // Rows past the history's end are dropped, later chunks read the last one kept.
    ModulationSources::writeHistoryRow (mods, 300 * kN);
    EXPECT_EQ (mods.traceRows, 4);

    // A damaged plain value reads as the default before the routes move it.
    res->store (std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE (std::isfinite (modulatedValueAt (mods, res, 0)));
}

TEST_F (ModulationSourcesTest, NewRoutesWaitForTheLockAndArriveOneSubBlockAfterIt)
{
    auto* cutoff = raw ("cutoff");
    // setRoute only publishes. The audio side adopts the new routes in its next process() call,
    // where velocity 1 and depth 0.5 move the cutoff off its plain value.
    mods.setRoute ("cutoff", 8, 0.5f);
    auto s = settings();
    s.velocity = 1.0f;
    step (s);
    ASSERT_EQ (mods.audioCount, 1);
    const float modulated = mods.modulatedValue (cutoff);
    EXPECT_NE (modulated, cutoff->load());

    mods.setRoute ("cutoff", 8, 0.0f); // published: no routes
    {
        // With the test holding routeLock, process() keeps its current routes instead of waiting.
        // The one route stays and the value is unchanged.
        const ScopedSpinLock lock (mods.routeLock);
        step (s);
        EXPECT_EQ (mods.audioCount, 1);
        EXPECT_EQ (mods.modulatedValue (cutoff), modulated);
    }
    // Once the lock is free, the next sub-block takes the published set, in which depth 0 removed
    // the route, so the plain value comes back.
    step (s);
    EXPECT_EQ (mods.audioCount, 0);
    EXPECT_EQ (mods.modulatedValue (cutoff), cutoff->load());
}

TEST_F (ModulationSourcesTest, SettingsReadDamagedParametersWithinTheirRanges)
{
    for (const float hostile : {std::numeric_limits<float>::quiet_NaN(), 1e30f, -1e30f,
                                std::numeric_limits<float>::infinity()})
    {
        // Every cached parameter atomic is overwritten. The cast is needed because forEach hands
        // out const pointers.
        cache.forEach ([&] (const juce::String&, const std::atomic<float>* value) {
            if (value != nullptr)
                const_cast<std::atomic<float>*> (value)->store (hostile);
        });
        // The tempo is NaN too, yet the settings must still come out finite, with the LFO shape
        // inside 0 to 4.
        auto s = settings (std::numeric_limits<double>::quiet_NaN());
        for (const float v : {s.lfo1.rate, s.lfo2.rate, s.env1Attack, s.env2Decay, s.tide.rate, s.tide.shape,
                              s.dice.rate, s.dice.bias, s.oscA.sustain, s.oscB.release})
            EXPECT_TRUE (std::isfinite (v));
        EXPECT_GE (s.lfo1.shape, 0);
        EXPECT_LE (s.lfo1.shape, 4);
        // Twenty sub-blocks while playing, the first with a note-on, must leave every modulation
        // source output finite.
        for (int i = 0; i < 20; ++i)
            for (int k = 0; k < kModulationSourceCount; ++k)
                ASSERT_TRUE (std::isfinite (step (s, 1.5 * i, true, i == 0)[k]));
    }
}
} // namespace
} // namespace modulationSourcesTest
} // namespace velmora
