/*
 * Tests applySound, which writes a SoundPatch and an FxPatch onto a SoundTarget. SoundTargetStub
 * serves as the target, so parameter values, modulation routes, undo batches and FM voice calls
 * can be read back. The tests trace how record fields become plain parameter values: fractions
 * scaled to percent, offset indices, clamped choices, echo times matched to a sync division and a
 * resonator chosen from two records. They also check what applying leaves alone, that it runs as
 * one undo batch closed even on an exception, and that it installs an FM voice without syncing FM
 * parameters.
 */
#include "parameters/SoundApplication.h"

#include "parameters/ModulationState.h"
#include "parameters/SoundTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace velmora
{
namespace
{
using test::SoundTargetStub;

TEST (SoundApplication, DefaultRecordsGiveTheirOwnValues)
{
    // applySound never writes grit, so the 64 set here must survive.
    SoundTargetStub target;
    target.set ("grit", 64.0f);
    applySound (target, SoundPatch{}, FxPatch{});

    // Fractions arrive scaled to percent, so res 0.25 gives 25 and dxLfoDepth 1.0 gives 100.
    // osc_b_oct is octave 0 plus 2, and sub_strings is string count 1 less 1.
    const std::pair<const char*, float> expected[]{
        {"engine", 1.0f},       {"dx_lfo_depth", 100.0f}, {"menv_a", 10.0f},      {"menv_d", 400.0f},
        {"cutoff", 1800.0f},    {"res", 25.0f},           {"fx_dl_time", 0.375f}, {"fx_dl_sync", 6.0f},
        {"fx_rv_tune", 0.0f},   {"fx_du_div", 2.0f},      {"fx_wb_div", 3.0f},    {"out_on", 1.0f},
        {"out_ceiling", -0.3f}, {"lfo2_rate", 1.0f},      {"menv2_a", 200.0f},    {"menv2_d", 1200.0f},
        {"dice_sync", 3.0f},    {"dice_smooth", 30.0f},   {"fx_tx_mix", 50.0f},   {"fx_tx_density", 50.0f},
        {"sub_strings", 0.0f},  {"osc_b_oct", 2.0f},      {"reso_on", 0.0f},      {"noise_on", 0.0f},
        {"grit", 64.0f},
    };
    for (const auto& [id, value] : expected)
        EXPECT_NEAR (target.plain (id), value, 1.0e-3f) << id;
    // The first "SUPER" macro stands where cutoff 1800 lies between 14000 and 650.
    EXPECT_NEAR (target.plain ("macro1"), 91.4f, 1.0e-3f);
    // One apply asks for exactly one macro resync.
    EXPECT_EQ (target.macroResyncs, 1);
}

TEST (SoundApplication, AnFmEngineTakesTheFmMacroTable)
{
    SoundTargetStub target;
    // The record overwrites this 80, so the macro must follow the record's value rather than the
    // earlier one.
    target.set ("dx_bright", 80.0f);
    SoundPatch synth;
    synth.engine = 0;
    applySound (target, synth, FxPatch{});
    // "TONE" follows dx_bright, which the record has just set to 0 in -100..100.
    EXPECT_NEAR (target.plain ("macro1"), 50.0f, 1.0e-3f);
    // "BITE" follows the untouched feedback 5 of 0..7.
    EXPECT_NEAR (target.plain ("macro2"), 71.4f, 1.0e-3f);
}

TEST (SoundApplication, EchoTimeChoosesTheNearestDivision)
{
    // An echo time in seconds, with the sync division index and the stored time expected from it.
    struct Case
    {
        float seconds;
        int sync;
        float time;
    };
    // 0.0 seconds picks division 8 but is stored as 0.01, and 3.0 seconds picks division 1 but is
    // stored as 2.0. The stored time is held between those ends while the division still follows
    // the nearest match.
    const Case cases[]{
        {0.375f, 6, 0.375f},
        {0.25f, 5, 0.25f},
        {0.3335f, 4, 0.3335f},
        {0.0f, 8, 0.01f},
        {3.0f, 1, 2.0f},
        // Exactly between 1/4 (1 beat) and 1/4. (1.5 beats): the earlier candidate stays.
        {0.625f, 2, 0.625f},
    };
    for (const auto& c : cases)
    {
        SoundTargetStub target;
        FxPatch effects;
        effects.echoTime = c.seconds;
        applySound (target, SoundPatch{}, effects);
        EXPECT_EQ (target.plain ("fx_dl_sync"), c.sync) << c.seconds;
        EXPECT_NEAR (target.plain ("fx_dl_time"), c.time, 2.0e-4f) << c.seconds;
    }
}

TEST (SoundApplication, OffsetFieldsMapOntoTheirChoices)
{
    SoundTargetStub target;
    SoundPatch synth;
    // Each per-string model is shifted up by one, so -1 lands on "All" at 0, while 0 gives 1, 3
    // gives 4 and 17 gives 18.
    synth.stringModel = {-1, 17, 0, 3, 99, -5};
    synth.oscBOctave = -2;
    synth.subStrings = 0;
    applySound (target, synth, FxPatch{});
    EXPECT_EQ (target.plain ("mi_model_s1"), 0.0f);
    EXPECT_EQ (target.plain ("mi_model_s2"), 18.0f);
    EXPECT_EQ (target.plain ("mi_model_s3"), 1.0f);
    EXPECT_EQ (target.plain ("mi_model_s4"), 4.0f);
    // Out of range models snap into the choice list rather than wrapping.
    EXPECT_EQ (target.plain ("mi_model_s5"), 18.0f);
    // -5 lands on 0 rather than counting back from the end of the list.
    EXPECT_EQ (target.plain ("mi_model_s6"), 0.0f);
    // osc_b_oct adds 2, so octave -2 becomes choice 0.
    EXPECT_EQ (target.plain ("osc_b_oct"), 0.0f);
    // sub_strings is the string count less one, clamped to 0..5: counts 0 and 1 both give 0, and 6
    // gives 5.
    EXPECT_EQ (target.plain ("sub_strings"), 0.0f);

    // Reusing the target shows that each apply writes sub_strings afresh.
    synth.subStrings = 1;
    applySound (target, synth, FxPatch{});
    EXPECT_EQ (target.plain ("sub_strings"), 0.0f);
    synth.subStrings = 6;
    applySound (target, synth, FxPatch{});
    EXPECT_EQ (target.plain ("sub_strings"), 5.0f);
}

TEST (SoundApplication, ClampedChoicesStayInsideTheirRange)
{
    SoundTargetStub target;
    FxPatch effects;
    // Each field lies outside its choice list and must land on the nearer end: 4 gives 1, -3 gives
    // 0, 7 gives 1, 2 gives 1 and 12 gives 7.
    effects.swirlVoicing = 4;
    effects.mouthMode = -3;
    effects.spaceEngine = 7;
    effects.duckFollow = 2;
    effects.duckRate = 12;
    applySound (target, SoundPatch{}, effects);
    EXPECT_EQ (target.plain ("fx_sw_voicing"), 1.0f);
    EXPECT_EQ (target.plain ("fx_mo_mode"), 0.0f);
    EXPECT_EQ (target.plain ("fx_rv_mode"), 1.0f);
    EXPECT_EQ (target.plain ("fx_du_follow"), 1.0f);
    EXPECT_EQ (target.plain ("fx_du_div"), 7.0f);
}

TEST (SoundApplication, ResonatorTakesTheStrongerBodyAndTheInsertMode)
{
    // One resonator scenario: the voice record's body, the effects record's body, the insert
    // switch and mode, and the six expected values.
    struct Case
    {
        const char* what;
        bool synthBody;
        int synthModel;
        float synthAmount;
        bool fxBody;
        int fxModel;
        float fxAmount;
        bool insert;
        int insertMode;
        // reso_on, reso_model, st_body, st_strike, st_fm, st_chew
        std::array<float, 6> result;
    };
    // A voice body with model 1 gives resonator model 3, and model 2 gives 0. An effects body
    // gives model 3 with strike 50. With both bodies on, st_body takes the larger amount, 0.22
    // against 0.2, so it reads 22. The insert turns the resonator on and sends the default
    // stringFmAmount 0.5 to st_fm for mode 2 or to st_chew for mode 0.
    const Case cases[]{
        {"nothing on", false, 0, 0.5f, false, 0, 0.3f, false, 2, {0, 0, 0, 0, 0, 0}},
        {"voice body, sympathetic", true, 1, 0.4f, false, 0, 0.3f, false, 2, {1, 3, 40, 0, 0, 0}},
        {"voice body, model 2 is modal", true, 2, 0.4f, false, 0, 0.3f, false, 2, {1, 0, 40, 0, 0, 0}},
        {"struck string body", false, 0, 0.5f, true, 1, 0.3f, false, 2, {1, 3, 30, 50, 0, 0}},
        {"both bodies, voice model wins", true, 0, 0.22f, true, 1, 0.2f, false, 2, {1, 0, 22, 50, 0, 0}},
        {"string FM", false, 0, 0.5f, false, 0, 0.3f, true, 2, {1, 0, 0, 0, 50, 0}},
        {"chew", false, 0, 0.5f, false, 0, 0.3f, true, 0, {1, 0, 0, 0, 0, 50}},
    };
    for (const auto& c : cases)
    {
        SoundTargetStub target;
        SoundPatch synth;
        synth.bodyOn = c.synthBody;
        synth.bodyModel = c.synthModel;
        synth.bodyAmount = c.synthAmount;
        FxPatch effects;
        effects.bodyOn = c.fxBody;
        effects.bodyModel = c.fxModel;
        effects.bodyAmount = c.fxAmount;
        effects.stringFmOn = c.insert;
        effects.stringFmMode = c.insertMode;
        applySound (target, synth, effects);
        const char* ids[]{"reso_on", "reso_model", "st_body", "st_strike", "st_fm", "st_chew"};
        for (std::size_t i = 0; i < 6; ++i)
            EXPECT_NEAR (target.plain (ids[i]), c.result[i], 1.0e-3f) << c.what << ": " << ids[i];
    }
}

TEST (SoundApplication, ReplacesTheRoutesAndLeavesTheUntouchedParametersAlone)
{
    SoundTargetStub target;
    // Routes present beforehand must all be gone after the apply.
    target.modulation.setRoute ("cutoff", 0, 0.5f);
    target.modulation.setRoute ("res", 4, -0.3f);
    // No record field feeds these parameters. Each is set away from its default, so a reset would
    // show.
    const std::pair<const char*, float> untouched[]{
        {"grit", 70.0f},       {"transpose", -3.0f}, {"master", -6.0f},     {"swing", 20.0f}, {"tide_rate", 3.0f},
        {"tide_shape", 10.0f}, {"dx_patch", 7.0f},   {"dx_algo", 12.0f},    {"dx_fb", 2.0f},  {"dx_op3", 40.0f},
        {"bpm", 97.0f},        {"scr_on", 1.0f},     {"scr_accent", 80.0f}, {"lefty", 1.0f},
    };
    for (const auto& [id, value] : untouched)
        target.set (id, value);
    // routeVersion must grow, which marks the route list as replaced even though it ends up empty.
    const int versionBefore = target.modulation.routeVersion;

    applySound (target, SoundPatch{}, FxPatch{});

    EXPECT_TRUE (target.modulation.routes.empty());
    EXPECT_EQ (target.modulation.publishedCount, 0);
    EXPECT_GT (target.modulation.routeVersion, versionBefore);
    for (const auto& [id, value] : untouched)
        EXPECT_NEAR (target.plain (id), value, 1.0e-3f) << id;
    // A record whose fmVoice is null installs no voice.
    EXPECT_FALSE (target.currentVoice.has_value());
}

TEST (SoundApplication, IsOneBatchThatClosesWhenAnExceptionLeaves)
{
    SoundTargetStub target;
    // A plain apply opens one outermost batch and leaves none open.
    applySound (target, SoundPatch{}, FxPatch{});
    EXPECT_EQ (target.outerBatches, 1);
    EXPECT_EQ (target.openBatches, 0);

    FmVoiceData voice;
    makeInitFmVoice (voice);
    SoundPatch synth;
    synth.fmVoice = &voice;
    // setFmVoice throws partway through applySound. openBatches returning to 0 shows the batch is
    // ended as the exception leaves.
    target.throwOnFmVoice = true;
    EXPECT_THROW (applySound (target, synth, FxPatch{}), std::runtime_error);
    EXPECT_EQ (target.openBatches, 0);
}

TEST (SoundApplication, InstallsTheRecordsFmVoice)
{
    SoundTargetStub target;
    FmVoiceData voice;
    makeInitFmVoice (voice);
    // Moving feedback off its init value lets the equality check tell the record's voice from a
    // fresh init voice.
    voice[FmVoiceData::kFeedback] = 1;
    SoundPatch synth;
    synth.fmVoice = &voice;
    applySound (target, synth, FxPatch{});
    ASSERT_TRUE (target.currentVoice.has_value());
    EXPECT_EQ (*target.currentVoice, voice);
    // Applying records alone leaves the FM parameters to the caller.
    EXPECT_EQ (target.fmSyncs, 0);
}
} // namespace
} // namespace velmora
