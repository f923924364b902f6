/*
 * Declares every parameter the processor exposes, with its range, default and text rule.
 * createParameterLayout runs a fixed list of group functions on one LayoutBuilder, and each
 * builder call appends one parameter, so moving a call moves indices. Floats go through
 * FloatParameter with a TextRule and choices through ChoiceParameter, while toggles and integers
 * use the plain JUCE types. Only the MIDI edition gets the MIDI output group.
 */
#include "parameters/ParameterLayout.h"

#include "engine/models/ModelInfo.h"
#include "engine/models/ResonatorSettings.h"
#include "parameters/ParameterKinds.h"
#include "parameters/SyncDivisions.h"

namespace velmora
{
namespace
{
using Range = juce::NormalisableRange<float>;

// Built from the shared name table, so the LFO, tide, swirl and dice sync choices all store
// indices into the same list.
const juce::StringArray kSyncDivisions (kSyncDivisionNames.data(), kSyncDivisionCount);
// Echo and texture clock choices index this list. fx_dl_sync shifts it up by one, with Free in
// front.
const juce::StringArray kEchoDivisions{"1/2", "1/4", "1/4.", "1/4T", "1/8", "1/8.", "1/8T", "1/16"};
// Duck and wobble rates index this list, whose order differs from the echo list: index 2 is 1/4
// here but 1/4. in kEchoDivisions.
const juce::StringArray kPulseDivisions{"1/1", "1/2", "1/4", "1/8", "1/16", "1/4T", "1/8T", "1/16T"};

// Items follow kModelTable's order, so a stored mi_model index is a row of that table.
juce::StringArray modelNames()
{
    juce::StringArray names;
    for (const auto& model : kModelTable)
        names.add (model.name);
    return names;
}

// The same holds for the resonator body names in kResonatorModelNames.
juce::StringArray resonatorModelNames()
{
    juce::StringArray names;
    for (const char* name : kResonatorModelNames)
        names.add (name);
    return names;
}

// Puts one item at index 0 and moves each original item up by one. In mi_model_s1, for example, 0
// is All and model row k is k + 1.
juce::StringArray withFirst (const juce::String& first, const juce::StringArray& items)
{
    auto all = items;
    all.insert (0, first);
    return all;
}

// Values snap to step increments from start; a skew of 1 keeps the knob linear.
Range stepped (float start, float end, float step, float skew = 1.0f)
{
    return {start, end, step, skew};
}

// An interval of 0 means no snapping. The skew values used below are all under 1, which gives more
// of the knob's travel to the low end of the range.
Range continuous (float start, float end, float skew)
{
    return {start, end, 0.0f, skew};
}

// Adds in call order, which is the index order hosts and the CC map see.
class LayoutBuilder
{
public:
    // Every percent control runs from 0 to 100 in steps of 0.1 and shows through
    // TextRule::percent.
    void percent (const juce::String& id, const juce::String& name, float defaultValue)
    {
        real (id, name, stepped (0.0f, 100.0f, 0.1f), defaultValue, TextRule::percent);
    }

    void real (const juce::String& id, const juce::String& name, Range range, float defaultValue, TextRule rule)
    {
        layout.add (std::make_unique<FloatParameter> (id, name, range, defaultValue, rule));
    }

    // Toggles and integers use the JUCE types directly, so they keep JUCE's own text parsing
    // rather than the rules in ParameterKinds.
    void toggle (const juce::String& id, const juce::String& name, bool defaultValue)
    {
        layout.add (
            std::make_unique<juce::AudioParameterBool> (juce::ParameterID{id, kParameterVersion}, name, defaultValue));
    }

    void choice (const juce::String& id, const juce::String& name, const juce::StringArray& items, int defaultIndex)
    {
        layout.add (std::make_unique<ChoiceParameter> (id, name, items, defaultIndex));
    }

    void integer (const juce::String& id, const juce::String& name, int minimum, int maximum, int defaultValue)
    {
        layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID{id, kParameterVersion}, name, minimum,
                                                               maximum, defaultValue));
    }

    // createParameterLayout moves this out, so each builder is used once.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
};

void addTransport (LayoutBuilder& b)
{
    b.real ("bpm", "BPM", stepped (40.0f, 240.0f, 0.1f), 120.0f, TextRule::tempo);
    b.toggle ("play", "Play", false);
    b.toggle ("stop", "Stop", false);
    b.choice ("sync", "Sync", {"Int", "Clock", "Host"}, 0);
    // Clock offset is signed, ±50 in 0.1 steps, and defaults to no shift. clk_lead below only goes
    // forward, from 0 to 40 in whole steps.
    b.real ("clk_offset", "Clock Offset", stepped (-50.0f, 50.0f, 0.1f), 0.0f, TextRule::millisecondFine);
    b.real ("clk_lead", "Clock Start Lead", stepped (0.0f, 40.0f, 1.0f), 15.0f, TextRule::millisecond);
    b.toggle ("lefty", "Left-handed", false);
}

void addEngineAndModels (LayoutBuilder& b)
{
    const auto models = modelNames();
    // Default index 1 selects SUPER.
    b.choice ("engine", "Engine", {"FM", "SUPER"}, 1);
    b.choice ("mi_model", "Model", models, 0);
    // Adds mi_model_s1 to mi_model_s6, each with All in front of the global model list.
    for (int n = 1; n <= 6; ++n)
        b.choice ("mi_model_s" + juce::String (n), "String " + juce::String (n) + " Model", withFirst ("All", models),
                  0);
}

void addStringVoices (LayoutBuilder& b)
{
    // Six copies of the per-string voice controls, nine each. IDs take the suffix and names take
    // the prefix, so string 3 gets mi_harm_s3, named String 3 Harmonics.
    for (int n = 1; n <= 6; ++n)
    {
        const auto suffix = "_s" + juce::String (n);
        const auto prefix = "String " + juce::String (n) + " ";
        b.percent ("mi_harm" + suffix, prefix + "Harmonics", 50.0f);
        b.percent ("mi_timbre" + suffix, prefix + "Timbre", 50.0f);
        b.percent ("mi_morph" + suffix, prefix + "Morph", 50.0f);
        b.percent ("osc_a_level" + suffix, prefix + "Osc A Level", 100.0f);
        // Same ranges and defaults as the global Osc A envelope in addOscillators, so each string
        // starts where the global control starts.
        b.real ("osc_a_attack" + suffix, prefix + "Osc A Attack", continuous (0.5f, 5000.0f, 0.3f), 1.0f,
                TextRule::longTime);
        b.real ("osc_a_decay" + suffix, prefix + "Osc A Decay", continuous (5.0f, 8000.0f, 0.3f), 300.0f,
                TextRule::longTime);
        b.percent ("osc_a_sustain" + suffix, prefix + "Osc A Sustain", 100.0f);
        b.real ("osc_a_release" + suffix, prefix + "Osc A Release", continuous (5.0f, 10000.0f, 0.3f), 8000.0f,
                TextRule::longTime);
        b.real ("pan" + suffix, prefix + "Pan", stepped (-100.0f, 100.0f, 0.1f), 0.0f, TextRule::pan);
    }
}

void addOscillators (LayoutBuilder& b)
{
    // Global counterparts of the per-string controls, with plain IDs such as mi_harm.
    b.percent ("mi_harm", "Harmonics", 50.0f);
    b.percent ("mi_timbre", "Timbre", 50.0f);
    b.percent ("mi_morph", "Morph", 50.0f);
    b.percent ("drift", "Drift", 40.0f);
    b.percent ("osc_a_level", "Osc A Level", 100.0f);

    // One pass per oscillator, first a and then b, giving IDs like osc_b_release and names like
    // Osc B Release.
    for (const auto* osc : {"a", "b"})
    {
        const auto id = juce::String ("osc_") + osc + "_";
        const auto name = juce::String ("Osc ") + juce::String (osc).toUpperCase();
        b.real (id + "attack", name + " Attack", continuous (0.5f, 5000.0f, 0.3f), 1.0f, TextRule::longTime);
        b.real (id + "decay", name + " Decay", continuous (5.0f, 8000.0f, 0.3f), 300.0f, TextRule::longTime);
        b.percent (id + "sustain", name + " Sustain", 100.0f);
        b.real (id + "release", name + " Release", continuous (5.0f, 10000.0f, 0.3f), 8000.0f, TextRule::longTime);
    }

    b.choice ("osc_b_wave", "Osc B Wave", {"Saw", "Square", "Triangle", "Sine", "Pulse", "Noise"}, 0);
    // Default index 2 is 0, meaning no octave shift.
    b.choice ("osc_b_oct", "Osc B Octave", {"-2", "-1", "0", "+1", "+2"}, 2);
    b.real ("osc_b_semi", "Osc B Semi", stepped (-12.0f, 12.0f, 1.0f), 0.0f, TextRule::signedSemitone);
    b.real ("osc_b_fine", "Osc B Fine", stepped (-50.0f, 50.0f, 0.1f), 0.0f, TextRule::cent);
    b.percent ("osc_b_level", "Osc B Level", 0.0f);
    // Width stops at 5 and 95 instead of 0 and 100.
    b.real ("osc_b_pw", "Osc B Width", stepped (5.0f, 95.0f, 0.1f), 50.0f, TextRule::percent);
}

void addResonator (LayoutBuilder& b)
{
    b.toggle ("reso_on", "String On", false);
    b.choice ("reso_model", "String Body", resonatorModelNames(), 0);
    b.percent ("st_strike", "String Strike", 0.0f);
    b.percent ("st_body", "String Body Amount", 0.0f);
    b.percent ("st_fm", "String FM", 0.0f);
    b.percent ("st_chew", "String Chew", 0.0f);
}

void addFilter (LayoutBuilder& b)
{
    // Shown as Drive while the ID is grit; the ID is the key in saved state and host automation.
    b.percent ("grit", "Drive", 20.0f);
    b.choice ("filter_type", "Filter", {"Ladder 24", "Ladder 12", "Clean", "OTA 24"}, 0);
    // High pass is a 0 to 100 control shown through its own highPass rule instead of the percent
    // rule.
    b.real ("hpf", "High Pass", stepped (0.0f, 100.0f, 0.1f), 0.0f, TextRule::highPass);
    b.percent ("key_track", "Key Track", 30.0f);
    b.percent ("env_vel", "Env Velocity", 50.0f);
    b.real ("f_attack", "Filter Attack", continuous (0.5f, 2000.0f, 0.35f), 4.0f, TextRule::envelopeTime);
    b.real ("f_decay", "Filter Decay", continuous (5.0f, 4000.0f, 0.35f), 300.0f, TextRule::envelopeTime);
    b.percent ("f_sustain", "Filter Sustain", 30.0f);
    b.real ("f_release", "Filter Release", continuous (5.0f, 6000.0f, 0.35f), 400.0f, TextRule::envelopeTime);
    b.percent ("curve", "Env Curve", 50.0f);
    b.percent ("dark", "Dark", 0.0f);
    b.percent ("spread", "Spread", 0.0f);
    b.choice ("attack_shape", "Attack Shape", {"Linear", "Fast"}, 0);
    b.percent ("sat", "Sat", 15.0f);
    b.percent ("glue", "Glue", 30.0f);
}

void addSixOpFm (LayoutBuilder& b)
{
    // dx_patch counts from 0 and dx_algo from 1. Both hold plain integer values, so the dx_algo
    // default of 5 is algorithm 5 out of 1 to 32.
    b.integer ("dx_patch", "DX Patch", 0, 31, 0);
    b.integer ("dx_algo", "DX Algorithm", 1, 32, 5);
    b.integer ("dx_fb", "DX Feedback", 0, 7, 5);
    for (int n = 1; n <= 6; ++n)
        b.integer ("dx_op" + juce::String (n), "OP" + juce::String (n) + " Level", 0, 99, n % 2 == 1 ? 92 : 68);
    b.real ("dx_bright", "DX Bright", stepped (-100.0f, 100.0f, 1.0f), 0.0f, TextRule::percent);
    // LFO depth reaches 200, twice its default of 100, and shows through the percent rule.
    b.real ("dx_lfo_depth", "DX LFO Depth", stepped (0.0f, 200.0f, 1.0f), 100.0f, TextRule::percent);
    b.toggle ("dx_mk1", "DX Mk I", false);
    // Env scale runs from 0.25 to 4 with a default of 1. A skew of 0.5 places that default at
    // about 0.45 of the knob's travel, against 0.2 on a linear range.
    b.real ("dx_env_scale", "DX Env Scale", continuous (0.25f, 4.0f, 0.5f), 1.0f, TextRule::ratio);
}

void addModulators (LayoutBuilder& b)
{
    // Two LFOs, lfo1_ and lfo2_, each with rate, shape and sync. The rate defaults to 1 for LFO 1
    // and 0.25 for LFO 2.
    for (int n = 1; n <= 2; ++n)
    {
        const auto id = "lfo" + juce::String (n) + "_";
        const auto name = "LFO " + juce::String (n);
        b.real (id + "rate", name + " Rate", continuous (0.05f, 20.0f, 0.4f), n == 1 ? 1.0f : 0.25f, TextRule::rate);
        b.choice (id + "shape", name + " Shape", {"Sine", "Tri", "Saw", "Square", "S&H"}, 0);
        b.choice (id + "sync", name + " Sync", kSyncDivisions, 0);
    }

    // Two attack-decay envelopes. Env 2 defaults much slower, at 200 and 1200, against 10 and 400
    // for the first.
    b.real ("menv_a", "Mod Env Attack", continuous (0.5f, 2000.0f, 0.35f), 10.0f, TextRule::envelopeTime);
    b.real ("menv_d", "Mod Env Decay", continuous (5.0f, 4000.0f, 0.35f), 400.0f, TextRule::envelopeTime);
    b.real ("menv2_a", "Env 2 Attack", continuous (0.5f, 2000.0f, 0.35f), 200.0f, TextRule::envelopeTime);
    b.real ("menv2_d", "Env 2 Decay", continuous (5.0f, 4000.0f, 0.35f), 1200.0f, TextRule::envelopeTime);
    b.real ("pitch", "Pitch", stepped (-100.0f, 100.0f, 0.1f), 0.0f, TextRule::cent);
    // Transpose moves in whole semitones, while Pitch moves in 0.1 steps over ±100 with the cent
    // rule.
    b.real ("transpose", "Transpose", stepped (-12.0f, 12.0f, 1.0f), 0.0f, TextRule::signedSemitone);

    // Tide shares the LFO rate range and the sync list.
    b.real ("tide_rate", "Tide Rate", continuous (0.05f, 20.0f, 0.4f), 0.5f, TextRule::rate);
    b.choice ("tide_sync", "Tide Sync", kSyncDivisions, 0);
    b.percent ("tide_shape", "Tide Shape", 50.0f);
    b.percent ("tide_slope", "Tide Slope", 50.0f);
    b.percent ("tide_smooth", "Tide Smooth", 50.0f);
}

void addAmplifier (LayoutBuilder& b)
{
    // Global pan; the per-string pans are the pan_s1 to pan_s6 IDs from addStringVoices.
    b.real ("pan", "Pan", stepped (-100.0f, 100.0f, 0.1f), 0.0f, TextRule::pan);
    b.real ("cutoff", "Cutoff", continuous (80.0f, 16000.0f, 0.3f), 1800.0f, TextRule::cutoff);
    b.percent ("res", "Res", 25.0f);
    b.percent ("env_amt", "Env Amt", 45.0f);
    b.real ("attack", "Attack", continuous (0.5f, 2000.0f, 0.35f), 8.0f, TextRule::envelopeTime);
    b.real ("decay", "Decay", continuous (5.0f, 4000.0f, 0.35f), 400.0f, TextRule::envelopeTime);
    b.percent ("sustain", "Sustain", 55.0f);
    b.real ("release", "Release", continuous (5.0f, 6000.0f, 0.35f), 700.0f, TextRule::envelopeTime);
    b.percent ("width", "Width", 70.0f);
    // Level and master are decibel ranges that top out at +6, and master reaches lower, to -40.
    b.real ("level", "Level", stepped (-30.0f, 6.0f, 0.1f), 0.0f, TextRule::decibel);
    b.real ("master", "Master", stepped (-40.0f, 6.0f, 0.1f), 0.0f, TextRule::decibel);
    b.percent ("chop", "Chop", 100.0f);

    // Five macros, macro1 to macro5, all centred at 50.
    for (int n = 1; n <= 5; ++n)
        b.percent ("macro" + juce::String (n), "Macro " + juce::String (n), 50.0f);
    // Swing is signed and moves in whole steps, separate from scr_swing in addRoll, which moves in
    // 0.1 steps.
    b.real ("swing", "Swing", stepped (-100.0f, 100.0f, 1.0f), 0.0f, TextRule::swing);
}

// Effect controls are not grouped by effect: voicing, sync, mode and some depth controls sit after
// later effects. Because call order is index order, placing a new control beside its effect would
// shift the index of every later parameter.
void addEffects (LayoutBuilder& b)
{
    b.toggle ("fx_ch_on", "Swirl On", false);
    b.percent ("fx_ch_depth", "Swirl", 50.0f);
    b.percent ("fx_ch_mix", "Swirl Mix", 50.0f);
    b.toggle ("fx_en_on", "Ensemble On", false);
    b.real ("fx_en_rate", "Ensemble Rate", continuous (0.05f, 5.0f, 0.4f), 0.4f, TextRule::rate);
    b.percent ("fx_en_depth", "Ensemble Depth", 50.0f);
    b.percent ("fx_en_mix", "Ensemble Mix", 50.0f);
    b.toggle ("fx_dl_on", "Delay On", false);
    // Echo time spans 0.01 to 2 in 0.0001 steps, with a default of 0.375.
    b.real ("fx_dl_time", "Echo Time", stepped (0.01f, 2.0f, 0.0001f, 0.35f), 0.375f, TextRule::echoTime);
    b.choice ("fx_dl_sync", "Echo Sync", withFirst ("Free", kEchoDivisions), 0);
    // Repeats go past 100, up to 110.
    b.real ("fx_dl_fb", "Echo Repeats", stepped (0.0f, 110.0f, 0.1f), 35.0f, TextRule::percent);
    b.percent ("fx_dl_width", "Echo Width", 100.0f);
    b.percent ("fx_dl_mix", "Delay Mix", 30.0f);
    b.toggle ("fx_rv_on", "Space On", false);
    b.percent ("fx_rv_decay", "Space Decay", 50.0f);
    b.percent ("fx_rv_tone", "Space Tone", 50.0f);
    b.percent ("fx_rv_mix", "Space Mix", 30.0f);
    b.percent ("fx_rv_smear", "Space Smear", 35.0f);
    b.percent ("fx_rv_size", "Space Size", 50.0f);
    b.choice ("fx_sw_voicing", "Swirl Voicing", {"Phaser", "Flanger"}, 0);
    b.toggle ("fx_mo_on", "Mouth On", false);
    b.choice ("fx_mo_mode", "Mouth Mode", {"Vowel", "Filter"}, 0);
    b.percent ("fx_mo_vowel", "Mouth Vowel", 50.0f);
    b.percent ("fx_mo_open", "Mouth Open", 50.0f);
    b.percent ("fx_mo_breath", "Mouth Breath", 0.0f);
    b.percent ("fx_mo_talk", "Mouth Talk", 0.0f);
    b.percent ("fx_mo_mix", "Mouth Mix", 100.0f);
    b.toggle ("fx_du_on", "Duck On", false);
    b.choice ("fx_du_follow", "Duck Follow", {"Beat", "Hits"}, 0);
    // Default index 2 of the pulse list is 1/4.
    b.choice ("fx_du_div", "Duck Rate", kPulseDivisions, 2);
    b.choice ("fx_ph_sync", "Swirl Sync", kSyncDivisions, 0);
    b.real ("fx_ph_rate", "Swirl Rate", stepped (0.02f, 10.0f, 0.001f, 0.35f), 0.3f, TextRule::rate);
    b.percent ("fx_ph_depth", "Swirl Sweep", 0.0f);
    b.percent ("fx_ph_fb", "Swirl Color", 45.0f);
    b.toggle ("fx_wb_on", "Wobble On", false);
    // Default index 3 is 1/8.
    b.choice ("fx_wb_div", "Wobble Rate", kPulseDivisions, 3);
    b.percent ("fx_wb_depth", "Wobble Depth", 50.0f);
    b.percent ("fx_wb_res", "Wobble Res", 30.0f);
    b.real ("fx_wb_shape", "Wobble Shape", stepped (0.0f, 100.0f, 0.1f), 0.0f, TextRule::wobbleShape);
    b.percent ("fx_wb_mix", "Wobble Mix", 100.0f);
    b.choice ("fx_rv_mode", "Space Engine", {"Wither", "Flower"}, 0);
    b.percent ("fx_dl_wow", "Echo Tape", 0.0f);
    b.percent ("fx_pu_depth", "Duck Depth", 50.0f);
    b.real ("fx_pu_release", "Duck Release", stepped (20.0f, 1000.0f, 1.0f, 0.5f), 150.0f, TextRule::millisecond);
    b.percent ("fx_pu_curve", "Duck Curve", 50.0f);
    // The only toggle in this layout that defaults to on.
    b.toggle ("out_on", "Output On", true);
    b.real ("out_low", "Output Low", stepped (-12.0f, 12.0f, 0.1f), 0.0f, TextRule::signedDecibel);
    b.real ("out_high", "Output High", stepped (-12.0f, 12.0f, 0.1f), 0.0f, TextRule::signedDecibel);
    // Ceiling stays at or below 0, with a default of -0.3.
    b.real ("out_ceiling", "Output Ceiling", stepped (-12.0f, 0.0f, 0.1f), -0.3f, TextRule::signedDecibel);
    b.toggle ("fx_cr_on", "Dirt On", false);
    b.percent ("fx_cr_crush", "Dirt Crush", 0.0f);
    b.percent ("fx_cr_tape", "Dirt Tape", 0.0f);
    b.percent ("fx_cr_drive", "Dirt Drive", 0.0f);
    b.percent ("fx_cr_mix", "Dirt Mix", 100.0f);
}

void addNoiseAndSub (LayoutBuilder& b)
{
    // Default index 1 is Pink.
    b.choice ("noise_type", "Noise Colour", {"White", "Pink", "Brown", "Blue", "Violet", "Crackle"}, 1);
    b.percent ("noise_level", "Noise Level", 0.0f);
    b.real ("noise_tone", "Noise Tone", continuous (40.0f, 18000.0f, 0.25f), 6000.0f, TextRule::toneFrequency);
    b.percent ("noise_focus", "Noise Focus", 0.0f);
    // Decay defaults to its maximum of 5000 and shows through the decayHold rule.
    b.real ("noise_decay", "Noise Decay", continuous (5.0f, 5000.0f, 0.3f), 5000.0f, TextRule::decayHold);
    b.toggle ("noise_on", "Noise On", false);
    b.toggle ("sub_on", "Sub On", false);
    b.choice ("sub_wave", "Sub Wave", {"Sine", "Tri", "Square"}, 0);
    b.percent ("sub_level", "Sub Level", 50.0f);
    // Sub pitch defaults to -12 and moves in 0.01 steps over ±24.
    b.real ("sub_pitch", "Sub Pitch", stepped (-24.0f, 24.0f, 0.01f), -12.0f, TextRule::semitoneFine);
    b.percent ("sub_drive", "Sub Drive", 0.0f);
    // Default index 0 is 1.
    b.choice ("sub_strings", "Sub Strings", {"1", "2", "3", "4", "5", "6"}, 0);
}

void addMidiOutput (LayoutBuilder& b)
{
    // The eight MIDI output parameters; in other editions, none of them exists.
    b.choice ("midi_mode", "MIDI Channels", {"One channel", "Per string", "MPE"}, 0);
    b.choice ("host_mode", "Instruments Inside", {"One", "One per string"}, 0);
    b.integer ("midi_channel", "MIDI Channel", 1, 16, 1);
    b.integer ("midi_octave", "MIDI Octave", -3, 3, 0);
    b.real ("midi_vel_curve", "MIDI Velocity Curve", stepped (-100.0f, 100.0f, 0.1f), 0.0f, TextRule::percent);
    b.choice ("midi_ring", "MIDI Ring", {"Ring", "1/16", "1/8", "1/4", "1/2", "1 bar"}, 0);
    b.integer ("midi_bend_range", "MIDI Bend Range", 1, 96, 48);
    b.real ("midi_life", "MIDI Life", stepped (0.0f, 200.0f, 0.1f), 100.0f, TextRule::percent);
}

void addRoll (LayoutBuilder& b)
{
    b.toggle ("scr_on", "Scruggs On", false);
    // Default index 1 is 1/16.
    b.choice ("scr_rate", "Scruggs Rate", {"1/8", "1/16", "1/8T", "1/16T"}, 1);
    b.percent ("scr_accent", "Scruggs Accent", 50.0f);
    // Human spans 0 to 30 in 0.1 steps, defaults to 4, and shows through the fine millisecond
    // rule.
    b.real ("scr_human", "Scruggs Human", stepped (0.0f, 30.0f, 0.1f), 4.0f, TextRule::millisecondFine);
    b.real ("scr_swing", "Scruggs Swing", stepped (-100.0f, 100.0f, 0.1f), 0.0f, TextRule::percent);
}

void addTextureAndDice (LayoutBuilder& b)
{
    b.percent ("fx_rv_tune", "Space Tune", 70.0f);
    b.real ("fx_wp_tune", "String Pitch", stepped (-24.0f, 24.0f, 0.01f), 0.0f, TextRule::semitone);
    b.toggle ("fx_tx_on", "Grains On", false);
    b.choice ("fx_tx_mode", "Grains Memory", {"Clean", "Vintage", "Tape", "Cassette"}, 0);

    // One row per grains control; the rows differ only in ID, name, top of range and default.
    struct Control
    {
        const char* id;
        const char* name;
        float upperBound;
        float defaultValue;
    };
    // Grains Mix stops at 60 with a default of 25, while every other row runs to 100.
    static constexpr Control textureControls[]{
        {"fx_tx_pos", "Grains Time", 100.0f, 50.0f},        {"fx_tx_size", "Grains Size", 100.0f, 50.0f},
        {"fx_tx_density", "Grains Density", 100.0f, 75.0f}, {"fx_tx_texture", "Grains Shape", 100.0f, 50.0f},
        {"fx_tx_spread", "Grains Chance", 100.0f, 50.0f},   {"fx_tx_mix", "Grains Mix", 60.0f, 25.0f},
    };
    // Each row becomes a percent-rule float from 0 to its upperBound in 0.1 steps, added in table
    // order.
    for (const auto& control : textureControls)
        b.real (control.id, control.name, stepped (0.0f, control.upperBound, 0.1f), control.defaultValue,
                TextRule::percent);

    b.real ("fx_tx_pitch", "Grains Pitch", stepped (-24.0f, 24.0f, 0.01f), 0.0f, TextRule::semitone);
    b.toggle ("fx_tx_freeze", "Grains Freeze", false);
    b.choice ("fx_tx_seed", "Texture Seed", {"Free", "Hits", "Clock"}, 0);
    // Default index 4 of kEchoDivisions is 1/8.
    b.choice ("fx_tx_div", "Texture Clock", kEchoDivisions, 4);
    b.real ("fx_sh_amt", "Dirt Shift", stepped (-100.0f, 100.0f, 0.1f), 0.0f, TextRule::percent);
    // Dice sync defaults to index 3 of the shared sync list.
    b.choice ("dice_sync", "Dice Sync", kSyncDivisions, 3);
    b.real ("dice_rate", "Dice Rate", continuous (0.05f, 20.0f, 0.4f), 1.0f, TextRule::rate);
    b.percent ("dice_spread", "Dice Spread", 50.0f);
    b.real ("dice_bias", "Dice Bias", stepped (-100.0f, 100.0f, 0.1f), 0.0f, TextRule::percent);
    b.percent ("dice_smooth", "Dice Smooth", 30.0f);
}
} // namespace

// Uses the edition only to decide whether the MIDI group goes in.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (Edition edition)
{
    LayoutBuilder b;
    addTransport (b);
    addEngineAndModels (b);
    addStringVoices (b);
    addOscillators (b);
    addResonator (b);
    addFilter (b);
    addSixOpFm (b);
    addModulators (b);
    addAmplifier (b);
    addEffects (b);
    addNoiseAndSub (b);
    // Without the MIDI group, the roll, texture and dice parameters sit eight indices lower than
    // in the MIDI edition, though their IDs stay the same.
    if (edition == Edition::midi)
        addMidiOutput (b);
    addRoll (b);
    addTextureAndDice (b);
    // Moves the builder's layout into the return value.
    return std::move (b.layout);
}
} // namespace velmora
