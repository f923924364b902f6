/*
 * Converts between the live plug-in state and library items stored as value trees: sounds
 * (parameter values, FM voice and modulation routes), a block's strum pattern, and rolls. Each
 * apply function checks the tree's type first and reads every field defensively, falling back or
 * clamping when a value is missing, not a number or out of range. Sounds are applied through a
 * SoundTarget as one undo batch, while patterns only write into a Block and rolls are returned as
 * a Roll.
 */
#include "processor/LibraryItems.h"

#include "parameters/FmBank.h"
#include "parameters/LegacyMigration.h"
#include "parameters/ModulationState.h"
#include "parameters/ParameterWrites.h"
#include "processor/StateSections.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
// clang-format off
const std::array<const char*, numSoundParameterIds> soundParameterIds{
    "engine", "grit", "cutoff", "res", "env_amt", "attack", "decay", "sustain", "release", "width",
    "chop", "level", "fx_ch_on", "fx_ch_depth", "fx_ch_mix", "fx_en_on", "fx_en_rate", "fx_en_depth",
    "fx_en_mix", "hpf", "fx_dl_on", "fx_dl_time", "fx_dl_sync", "fx_dl_fb", "fx_dl_width", "fx_dl_mix",
    "fx_rv_on", "fx_rv_decay", "fx_rv_tone", "fx_rv_mix", "fx_rv_smear", "fx_rv_size", "fx_rv_tune",
    "fx_sw_voicing", "fx_ph_sync", "fx_ph_rate", "fx_ph_depth", "fx_ph_fb", "fx_mo_on", "fx_mo_mode",
    "fx_mo_vowel", "fx_mo_open", "fx_mo_breath", "fx_mo_talk", "fx_mo_mix", "fx_wb_on", "fx_wb_div",
    "fx_wb_depth", "fx_wb_res", "fx_wb_shape", "fx_wb_mix", "fx_rv_mode", "fx_du_on", "fx_du_follow",
    "fx_du_div", "fx_dl_wow", "fx_pu_depth", "fx_pu_release", "fx_pu_curve", "out_on", "out_low",
    "out_high", "out_ceiling", "fx_cr_on", "fx_cr_crush", "fx_cr_tape", "fx_cr_mix", "fx_cr_drive",
    "noise_type", "noise_level", "noise_tone", "noise_focus", "noise_decay", "noise_on", "sub_on",
    "sub_wave", "sub_level", "sub_pitch", "sub_drive", "sub_strings", "filter_type", "key_track",
    "env_vel", "f_attack", "f_decay", "f_sustain", "f_release", "curve", "sat", "glue", "dark", "spread",
    "attack_shape", "dx_algo", "dx_fb", "dx_op1", "dx_op2", "dx_op3", "dx_op4", "dx_op5", "dx_op6",
    "dx_bright", "dx_lfo_depth", "dx_env_scale", "dx_mk1", "lfo1_rate", "lfo1_shape", "lfo1_sync",
    "lfo2_rate", "lfo2_shape", "lfo2_sync", "menv_a", "menv_d", "menv2_a", "menv2_d", "pitch", "pan",
    "mi_model", "mi_harm", "mi_timbre", "mi_morph", "mi_model_s1", "mi_model_s2", "mi_model_s3",
    "mi_model_s4", "mi_model_s5", "mi_model_s6", "mi_harm_s1", "mi_harm_s2", "mi_harm_s3", "mi_harm_s4",
    "mi_harm_s5", "mi_harm_s6", "mi_timbre_s1", "mi_timbre_s2", "mi_timbre_s3", "mi_timbre_s4",
    "mi_timbre_s5", "mi_timbre_s6", "mi_morph_s1", "mi_morph_s2", "mi_morph_s3", "mi_morph_s4",
    "mi_morph_s5", "mi_morph_s6", "osc_a_level_s1", "osc_a_level_s2", "osc_a_level_s3", "osc_a_level_s4",
    "osc_a_level_s5", "osc_a_level_s6", "osc_a_attack_s1", "osc_a_decay_s1", "osc_a_sustain_s1",
    "osc_a_release_s1", "osc_a_attack_s2", "osc_a_decay_s2", "osc_a_sustain_s2", "osc_a_release_s2",
    "osc_a_attack_s3", "osc_a_decay_s3", "osc_a_sustain_s3", "osc_a_release_s3", "osc_a_attack_s4",
    "osc_a_decay_s4", "osc_a_sustain_s4", "osc_a_release_s4", "osc_a_attack_s5", "osc_a_decay_s5",
    "osc_a_sustain_s5", "osc_a_release_s5", "osc_a_attack_s6", "osc_a_decay_s6", "osc_a_sustain_s6",
    "osc_a_release_s6", "pan_s1", "pan_s2", "pan_s3", "pan_s4", "pan_s5", "pan_s6", "osc_b_wave",
    "osc_b_oct", "osc_b_semi", "osc_b_fine", "osc_b_level", "osc_b_pw", "drift", "osc_a_level",
    "osc_a_attack", "osc_a_decay", "osc_a_sustain", "osc_a_release", "osc_b_attack", "osc_b_decay",
    "osc_b_sustain", "osc_b_release", "tide_rate", "tide_sync", "tide_shape", "tide_slope", "tide_smooth",
    "reso_on", "reso_model", "st_strike", "st_body", "st_fm", "st_chew", "fx_wp_tune", "fx_tx_on",
    "fx_tx_mode", "fx_tx_pos", "fx_tx_size", "fx_tx_pitch", "fx_tx_density", "fx_tx_texture",
    "fx_tx_spread", "fx_tx_mix", "fx_tx_freeze", "fx_tx_seed", "fx_tx_div", "fx_sh_amt", "dice_sync",
    "dice_rate", "dice_spread", "dice_bias", "dice_smooth", "macro1", "macro2", "macro3", "macro4",
    "macro5"};
// clang-format on

namespace itemField
{
// noiseOn and noiseLevel name the same properties the parameter loop writes for those two
// parameters.
const juce::Identifier sound ("SOUND"), pattern ("PATTERN"), roll ("ROLL"), mods ("MODS"), fmVoice ("dx_voice"),
    noiseOn ("noise_on"), noiseLevel ("noise_level"), stype ("stype"), spread ("spread"), div ("div"), cells ("cells"),
    steps ("steps"), fingers ("fingers"), len ("len");
} // namespace itemField

namespace libraryItems
{
// Numbers are read as doubles so that no text, however long, overflows an integer.
double readNumber (const juce::ValueTree& tree, const juce::Identifier& name, double fallback)
{
    // A missing property gives the fallback, and so do infinities and NaN.
    const double value = tree.getProperty (name, fallback);
    return std::isfinite (value) ? value : fallback;
}

int readClampedInt (const juce::ValueTree& tree, const juce::Identifier& name, int fallback, int lo, int hi)
{
    // Rounding and clamping happen in double before the cast: 7.6 with range 0..4 gives 8 and then
    // 4, and 1e300 gives hi instead of an overflowing conversion.
    return (int)std::clamp (std::round (readNumber (tree, name, fallback)), (double)lo, (double)hi);
}
} // namespace libraryItems

juce::ValueTree soundItemTree (const juce::AudioProcessorValueTreeState& state, const FmVoiceData& voice,
                               const ModulationState& modulation)
{
    juce::ValueTree tree (itemField::sound);
    // Ids the parameter layout lacks are skipped, and values are stored plain, not normalised.
    for (const char* id : soundParameterIds)
        if (state.getParameter (id) != nullptr)
            tree.setProperty (id, (double)currentPlainValue (state, id), nullptr);
    tree.setProperty (itemField::fmVoice, fmVoiceToBase64 (voice), nullptr);
    // The routes go in as one child, which applySoundItem finds by its MODS name.
    tree.appendChild (modulation.writeMods(), nullptr);
    return tree;
}

bool applySoundItem (SoundTarget& target, const juce::ValueTree& tree, const juce::String& name)
{
    if (!tree.isValid() || !tree.hasType (itemField::sound))
        return false;

    // Every write from here to endUndoBatch, the macro resync included, becomes one undo step.
    target.beginUndoBatch();
    auto& state = target.parameterState();
    for (const char* id : soundParameterIds)
    {
        const juce::Identifier property (id);
        // Properties the item lacks leave their parameter unchanged, so an older item keeps the
        // current values of newer parameters.
        if (!tree.hasProperty (property) || state.getParameter (id) == nullptr)
            continue;
        const double value = tree.getProperty (property);
        if (std::isfinite (value))
            setParameterPlain (state, id, (float)value);
    }

    // Runs after the listed values are in place and reads the item's own properties.
    migrateLegacyParameters (state, soundPropertyReader (tree));
    // Sounds older than the noise switch played their noise whenever it had a level.
    if (!tree.hasProperty (itemField::noiseOn))
        setParameterPlain (state, "noise_on",
                           libraryItems::readNumber (tree, itemField::noiseLevel, 0.0) > 0.0 ? 1.0f : 0.0f);

    if (tree.hasProperty (itemField::fmVoice))
    {
        FmVoiceData voice;
        // A voice that fails to decode leaves the current FM voice in place.
        if (fmVoiceFromBase64 (tree.getProperty (itemField::fmVoice).toString(), voice))
            target.setFmVoice (voice);
    }

    target.modulationState().readMods (tree.getChildWithName (itemField::mods));
    // Otherwise the next macro tick would carry the macros' old positions onto their targets.
    target.resyncMacros();
    target.endUndoBatch();

    // Called after the batch has closed, outside the undo step.
    target.setCurrentSound (name, true);
    return true;
}

juce::ValueTree patternItemTree (const Block& block)
{
    juce::String cells;
    // One decimal digit per cell, in cell order; applyPatternItem reads it back character by
    // character.
    for (auto cell : block.cells)
        cells << juce::String ((int)cell);

    juce::ValueTree tree (itemField::pattern);
    tree.setProperty (itemField::stype, (int)block.stype, nullptr);
    tree.setProperty (itemField::spread, (double)block.spread, nullptr);
    tree.setProperty (itemField::div, (int)block.div, nullptr);
    tree.setProperty (itemField::cells, cells, nullptr);
    return tree;
}

bool applyPatternItem (const juce::ValueTree& tree, Block& block)
{
    if (!tree.isValid() || !tree.hasType (itemField::pattern))
        return false;
    // Missing or non-numeric fields take the defaults given here: strum type Block::down, spread
    // 25 and division 8.
    block.stype = (std::uint8_t)libraryItems::readClampedInt (tree, itemField::stype, Block::down, 0, 4);
    block.spread = (float)std::clamp (libraryItems::readNumber (tree, itemField::spread, 25.0), 0.0, 500.0);
    // Only 16 stays 16; any other division, e.g. 12, becomes 8, and 20 is first clamped to 16.
    block.div = libraryItems::readClampedInt (tree, itemField::div, 8, 0, 16) == 16 ? 16 : 8;
    const auto cells = tree.getProperty (itemField::cells).toString();
    if (cells.length() == numCells)
        for (int i = 0; i < numCells; ++i)
            block.cells[(std::size_t)i] = (std::uint8_t)std::clamp ((int)cells[i] - '0', 0, 3);
    return true;
}

juce::ValueTree rollItemTree (const Roll& roll)
{
    // Builds the full roll section with an empty name, then copies only the three roll fields, so
    // the item carries no name.
    const auto section = rollToTree ({roll, {}, false});
    juce::ValueTree tree (itemField::roll);
    for (const auto* name : {&itemField::steps, &itemField::fingers, &itemField::len})
        tree.setProperty (*name, section.getProperty (*name), nullptr);
    return tree;
}

std::optional<Roll> rollFromItem (const juce::ValueTree& tree)
{
    if (!tree.isValid() || !tree.hasType (itemField::roll))
        return std::nullopt;
    // The parser for a stored roll section does the checking; only the roll is kept and its name
    // is dropped.
    const auto named = rollFromTree (tree);
    return named ? std::optional<Roll> (named->roll) : std::nullopt;
}
} // namespace velmora
