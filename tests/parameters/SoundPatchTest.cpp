/*
 * Checks the default field values of SoundPatch, FxPatch and a FactorySound row, then checks that
 * every field feeding a parameter has a default that parameter's range can hold. The last test
 * turns each default into its parameter's unit: fractions times 100, offsets for octave, string
 * count and per-string model, and plain units otherwise. It then builds an instrument-edition
 * LayoutHost and compares each value with the start and end of the named parameter's range. A
 * renamed parameter or a narrowed range therefore fails here.
 */
#include "parameters/SoundPatch.h"
#include "parameters/ParameterLayout.h"

#include "support/LayoutHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
// The defaults are what a sound that does not set a field applies; spot-check the ones that map
// onto parameters with a conversion or that factory sounds rely on.
TEST (SoundPatch, DefaultsOfTheVoiceRecord)
{
    const velmora::SoundPatch s;
    // Engine 1 is written to the engine parameter as 1, which a fresh instance shows as "SUPER".
    EXPECT_EQ (s.engine, 1);
    EXPECT_FLOAT_EQ (s.grit, 0.2f);
    // No FM voice by default, so a default apply installs none.
    EXPECT_EQ (s.fmVoice, nullptr);
    EXPECT_FLOAT_EQ (s.dxLfoDepth, 1.0f);
    EXPECT_FLOAT_EQ (s.dxEnvScale, 1.0f);
    EXPECT_FLOAT_EQ (s.modEnvAttack, 10.0f);
    EXPECT_FLOAT_EQ (s.modEnvDecay, 400.0f);
    EXPECT_FLOAT_EQ (s.cutoff, 1800.0f);
    EXPECT_FLOAT_EQ (s.resonance, 0.25f);
    EXPECT_FLOAT_EQ (s.sustain, 0.55f);
    EXPECT_FLOAT_EQ (s.release, 700.0f);
    for (int i = 0; i < 6; ++i)
    {
        // Model -1 maps to choice 0, "All", once shifted up by one.
        EXPECT_EQ (s.stringModel[static_cast<std::size_t> (i)], -1);
        // Each string's release defaults to 8000, and its pan sits centred at 0.
        EXPECT_FLOAT_EQ (s.stringRelease[static_cast<std::size_t> (i)], 8000.0f);
        EXPECT_FLOAT_EQ (s.stringPan[static_cast<std::size_t> (i)], 0.0f);
    }
    EXPECT_FLOAT_EQ (s.bodyAmount, 0.5f);
    EXPECT_EQ (s.noiseType, 1);
    EXPECT_FLOAT_EQ (s.noiseTone, 6000.0f);
    // Matches the "-12.00 st" that a fresh instance shows for sub_pitch.
    EXPECT_FLOAT_EQ (s.subPitch, -12.0f);
    // One sub string is stored as sub_strings choice 0.
    EXPECT_EQ (s.subStrings, 1);
    EXPECT_FLOAT_EQ (s.drift, 0.4f);
    EXPECT_FLOAT_EQ (s.glue, 0.3f);
}

TEST (SoundPatch, DefaultsOfTheEffectsRecord)
{
    const velmora::FxPatch f;
    // Mode 2 routes the insert amount to st_fm, while mode 0 routes it to st_chew.
    EXPECT_EQ (f.stringFmMode, 2);
    EXPECT_FLOAT_EQ (f.stringFmAmount, 0.5f);
    EXPECT_FLOAT_EQ (f.dirtMix, 1.0f);
    EXPECT_FLOAT_EQ (f.bodyAmount, 0.3f);
    EXPECT_EQ (f.grainsClock, 4);
    // 0.375 matches sync division 6 exactly, so a default apply keeps fx_dl_time at 0.375.
    EXPECT_FLOAT_EQ (f.echoTime, 0.375f);
    EXPECT_FLOAT_EQ (f.echoRepeats, 0.35f);
    EXPECT_FLOAT_EQ (f.spaceSmear, 0.35f);
    EXPECT_FLOAT_EQ (f.spaceTune, 0.0f);
    EXPECT_FLOAT_EQ (f.swirlColour, 0.45f);
    // Rates are choice indices, written unchanged to fx_wb_div and fx_du_div.
    EXPECT_EQ (f.wobbleRate, 3);
    EXPECT_EQ (f.duckRate, 2);
    EXPECT_FLOAT_EQ (f.duckRelease, 150.0f);
    EXPECT_TRUE (f.outputOn);
    // Matches the "-0.3 dB" that a fresh instance shows for out_ceiling.
    EXPECT_FLOAT_EQ (f.outputCeiling, -0.3f);
    EXPECT_DOUBLE_EQ (f.bpm, 120.0);
    EXPECT_FLOAT_EQ (f.chordTones[0], -1.0f);

    // A default factory row has no FM voice maker, and its route slots start with no parameter id.
    const velmora::FactorySound row;
    EXPECT_EQ (row.makeFmVoice, nullptr);
    EXPECT_EQ (row.routes[3].parameterId, nullptr);
}

// Each applied field feeds one parameter; its default, in the parameter's unit, must be a value
// that parameter can hold.
TEST (SoundPatch, EveryAppliedFieldFeedsAParameterThatCanHoldItsDefault)
{
    const velmora::SoundPatch s;
    const velmora::FxPatch f;
    constexpr float pct = 100.0f; // fractions are shown as 0..100
    // Pairs of parameter id and the field's default in that parameter's unit; bool fields become 0
    // or 1. osc_b_oct adds 2, sub_strings subtracts 1 within 0..5, and st_fm and st_chew both take
    // stringFmAmount, since the mode picks which one is written.
    std::vector<std::pair<juce::String, float>> fed{
        {"engine", s.engine},
        {"dx_bright", s.dxBright * pct},
        {"dx_lfo_depth", s.dxLfoDepth * pct},
        {"dx_env_scale", s.dxEnvScale},
        {"dx_mk1", s.dxMk1},
        {"lfo1_rate", s.lfo1Rate},
        {"lfo1_shape", s.lfo1Shape},
        {"lfo2_rate", s.lfo2Rate},
        {"lfo2_shape", s.lfo2Shape},
        {"menv_a", s.modEnvAttack},
        {"menv_d", s.modEnvDecay},
        {"filter_type", s.filterType},
        {"cutoff", s.cutoff},
        {"res", s.resonance * pct},
        {"hpf", s.highPass * pct},
        {"key_track", s.keyTrack * pct},
        {"env_amt", s.envAmount * pct},
        {"env_vel", s.envVelocity * pct},
        {"f_attack", s.filterAttack},
        {"f_decay", s.filterDecay},
        {"f_sustain", s.filterSustain * pct},
        {"f_release", s.filterRelease},
        {"attack", s.attack},
        {"decay", s.decay},
        {"sustain", s.sustain * pct},
        {"release", s.release},
        {"curve", s.curve * pct},
        {"attack_shape", s.attackShape},
        {"sat", s.saturation * pct},
        {"dark", s.dark * pct},
        {"width", s.width * pct},
        {"spread", s.spread * pct},
        {"mi_model", s.model},
        {"mi_harm", s.harmonics * pct},
        {"mi_timbre", s.timbre * pct},
        {"mi_morph", s.morph * pct},
        {"osc_b_wave", s.oscBWave},
        {"osc_b_oct", s.oscBOctave + 2},
        {"osc_b_semi", s.oscBSemi},
        {"osc_b_fine", s.oscBFine},
        {"osc_b_level", s.oscBLevel * pct},
        {"osc_b_pw", s.oscBWidth * pct},
        {"osc_a_level", s.oscALevel * pct},
        {"osc_a_attack", s.oscAAttack},
        {"osc_a_decay", s.oscADecay},
        {"osc_a_sustain", s.oscASustain * pct},
        {"osc_a_release", s.oscARelease},
        {"osc_b_attack", s.oscBAttack},
        {"osc_b_decay", s.oscBDecay},
        {"osc_b_sustain", s.oscBSustain * pct},
        {"osc_b_release", s.oscBRelease},
        {"noise_type", s.noiseType},
        {"noise_level", s.noiseLevel * pct},
        {"noise_tone", s.noiseTone},
        {"noise_focus", s.noiseFocus * pct},
        {"noise_decay", s.noiseDecay},
        {"sub_on", s.subOn},
        {"sub_wave", s.subWave},
        {"sub_level", s.subLevel * pct},
        {"sub_pitch", s.subPitch},
        {"sub_drive", s.subDrive * pct},
        {"sub_strings", std::clamp (s.subStrings - 1, 0, 5)},
        {"drift", s.drift * pct},
        {"level", s.level},
        {"chop", s.chop * pct},
        {"glue", s.glue * pct},

        {"fx_wp_tune", f.stringPitch},
        {"st_fm", f.stringFmAmount * pct},
        {"st_chew", f.stringFmAmount * pct},
        {"fx_cr_on", f.dirtOn},
        {"fx_cr_crush", f.dirtCrush * pct},
        {"fx_cr_tape", f.dirtTape * pct},
        {"fx_cr_drive", f.dirtDrive * pct},
        {"fx_cr_mix", f.dirtMix * pct},
        {"fx_sh_amt", f.dirtShift * pct},
        {"reso_model", f.bodyModel},
        {"st_body", f.bodyAmount * pct},
        {"fx_tx_on", f.grainsOn},
        {"fx_tx_mode", f.grainsMemory},
        {"fx_tx_pos", f.grainsTime * pct},
        {"fx_tx_size", f.grainsSize * pct},
        {"fx_tx_pitch", f.grainsPitch},
        {"fx_tx_density", f.grainsDensity * pct},
        {"fx_tx_texture", f.grainsShape * pct},
        {"fx_tx_spread", f.grainsChance * pct},
        {"fx_tx_freeze", f.grainsFreeze},
        {"fx_tx_seed", f.grainsSeed},
        {"fx_tx_div", f.grainsClock},
        {"fx_tx_mix", f.grainsMix * pct},
        {"fx_ch_on", f.swirlOn},
        {"fx_ch_depth", f.swirlDepth * pct},
        {"fx_ch_mix", f.swirlMix * pct},
        {"fx_en_on", f.ensembleOn},
        {"fx_en_rate", f.ensembleRate},
        {"fx_en_depth", f.ensembleDepth * pct},
        {"fx_en_mix", f.ensembleMix * pct},
        {"fx_dl_on", f.echoOn},
        {"fx_dl_time", f.echoTime},
        {"fx_dl_fb", f.echoRepeats * pct},
        {"fx_dl_mix", f.echoMix * pct},
        {"fx_dl_width", f.echoWidth * pct},
        {"fx_rv_on", f.spaceOn},
        {"fx_rv_decay", f.spaceDecay * pct},
        {"fx_rv_tone", f.spaceTone * pct},
        {"fx_rv_mix", f.spaceMix * pct},
        {"fx_rv_size", f.spaceSize * pct},
        {"fx_rv_smear", f.spaceSmear * pct},
        {"fx_rv_tune", f.spaceTune * pct},
        {"fx_sw_voicing", f.swirlVoicing},
        {"fx_ph_sync", f.swirlSync},
        {"fx_ph_rate", f.swirlRate},
        {"fx_ph_depth", f.swirlSweep * pct},
        {"fx_ph_fb", f.swirlColour * pct},
        {"fx_mo_on", f.mouthOn},
        {"fx_mo_mode", f.mouthMode},
        {"fx_mo_vowel", f.mouthVowel * pct},
        {"fx_mo_open", f.mouthOpen * pct},
        {"fx_mo_breath", f.mouthBreath * pct},
        {"fx_mo_talk", f.mouthTalk * pct},
        {"fx_mo_mix", f.mouthMix * pct},
        {"fx_wb_on", f.wobbleOn},
        {"fx_wb_div", f.wobbleRate},
        {"fx_wb_depth", f.wobbleDepth * pct},
        {"fx_wb_res", f.wobbleRes * pct},
        {"fx_wb_shape", f.wobbleShape * pct},
        {"fx_wb_mix", f.wobbleMix * pct},
        {"fx_rv_mode", f.spaceEngine},
        {"fx_dl_wow", f.echoTape * pct},
        {"fx_du_on", f.duckOn},
        {"fx_du_div", f.duckRate},
        {"fx_pu_depth", f.duckDepth * pct},
        {"fx_pu_release", f.duckRelease},
        {"fx_pu_curve", f.duckCurve * pct},
        {"fx_du_follow", f.duckFollow},
        {"out_on", f.outputOn},
        {"out_low", f.outputLow},
        {"out_high", f.outputHigh},
        {"out_ceiling", f.outputCeiling},
    };
    // Adds the ten per-string fields for strings 1 to 6. The model index adds 1, so the default -1
    // lands on choice 0.
    for (int i = 0; i < 6; ++i)
    {
        const auto n = juce::String (i + 1);
        const auto k = static_cast<std::size_t> (i);
        fed.insert (fed.end(), {{"mi_model_s" + n, s.stringModel[k] + 1},
                                {"mi_harm_s" + n, s.stringHarmonics[k] * pct},
                                {"mi_timbre_s" + n, s.stringTimbre[k] * pct},
                                {"mi_morph_s" + n, s.stringMorph[k] * pct},
                                {"osc_a_level_s" + n, s.stringLevel[k] * pct},
                                {"osc_a_attack_s" + n, s.stringAttack[k]},
                                {"osc_a_decay_s" + n, s.stringDecay[k]},
                                {"osc_a_sustain_s" + n, s.stringSustain[k] * pct},
                                {"osc_a_release_s" + n, s.stringRelease[k]},
                                {"pan_s" + n, s.stringPan[k] * pct}});
    }

    // Every listed id must exist in the instrument edition, which lacks the midi rows.
    velmora::test::LayoutHost processor (velmora::Edition::instrument);

    for (const auto& [id, value] : fed)
    {
        // getParameter returns nullptr for an id the state does not hold, so the test fails with
        // that id printed.
        auto* parameter = processor.state.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        // Compared in plain units against the range's start and end, both inclusive.
        const auto& range = parameter->getNormalisableRange();
        EXPECT_GE (value, range.start) << id;
        EXPECT_LE (value, range.end) << id;
    }
}
} // namespace
