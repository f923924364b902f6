/*
 * Fills a ParameterCache from an AudioProcessorValueTreeState by walking two tables that pair each
 * parameter id with a pointer to the member that caches it. One table covers the shared
 * parameters. The other holds prefixes that are expanded, for each element of strings, into ids
 * ending in 1 to 6. fill resolves each id once into a raw value pointer plus its plain limits and
 * default. forEach walks the same tables in the same order to report each id with its pointer, so
 * a member and its id are paired in one place for both methods.
 */
#include "processor/ParameterCache.h"

namespace velmora
{
namespace
{
// One row of the shared table, pairing an id with the ParameterCache member it fills. Using a
// pointer to member lets one loop write any of them.
struct Entry
{
    // The parameter id exactly as the value tree state registers it.
    const char* id;
    // Applied with ->* to the cache being filled or visited.
    ParameterCache::Parameter ParameterCache::*member;
};

// One row of the per-string table. Its member pointer is into StringParameters, so one row serves
// each of the six elements of strings.
struct StringEntry
{
    const char* prefix;
    // Applied with .* to one element of strings.
    ParameterCache::Parameter ParameterCache::StringParameters::*member;
};

// Row order sets the order in which forEach reports ids. A member with no row here keeps its
// default Parameter with a null pointer, so plain() reads 0 for it. An id the layout lacks ends
// the same way, through find.
const Entry entries[] = {
    {"bpm", &ParameterCache::bpm},
    {"play", &ParameterCache::play},
    {"stop", &ParameterCache::stop},
    {"sync", &ParameterCache::sync},
    {"clk_offset", &ParameterCache::clkOffset},
    {"clk_lead", &ParameterCache::clkLead},
    {"swing", &ParameterCache::swing},
    {"transpose", &ParameterCache::transpose},
    {"master", &ParameterCache::master},
    {"scr_on", &ParameterCache::scrOn},
    {"scr_rate", &ParameterCache::scrRate},
    {"scr_accent", &ParameterCache::scrAccent},
    {"scr_human", &ParameterCache::scrHuman},
    {"scr_swing", &ParameterCache::scrSwing},
    {"midi_mode", &ParameterCache::midiMode},
    {"midi_channel", &ParameterCache::midiChannel},
    {"host_mode", &ParameterCache::hostMode},
    {"midi_octave", &ParameterCache::midiOctave},
    {"midi_vel_curve", &ParameterCache::midiVelCurve},
    {"midi_ring", &ParameterCache::midiRing},
    {"midi_bend_range", &ParameterCache::midiBendRange},
    {"midi_life", &ParameterCache::midiLife},
    {"engine", &ParameterCache::engine},
    {"grit", &ParameterCache::grit},
    {"cutoff", &ParameterCache::cutoff},
    {"res", &ParameterCache::res},
    {"env_amt", &ParameterCache::envAmt},
    {"attack", &ParameterCache::attack},
    {"decay", &ParameterCache::decay},
    {"sustain", &ParameterCache::sustain},
    {"release", &ParameterCache::release},
    {"width", &ParameterCache::width},
    {"level", &ParameterCache::level},
    {"chop", &ParameterCache::chop},
    {"filter_type", &ParameterCache::filterType},
    {"key_track", &ParameterCache::keyTrack},
    {"env_vel", &ParameterCache::envVel},
    {"f_attack", &ParameterCache::fAttack},
    {"f_decay", &ParameterCache::fDecay},
    {"f_sustain", &ParameterCache::fSustain},
    {"f_release", &ParameterCache::fRelease},
    {"curve", &ParameterCache::curve},
    {"sat", &ParameterCache::sat},
    {"glue", &ParameterCache::glue},
    {"dark", &ParameterCache::dark},
    {"spread", &ParameterCache::spread},
    {"attack_shape", &ParameterCache::attackShape},
    {"pitch", &ParameterCache::pitch},
    {"pan", &ParameterCache::pan},
    {"drift", &ParameterCache::drift},
    {"dx_patch", &ParameterCache::dxPatch},
    {"dx_algo", &ParameterCache::dxAlgo},
    {"dx_fb", &ParameterCache::dxFb},
    {"dx_bright", &ParameterCache::dxBright},
    {"dx_lfo_depth", &ParameterCache::dxLfoDepth},
    {"dx_env_scale", &ParameterCache::dxEnvScale},
    {"dx_mk1", &ParameterCache::dxMk1},
    {"dx_op1", &ParameterCache::dxOp1},
    {"dx_op2", &ParameterCache::dxOp2},
    {"dx_op3", &ParameterCache::dxOp3},
    {"dx_op4", &ParameterCache::dxOp4},
    {"dx_op5", &ParameterCache::dxOp5},
    {"dx_op6", &ParameterCache::dxOp6},
    {"lfo1_rate", &ParameterCache::lfo1Rate},
    {"lfo1_shape", &ParameterCache::lfo1Shape},
    {"lfo1_sync", &ParameterCache::lfo1Sync},
    {"lfo2_rate", &ParameterCache::lfo2Rate},
    {"lfo2_shape", &ParameterCache::lfo2Shape},
    {"lfo2_sync", &ParameterCache::lfo2Sync},
    {"menv_a", &ParameterCache::menvA},
    {"menv_d", &ParameterCache::menvD},
    {"menv2_a", &ParameterCache::menv2A},
    {"menv2_d", &ParameterCache::menv2D},
    {"tide_rate", &ParameterCache::tideRate},
    {"tide_sync", &ParameterCache::tideSync},
    {"tide_shape", &ParameterCache::tideShape},
    {"tide_slope", &ParameterCache::tideSlope},
    {"tide_smooth", &ParameterCache::tideSmooth},
    {"dice_sync", &ParameterCache::diceSync},
    {"dice_rate", &ParameterCache::diceRate},
    {"dice_spread", &ParameterCache::diceSpread},
    {"dice_bias", &ParameterCache::diceBias},
    {"dice_smooth", &ParameterCache::diceSmooth},
    {"mi_model", &ParameterCache::miModel},
    {"mi_harm", &ParameterCache::miHarm},
    {"mi_timbre", &ParameterCache::miTimbre},
    {"mi_morph", &ParameterCache::miMorph},
    {"osc_a_level", &ParameterCache::oscALevel},
    {"osc_a_attack", &ParameterCache::oscAAttack},
    {"osc_a_decay", &ParameterCache::oscADecay},
    {"osc_a_sustain", &ParameterCache::oscASustain},
    {"osc_a_release", &ParameterCache::oscARelease},
    {"osc_b_attack", &ParameterCache::oscBAttack},
    {"osc_b_decay", &ParameterCache::oscBDecay},
    {"osc_b_sustain", &ParameterCache::oscBSustain},
    {"osc_b_release", &ParameterCache::oscBRelease},
    {"osc_b_wave", &ParameterCache::oscBWave},
    {"osc_b_oct", &ParameterCache::oscBOct},
    {"osc_b_semi", &ParameterCache::oscBSemi},
    {"osc_b_fine", &ParameterCache::oscBFine},
    {"osc_b_level", &ParameterCache::oscBLevel},
    {"osc_b_pw", &ParameterCache::oscBPw},
    {"reso_on", &ParameterCache::resoOn},
    {"reso_model", &ParameterCache::resoModel},
    {"st_strike", &ParameterCache::stStrike},
    {"st_body", &ParameterCache::stBody},
    {"st_fm", &ParameterCache::stFm},
    {"st_chew", &ParameterCache::stChew},
    {"fx_ch_on", &ParameterCache::fxChOn},
    {"fx_ch_depth", &ParameterCache::fxChDepth},
    {"fx_ch_mix", &ParameterCache::fxChMix},
    {"hpf", &ParameterCache::hpf},
    {"fx_en_on", &ParameterCache::fxEnOn},
    {"fx_en_rate", &ParameterCache::fxEnRate},
    {"fx_en_depth", &ParameterCache::fxEnDepth},
    {"fx_en_mix", &ParameterCache::fxEnMix},
    {"fx_dl_on", &ParameterCache::fxDlOn},
    {"fx_dl_time", &ParameterCache::fxDlTime},
    {"fx_dl_sync", &ParameterCache::fxDlSync},
    {"fx_dl_fb", &ParameterCache::fxDlFb},
    {"fx_dl_width", &ParameterCache::fxDlWidth},
    {"fx_dl_mix", &ParameterCache::fxDlMix},
    {"fx_dl_wow", &ParameterCache::fxDlWow},
    {"fx_rv_on", &ParameterCache::fxRvOn},
    {"fx_rv_decay", &ParameterCache::fxRvDecay},
    {"fx_rv_tone", &ParameterCache::fxRvTone},
    {"fx_rv_mix", &ParameterCache::fxRvMix},
    {"fx_rv_smear", &ParameterCache::fxRvSmear},
    {"fx_rv_size", &ParameterCache::fxRvSize},
    {"fx_rv_tune", &ParameterCache::fxRvTune},
    {"fx_rv_mode", &ParameterCache::fxRvMode},
    {"fx_sw_voicing", &ParameterCache::fxSwVoicing},
    {"fx_mo_on", &ParameterCache::fxMoOn},
    {"fx_mo_mode", &ParameterCache::fxMoMode},
    {"fx_mo_vowel", &ParameterCache::fxMoVowel},
    {"fx_mo_open", &ParameterCache::fxMoOpen},
    {"fx_mo_breath", &ParameterCache::fxMoBreath},
    {"fx_mo_talk", &ParameterCache::fxMoTalk},
    {"fx_mo_mix", &ParameterCache::fxMoMix},
    {"fx_du_on", &ParameterCache::fxDuOn},
    {"fx_du_follow", &ParameterCache::fxDuFollow},
    {"fx_du_div", &ParameterCache::fxDuDiv},
    {"fx_wp_tune", &ParameterCache::fxWpTune},
    {"fx_tx_on", &ParameterCache::fxTxOn},
    {"fx_tx_mode", &ParameterCache::fxTxMode},
    {"fx_tx_pos", &ParameterCache::fxTxPos},
    {"fx_tx_size", &ParameterCache::fxTxSize},
    {"fx_tx_pitch", &ParameterCache::fxTxPitch},
    {"fx_tx_density", &ParameterCache::fxTxDensity},
    {"fx_tx_texture", &ParameterCache::fxTxTexture},
    {"fx_tx_spread", &ParameterCache::fxTxSpread},
    {"fx_tx_mix", &ParameterCache::fxTxMix},
    {"fx_tx_freeze", &ParameterCache::fxTxFreeze},
    {"fx_tx_seed", &ParameterCache::fxTxSeed},
    {"fx_tx_div", &ParameterCache::fxTxDiv},
    {"fx_sh_amt", &ParameterCache::fxShAmt},
    {"fx_ph_sync", &ParameterCache::fxPhSync},
    {"fx_ph_rate", &ParameterCache::fxPhRate},
    {"fx_ph_depth", &ParameterCache::fxPhDepth},
    {"fx_ph_fb", &ParameterCache::fxPhFb},
    {"fx_wb_on", &ParameterCache::fxWbOn},
    {"fx_wb_div", &ParameterCache::fxWbDiv},
    {"fx_wb_depth", &ParameterCache::fxWbDepth},
    {"fx_wb_res", &ParameterCache::fxWbRes},
    {"fx_wb_shape", &ParameterCache::fxWbShape},
    {"fx_wb_mix", &ParameterCache::fxWbMix},
    {"fx_pu_depth", &ParameterCache::fxPuDepth},
    {"fx_pu_release", &ParameterCache::fxPuRelease},
    {"fx_pu_curve", &ParameterCache::fxPuCurve},
    {"fx_cr_on", &ParameterCache::fxCrOn},
    {"fx_cr_mix", &ParameterCache::fxCrMix},
    {"fx_cr_crush", &ParameterCache::fxCrCrush},
    {"fx_cr_tape", &ParameterCache::fxCrTape},
    {"fx_cr_drive", &ParameterCache::fxCrDrive},
    {"out_on", &ParameterCache::outOn},
    {"out_low", &ParameterCache::outLow},
    {"out_high", &ParameterCache::outHigh},
    {"out_ceiling", &ParameterCache::outCeiling},
    {"noise_type", &ParameterCache::noiseType},
    {"noise_level", &ParameterCache::noiseLevel},
    {"noise_tone", &ParameterCache::noiseTone},
    {"noise_focus", &ParameterCache::noiseFocus},
    {"noise_decay", &ParameterCache::noiseDecay},
    {"noise_on", &ParameterCache::noiseOn},
    {"sub_on", &ParameterCache::subOn},
    {"sub_wave", &ParameterCache::subWave},
    {"sub_level", &ParameterCache::subLevel},
    {"sub_pitch", &ParameterCache::subPitch},
    {"sub_drive", &ParameterCache::subDrive},
    {"sub_strings", &ParameterCache::subStrings},
};

// Ten prefixes, each expanded by stringId for each of the six strings, which gives sixty ids.
const StringEntry stringEntries[] = {
    {"mi_model_s", &ParameterCache::StringParameters::miModel},
    {"mi_harm_s", &ParameterCache::StringParameters::miHarm},
    {"mi_timbre_s", &ParameterCache::StringParameters::miTimbre},
    {"mi_morph_s", &ParameterCache::StringParameters::miMorph},
    {"osc_a_level_s", &ParameterCache::StringParameters::oscALevel},
    {"pan_s", &ParameterCache::StringParameters::pan},
    {"osc_a_attack_s", &ParameterCache::StringParameters::oscAAttack},
    {"osc_a_decay_s", &ParameterCache::StringParameters::oscADecay},
    {"osc_a_sustain_s", &ParameterCache::StringParameters::oscASustain},
    {"osc_a_release_s", &ParameterCache::StringParameters::oscARelease},
};

juce::String stringId (const StringEntry& entry, size_t string)
{
    // String indices start at 0 but names start at 1: index 2 with prefix "pan_s" gives "pan_s3".
    return entry.prefix + juce::String (string + 1);
}

ParameterCache::Parameter find (juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    ParameterCache::Parameter parameter;
    // Both lookups are needed: the range and the default come from the parameter object, and the
    // audio thread reads the raw value.
    auto* target = state.getParameter (id);
    parameter.raw = state.getRawParameterValue (id);
    // If either lookup fails, the result is the empty Parameter: a null pointer with limits and
    // default all 0. No half-filled entry is returned.
    if (target == nullptr || parameter.raw == nullptr)
        return {};
    const auto& range = target->getNormalisableRange();
    // minimum and maximum are the plain range ends that plain() clamps to. On a range of 0..100, a
    // raw value of 130 reads as 100.
    parameter.minimum = range.start;
    parameter.maximum = range.end;
    // getDefaultValue is normalised to 0..1, so it is mapped back to plain units through the
    // range, skew included. On a linear 0..100 range, a default of 0.25 becomes 25. plain()
    // returns this when the raw value is not a finite number.
    parameter.defaultValue = range.convertFrom0to1 (target->getDefaultValue());
    return parameter;
}
} // namespace

// Every entry is overwritten, including with empty Parameters, so a second fill with another state
// leaves no pointer from the first.
void ParameterCache::fill (juce::AudioProcessorValueTreeState& state)
{
    // Applying the row's member pointer to this picks the member named by the row, so the loop
    // needs no code for any single parameter.
    for (const auto& entry : entries)
        this->*entry.member = find (state, entry.id);
    // The outer loop runs over the strings and the inner loop over the prefixes. All of string 1's
    // ids are resolved before any of string 2's.
    for (size_t s = 0; s < strings.size(); ++s)
        for (const auto& entry : stringEntries)
            strings[s].*entry.member = find (state, stringId (entry, s));
}

// Visits ids in the same order as fill: the shared table first, then each string's prefixes in
// turn.
void ParameterCache::forEach (const std::function<void (const juce::String&, const Raw*)>& visitor) const
{
    // Each Parameter converts to its raw pointer, so the visitor receives null for an id the
    // layout lacks.
    for (const auto& entry : entries)
        visitor (entry.id, this->*entry.member);
    // stringId builds the same names as fill used, so each reported id matches the one the pointer
    // was looked up with.
    for (size_t s = 0; s < strings.size(); ++s)
        for (const auto& entry : stringEntries)
            visitor (stringId (entry, s), strings[s].*entry.member);
}
} // namespace velmora
