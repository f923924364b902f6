// The sound, effects, noise, sub, roll, MIDI OUT and hosted-instrument controls, built from
// tables in the order they appear on screen.
#include "gui/editor/VelmoraEditor.h"

#include "engine/models/ModelInfo.h"
#include "gui/look/DxView.h"
#include "gui/look/EngineLcd.h"
#include "gui/look/EnvGraph.h"
#include "gui/look/EnvLcd.h"
#include "gui/look/FilterLcd.h"
#include "gui/look/Fonts.h"
#include "gui/look/MidiMonitor.h"
#include "gui/look/MotionLcd.h"
#include "gui/look/NoiseLcd.h"
#include "gui/look/OscEnvLcd.h"
#include "gui/look/RoutesView.h"
#include "gui/look/SourceTiles.h"
#include "gui/look/XyPad.h"
#include "parameters/SyncDivisions.h"
#include "processor/VelmoraProcessor.h"

#include <span>

using velmora::scheme::Palette;
using namespace velmora::editor;

namespace velmora::editor
{
// Chooses, inside buildRows, which factory builds a row's control and whether it is flagged as a
// fader. The fader, choiceSlider and pitch kinds all end up with the flag set; rotary ends up with
// it cleared.
enum class Kind
{
    fader,        // a parameter knob restyled as a fader
    rotary,       // a parameter knob that stays a knob
    toggle,       // an "On"-style toggle; the caption column is its text
    choiceBox,    // a box over a value list
    choiceSlider, // a stepped slider over a value list
    pitch,        // a pitch knob with its mode label
    combo,        // a parameter combo box with a caption
};

// One control: its kind, parameter, caption (or button text), tooltip, and for the list kinds
// the item texts and their parameter values (";" between, empty values = 0..n-1).
struct ControlRow
{
    Kind kind;
    // Passed to every factory, and used again after building by the findCaption and findKnob
    // lookups in buildSoundPanel, buildMidiOut and restyleFaders.
    const char* id;
    const char* caption = "";
    const char* tooltip = "";
    // Split on ";" by tableTokens. A value list keeps the written order, so the first token is the
    // first entry shown.
    const char* items = "";
    // Parsed token by token by tableValues, giving the value for the item at the same position.
    // Example: "0;2" beside "Clean;Tape" puts Tape at value 2.
    const char* values = "";
    // Only the fader, rotary and toggle cases in buildRows pass this on. The other kinds ignore
    // it. It lets the NERD "level" fader, named "nerd.level", stand apart from the sound panel's
    // "level" knob.
    const char* name = ""; // component id when not the parameter id
};
} // namespace velmora::editor

namespace
{

// Splits at each ";" with no quote characters, so tokens such as "1/4." or "+1" pass through as
// they are written.
juce::StringArray tableTokens (const char* list)
{
    return juce::StringArray::fromTokens (list, ";", "");
}

// Each token goes through getIntValue, so "0;10;9" becomes {0, 10, 9}. An empty list gives an
// empty vector, which is handed to the choice factories as it is.
std::vector<int> tableValues (const char* list)
{
    std::vector<int> values;
    for (const auto& token : tableTokens (list))
        values.push_back (token.getIntValue());
    return values;
}

// With withAll, "All" takes index 0 and model i moves to index i + 1. This is the layout the
// per-string model combos use. The global Model combo passes false, so model i stays at index i.
juce::StringArray tableModelNames (bool withAll)
{
    juce::StringArray names;
    if (withAll)
        names.add ("All");
    for (const auto& model : velmora::kModelTable)
        names.add (model.name);
    return names;
}

// Builds the texts "1" to count. With twoDigits they are zero-padded, so 1 reads "01" and 32 stays
// "32". The patch combo uses the padded form and the algorithm combo the plain one.
juce::StringArray tableNumberedItems (int count, bool twoDigits)
{
    juce::StringArray items;
    for (int i = 1; i <= count; ++i)
        items.add (twoDigits ? juce::String (i).paddedLeft ('0', 2) : juce::String (i));
    return items;
}

// The eight divisions in screen order, shared by the duck and sweep rate sliders through
// kDivisionRateValues below.
constexpr const char* kDivisionRate = "1/1;1/2;1/4;1/4T;1/8;1/8T;1/16;1/16T";
// Maps screen position to parameter value. The order differs from the item order: "1/4T", the
// fourth item, sends 5, and "1/8", the fifth item, sends 3.
constexpr const char* kDivisionRateValues = "0;1;2;5;3;6;4;7";

// NERD panel, engines, strings and operators (first part).
constexpr ControlRow kFmKnobs[] = {
    {Kind::fader, "dx_fb", "Feedback"},
    {Kind::fader, "dx_lfo_depth", "LFO Depth"},
    {Kind::fader, "dx_env_scale", "Env Scale"},
    {Kind::fader, "dx_bright", "Bright"},
};

// Osc B's pitch, level and width, with the drift and osc A's level. buildNerdPanel builds them
// right after the Osc B wave and octave combos, all as faders.
constexpr ControlRow kOscKnobs[] = {
    {Kind::fader, "osc_b_semi", "Semi"}, {Kind::fader, "osc_b_fine", "Fine"},   {Kind::fader, "osc_b_level", "B Level"},
    {Kind::fader, "osc_b_pw", "B Width"}, {Kind::fader, "drift", "Drift"},      {Kind::fader, "osc_a_level", "A Level"},
};

// NERD panel, shaping.
constexpr ControlRow kShapingKnobs[] = {
    {Kind::fader, "grit", "Drive"},
    {Kind::fader, "key_track", "Key Track"},
    {Kind::fader, "env_amt", "F Env"},
    {Kind::fader, "env_vel", "F Vel"},
    {Kind::fader, "sat", "Sat"},
    {Kind::fader, "curve", "Curve"},
    {Kind::fader, "glue", "Glue"},
    {Kind::fader, "width", "Width"},
    {Kind::fader, "chop", "Chop"},
    {Kind::fader, "level", "Level", "", "", "", "nerd.level"},
    {Kind::fader, "hpf", "High Pass"},
    {Kind::fader, "spread", "Spread",
     "Spread: the string's second oscillator copy, a few cents apart - 0 = one oscillator, low = a thick unison in the "
     "centre, high = wide (SUPER)"},
};

// Sound panel (main window).
constexpr ControlRow kSoundKnobs[] = {
    {Kind::rotary, "macro1", "MACRO"},
    {Kind::rotary, "macro2", "MACRO"},
    {Kind::rotary, "macro3", "MACRO"},
    {Kind::rotary, "macro4", "MACRO"},
    {Kind::rotary, "macro5", "MACRO"},
    {Kind::rotary, "level", "LEVEL"},
    {Kind::rotary, "dark", "DARK", "Dark: the highs ease down, a high-cut closes with it, even harmonics come in - tape, not fizz"},
    {Kind::rotary, "transpose", "PITCH", "Transposes the whole sound in semitones, to tune to other instruments"},
};

// Effects, first half.
constexpr ControlRow kEffectsFirst[] = {
    {Kind::toggle, "fx_ch_on", "On"},
    {Kind::toggle, "fx_en_on", "On"},
    {Kind::toggle, "fx_dl_on", "On"},
    {Kind::toggle, "fx_rv_on", "On"},
    {Kind::fader, "fx_ch_depth", "Swirl"},
    {Kind::fader, "fx_ch_mix", "Mix"},
    {Kind::fader, "fx_en_rate", "Rate", "Rate: how fast the ensemble's voices sweep"},
    {Kind::fader, "fx_en_depth", "Depth", "Depth: how far the voices sweep - the stereo spread rides it"},
    {Kind::fader, "fx_en_mix", "Mix"},
    {Kind::fader, "fx_dl_time", "Time", "Time: 10 ms to 2 s. Free, it bends when it moves; synced, the menu's division rules"},
    {Kind::fader, "fx_dl_fb", "Repeats", "Repeats: the feedback - past 100 % the loop self-oscillates, soft-limited"},
    {Kind::fader, "fx_dl_wow", "Tape",
     "Tape: wow, darkening and saturation together - 0 a clean digital line, 1 a worn cassette echo"},
    {Kind::fader, "fx_dl_width", "Width", "Width: 0 the repeats sit where the chord sits, 1 they ping-pong"},
    {Kind::fader, "fx_dl_mix", "Mix"},
    {Kind::fader, "fx_rv_size", "Size"},
    {Kind::fader, "fx_rv_decay", "Decay"},
    {Kind::fader, "fx_rv_tone", "Tone"},
    {Kind::fader, "fx_rv_smear", "Smear", "Smear: the tank's modulation and its lid - 0 a clean hall, 1 a misty wash"},
    {Kind::fader, "fx_rv_tune", "Tune"},
    {Kind::fader, "fx_rv_mix", "Mix"},
    {Kind::choiceBox, "fx_dl_sync", "",
     "Free: the Time slider sets the echo, and moving it (or modulating it) bends the repeats like tape. A division locks "
     "the time to the tempo",
     "Free;1/2;1/4;1/4.;1/4T;1/8;1/8.;1/8T;1/16"},
    {Kind::toggle, "fx_tx_on", "On"},
    {Kind::toggle, "fx_tx_freeze", "Freeze"},
    {Kind::fader, "fx_tx_pos", "Time"},
    {Kind::fader, "fx_tx_size", "Size"},
    {Kind::fader, "fx_tx_density", "Density"},
    {Kind::fader, "fx_tx_texture", "Shape"},
    {Kind::fader, "fx_tx_spread", "Chance"},
    {Kind::fader, "fx_tx_mix", "Mix"},
    {Kind::pitch, "fx_wp_tune", "Pitch",
     "Pitch: the FM carrier's interval against the string. Click the label: OCT snaps to octaves, 5TH to fourths and "
     "fifths (an FM ratio), FINE moves by cents"},
    {Kind::choiceBox, "fx_tx_seed", "",
     "Seed: Free = the Density clock runs the grains. Hits = every strum and roll step seeds them (one grain with Burst "
     "centred, a burst off-centre). Clock = a tempo division seeds them, every tick.",
     "Free;Hits;Clock"},
    {Kind::choiceBox, "fx_tx_mode", "", "Memory: Clean (48 k, 16-bit, 4 s), Tape (24 k, 12-bit, 8 s, wow and flutter)",
     "Clean;Tape", "0;2"},
    {Kind::choiceSlider, "fx_tx_div", "Rate", "The Clock seed's division", "1/2;1/4;1/4.;1/4T;1/8;1/8.;1/8T;1/16"},
    {Kind::pitch, "fx_tx_pitch", "Pitch"},
    {Kind::fader, "fx_sh_amt", "Shift",
     "Shift: a frequency shift down or up (0 = none) with a touch of regeneration - a shimmer to a barber-pole (on the "
     "mix)"},
    {Kind::fader, "st_strike", "Strike",
     "Strike: a pick-like burst at every note-on, crossfaded with the oscillator - 0 the oscillator alone, 1 the struck "
     "body only (with Body up)"},
    {Kind::fader, "st_body", "Body",
     "Body: the string's resonator - 0 off, low a wooden box, high long bright strings; the header picks the family"},
    {Kind::fader, "st_fm", "FM", "FM: ring modulation against a carrier at the string's own pitch + Pitch - sidebands grow with it"},
    {Kind::fader, "st_chew", "Chew",
     "Chew: a fold, then an XOR, then bits, stacking as it rises - clean to four-bit grit, per string"},
};

// Effects, second half.
constexpr ControlRow kEffectsSecond[] = {
    {Kind::toggle, "fx_wb_on", "On"},
    {Kind::toggle, "out_on", "On"},
    {Kind::choiceBox, "fx_sw_voicing", "",
     "The sweep's engine: a phaser (six notches) or a flanger (one comb). The ensemble runs with either", "Phaser;Flanger"},
    {Kind::toggle, "fx_du_on", "On"},
    {Kind::choiceBox, "fx_du_follow", "",
     "Beat: the level drops on every division while playing and recovers. Hits: it ducks on every strum or pick - the "
     "pick passes, the body ducks and recovers",
     "Beat;Hits"},
    {Kind::choiceSlider, "fx_du_div", "Rate", "", kDivisionRate, kDivisionRateValues},
    {Kind::choiceSlider, "fx_wb_div", "Rate", "Rate: the sweep's division of the beat", kDivisionRate, kDivisionRateValues},
    {Kind::fader, "fx_ph_rate", "Rate"},
    {Kind::fader, "fx_ph_depth", "Sweep"},
    {Kind::fader, "fx_ph_fb", "Color"},
    {Kind::fader, "fx_wb_depth", "Depth", "Depth: how far the filter sweeps above its floor - five octaves at the top"},
    {Kind::fader, "fx_wb_res", "Res", "Res: the filter's resonance, from a gentle tilt to a singing peak"},
    {Kind::fader, "fx_wb_shape", "Shape", "Shape: the sweep from a sine to a square"},
    {Kind::fader, "fx_wb_mix", "Mix"},
    {Kind::choiceBox, "fx_rv_mode", "",
     "Flower: the bloom as it was - lid open, and Smear is its octave-up shimmer. Wither: the tank - Smear is its motion "
     "and its closing lid",
     "Flower;Wither", "1;0"},
    {Kind::fader, "fx_pu_depth", "Depth"},
    {Kind::fader, "fx_pu_release", "Release"},
    {Kind::fader, "fx_pu_curve", "Curve"},
    {Kind::fader, "out_low", "Low"},
    {Kind::fader, "out_high", "High"},
    {Kind::fader, "out_ceiling", "Ceiling"},
    {Kind::choiceBox, "fx_ph_sync", "", "Free: the ensemble and the sweep run at Rate; a division locks the sweep to the tempo",
     "Free;8/1;4/1;2/1;1/1;1/2;1/4;1/8;1/16;1/4T;1/8T", "0;10;9;8;1;2;3;4;5;6;7"},
    {Kind::toggle, "fx_cr_on", "On"},
    {Kind::fader, "fx_cr_crush", "Crush",
     "Crush: the sample rate held down and the word cut, on one path - 0 clean, 1 three bits at 2 kHz"},
    {Kind::fader, "fx_cr_tape", "Tape", "Tape: a mu-law cassette - codec, a wobbling transport and hiss together (on the mix)"},
    {Kind::fader, "fx_cr_drive", "Drive", "Drive: a soft saturator under a fixed lid"},
    {Kind::fader, "fx_cr_mix", "Mix"},
    {Kind::toggle, "fx_mo_on", "On"},
    {Kind::choiceBox, "fx_mo_mode", "",
     "Vowel: three formants morphing A - E - I - O - U under the Vowel slider. Filter: one low-pass, the Vowel slider its "
     "cutoff (20 Hz to 18 kHz)",
     "Vowel;Filter"},
    {Kind::fader, "fx_mo_vowel", "Vowel",
     "Vowel: the mouth from A through E, I, O to U (Filter mode: the cutoff, low to high). Route an LFO or an envelope "
     "here for talking chords"},
    {Kind::fader, "fx_mo_open", "Open", "Open: closed and dull to open and singing - the resonance, with a touch of drive into it"},
    {Kind::fader, "fx_mo_breath", "Breath",
     "Breath: noise riding the chord's own envelope, through the same mouth - a whisper on top"},
    {Kind::fader, "fx_mo_talk", "Talk", "Talk: the mouth follows the chord's envelope - the auto-wah gesture without a route"},
    {Kind::fader, "fx_mo_mix", "Mix"},
};

// Noise, sub and roll.
constexpr ControlRow kNoiseSubRoll[] = {
    {Kind::combo, "noise_type", "Colour",
     "The colour of the noise every string carries (its level, band and decay are the screen's two nodes)",
     "White;Pink;Brown;Blue;Violet;Crackle"},
    {Kind::toggle, "sub_on", "On"},
    {Kind::choiceBox, "sub_wave", "", "", "Sine;Tri;Square"},
    {Kind::fader, "sub_level", "Level"},
    {Kind::fader, "sub_drive", "Drive", "Drive: the sub into a soft clip, for harmonics"},
    {Kind::choiceSlider, "sub_strings", "Strings",
     "Strings: how many of the lowest strings carry the sub, counted from the low E - 1 is the E, 2 is E and A, 3 adds "
     "the D, 6 is every string. A string the chord mutes has no sub",
     "1;2;3;4;5;6"},
    {Kind::pitch, "sub_pitch", "Pitch",
     "The sub's pitch against the string. Click the label to change the feel: OCT snaps to octaves, 5TH to fourths and "
     "fifths, FINE moves by cents."},
    {Kind::toggle, "noise_on", "On", "NOISE on or off. Off is silent and keeps every setting"},
};

// restyleFaders walks this table again and restyles only its rotary rows. A row whose kind changes
// here drops out of that restyle.
constexpr ControlRow kRollControls[] = {
    {Kind::toggle, "scr_on", "On"},
    {Kind::combo, "scr_rate", "Rate", "", "1/8;1/16;1/8T;1/16T"},
    {Kind::rotary, "scr_accent", "Accent"},
    {Kind::rotary, "scr_human", "Human"},
    {Kind::rotary, "scr_swing", "Swing"},
};

// Built as faders. Afterwards buildMidiOut looks up each row's caption by its id to enlarge the
// font.
constexpr ControlRow kMidiOutKnobs[] = {
    {Kind::fader, "midi_octave", "Octave"},  {Kind::fader, "midi_vel_curve", "Velocity"},
    {Kind::fader, "midi_ring", "Ring"},      {Kind::fader, "midi_bend_range", "Bend"},
    {Kind::fader, "midi_life", "Life"},
};
} // namespace

// Builds each row in table order through the factory for its kind. It keeps a pointer to the
// control's tooltip client so that one tooltip step after the switch serves every kind.
void VelmoraEditor::buildRows (const ControlRow* rows, size_t count)
{
    for (size_t r = 0; r < count; ++r)
    {
        const auto& row = rows[r];
        // Each case sets this to the slider, toggle or box that should carry the row's tooltip.
        juce::SettableTooltipClient* tip = nullptr;
        switch (row.kind)
        {
            case Kind::fader:
            case Kind::rotary:
            {
                // Fader and rotary rows share one factory. Only the fader flag set below tells
                // them apart, and restyleFaders later reads that flag.
                auto& control = makeParamKnob (row.id, row.caption, row.name);
                control.fader = row.kind == Kind::fader;
                tip = control.slider.get();
                break;
            }
            // A stepped slider over the row's items. Its values come from tableValues, so a row
            // without a values list passes an empty vector.
            case Kind::choiceSlider:
            {
                auto& control = makeChoiceSlider (row.id, row.caption, tableTokens (row.items), tableValues (row.values));
                control.fader = true;
                tip = control.slider.get();
                break;
            }
            // The pitch factory receives only the id. The row's caption and name are not used
            // here, but its tooltip is still applied below.
            case Kind::pitch:
            {
                auto& control = makePitchKnob (row.id);
                control.fader = true;
                tip = control.slider.get();
                break;
            }
            case Kind::toggle: tip = &makeParamToggle (row.id, row.caption, row.name).toggle; break;
            // Choice boxes get no caption. Their text comes only from the items.
            case Kind::choiceBox:
            {
                auto& box = makeChoiceBox (row.id, tableTokens (row.items), tableValues (row.values));
                // Converted once so the three ids can be compared as strings.
                const juce::String id (row.id);
                // The echo and grain variants change the rack's knob rows; the space mode is
                // placed with them.
                if (id == "fx_dl_sync" || id == "fx_tx_seed" || id == "fx_rv_mode")
                    box.onChoice = [this] (int) { layoutRack(); };
                // The box itself carries the tooltip.
                tip = &box;
                break;
            }
            // The combo factory gets the caption and items but no value list.
            case Kind::combo: tip = &makeParamCombo (row.id, row.caption, tableTokens (row.items)).box; break;
        }
        // The default "" leaves the control's tooltip untouched. Only rows that spell out a
        // tooltip overwrite it.
        if (*row.tooltip != 0 && tip != nullptr)
            tip->setTooltip (row.tooltip);
    }
}

// Builds the NERD panel's controls group by group, in the order they appear on screen: FM, model
// and strings, oscillators, operator editor, shaping, envelopes and modulators. Every screen here
// reads live modulation through the same kind of getter.
void VelmoraEditor::buildNerdPanel()
{
    auto& state = parameterState();
    // Asks the processor's modulation for the live modulation of one parameter id. The OSC screens
    // receive it, and captured this ties it to the editor's lifetime.
    const auto modulationGetter = [this] (const juce::String& id) { return processor.modulation.liveModulation (id); };

    buildRows (kFmKnobs);
    // Six operator level faders, dx_op1 to dx_op6, captioned OP1 to OP6. Each is a vertical slider
    // with a 40 by 14 text box underneath.
    for (int n = 1; n <= 6; ++n)
    {
        auto& op = makeParamKnob ("dx_op" + juce::String (n), "OP" + juce::String (n));
        op.slider->setSliderStyle (juce::Slider::LinearVertical);
        op.slider->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 40, 14);
        // Flagged as a fader so that restyleFaders also passes these sliders to styleFader.
        op.fader = true;
    }
    // Thirty-two algorithms, labelled "1" to "32".
    makeParamCombo ("dx_algo", "Algorithm", tableNumberedItems (32, false));
    static constexpr ControlRow rows1[] = {{Kind::toggle, "dx_mk1", "MK I",
                                      "MK I: an early converter's grit on quiet tails and a 15 kHz roll-off. Off = clean"}};
    buildRows (rows1);

    // Thirty-two patch slots, labelled "01" to "32".
    auto& patch = makeParamCombo ("dx_patch", "Patch", tableNumberedItems (32, true));
    content.addAndMakeVisible (patch.box);
    // The patch box is added to content directly and shows without its caption.
    patch.caption.setVisible (false);
    refreshPatchList();

    makeParamCombo ("mi_model", "Model", tableModelNames (false));
    for (int n = 1; n <= 6; ++n)
    {
        // Each per-string combo is captioned only with its number and lists "All" ahead of the
        // models.
        auto& model = makeParamCombo ("mi_model_s" + juce::String (n), juce::String (n), tableModelNames (true));
        model.box.setTooltip ("String " + juce::String (n) + "'s own model (All = the Model above)");
    }

    stringsLabel.setText ("STRINGS", juce::dontSendNotification);
    stringsLabel.setFont (quorin::sansFont (12.0f, juce::Font::bold).withExtraKerningFactor (0.08f));
    stringsLabel.setColour (juce::Label::textColourId, Palette::olive);
    addToContent (stringsLabel);
    name (stringsLabel, "strings.caption");

    // One pan slider per string, pan_s1 to pan_s6. Each is a caption-less horizontal bar with no
    // text box.
    for (int n = 1; n <= 6; ++n)
    {
        const juce::String id = "pan_s" + juce::String (n);
        auto& pan = makeParamKnob (id, {});
        pan.caption->setVisible (false);
        auto& slider = *pan.slider;
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        // A click jumps the thumb to the mouse position rather than dragging from where it was.
        slider.setSliderSnapsToMousePosition (true);
        slider.setLookAndFeel (&tileLookAndFeel);
        // Shows the value in a popup while dragging, not on hover, drawn inside the NERD panel.
        slider.setPopupDisplayEnabled (true, false, nerdPanel.get());
        slider.setTooltip ("String " + juce::String (n) + "'s pan (added to its place across WIDTH); double-click = centre");
    }

    static constexpr ControlRow rows2[] = {{Kind::fader, "mi_harm", "Harmonics"},
                                     {Kind::fader, "mi_timbre", "Timbre"},
                                     {Kind::fader, "mi_morph", "Morph"}};
    buildRows (rows2);
    makeParamCombo ("osc_b_wave", "Osc B", tableTokens ("Saw;Square;Triangle;Sine;Pulse;Noise"));
    // Five octave choices, from "-2" to "+2".
    makeParamCombo ("osc_b_oct", "Octave", tableTokens ("-2;-1;0;+1;+2"));
    buildRows (kOscKnobs);

    // An ADSR screen over osc A's four envelope parameters, drawn in lime.
    oscAScreen = std::make_unique<velmora::lcd::OscEnvLcd> (state, "OSC A", "osc_a_attack", "osc_a_decay", "osc_a_sustain",
                                                            "osc_a_release", Palette::lime);
    oscAScreen->modulationGetter = modulationGetter;
    addToContent (*oscAScreen);
    name (*oscAScreen, "oscAScreen");
    oscBScreen = std::make_unique<velmora::lcd::OscEnvLcd> (state, "OSC B", "osc_b_attack", "osc_b_decay", "osc_b_sustain",
                                                            "osc_b_release", Palette::purpleLight);
    // Osc B's screen takes a copy of the same getter.
    oscBScreen->modulationGetter = oscAScreen->modulationGetter;
    addToContent (*oscBScreen);
    name (*oscBScreen, "oscBScreen");

    modelDescription.setFont (quorin::sansFont (12.0f));
    modelDescription.setColour (juce::Label::textColourId, Palette::textDim);
    addToContent (modelDescription);
    name (modelDescription, "modelDescription");

    // The body's switch and family live in the main window, in the STRING section's title row.
    {
        // While this setter lives, currentParent points at content. The previous value comes back
        // when the block ends, so only the two rows built inside the block are affected.
        const juce::ScopedValueSetter<juce::Component*> inContent (currentParent, &content);
        // In the family box, "Strings" sends parameter value 3, not 1.
        static constexpr ControlRow rows3[] = {{Kind::toggle, "reso_on", "On"},
                                         {Kind::choiceBox, "reso_model", "",
                                          "The body's family: a modal body (wood, metal) or strings (long, bright, sympathetic)",
                                          "Modal;Strings", "0;3"}};
        buildRows (rows3);
    }

    operatorPicture = std::make_unique<DxView>();
    addToContent (*operatorPicture);
    name (*operatorPicture, "operatorPicture");

    operatorTitle.setFont (quorin::sansFont (15.0f, juce::Font::bold));
    operatorTitle.setColour (juce::Label::textColourId, Palette::screenText);
    operatorTitle.setJustificationType (juce::Justification::centred);
    addToContent (operatorTitle);
    name (operatorTitle, "operatorTitle");

    // Range and double-click value for one operator slider, plus the name used for its component
    // and caption ids.
    struct OperatorSliderRow
    {
        const char* caption;
        double minimum, maximum, doubleClickValue;
        const char* name;
    };
    // Five rows: coarse, fine, detune, velocity and rate scale. Coarse resets to 1 and the rest
    // reset to 0.
    static constexpr OperatorSliderRow operatorRows[] = {{"Coarse", 0, 31, 1, "opCoarse"},
                                                         {"Fine", 0, 99, 0, "opFine"},
                                                         {"Detune", -7, 7, 0, "opDetune"},
                                                         {"Velocity", 0, 7, 0, "opVelocity"},
                                                         {"Rate Scale", 0, 7, 0, "opRateScale"}};
    // The table is read at the slider's index. It therefore needs a row for every entry of
    // operatorSliders, in the same order as operatorCaptions.
    for (size_t i = 0; i < operatorSliders.size(); ++i)
    {
        const auto& row = operatorRows[i];
        auto& slider = operatorSliders[i];
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 62, 16);
        slider.setTextBoxIsEditable (true);
        // An interval of 1 keeps every value whole. Example: Detune steps through -7, -6 … 7.
        slider.setRange (row.minimum, row.maximum, 1.0);
        // A double-click, or an Alt-click, returns the slider to the row's reset value.
        slider.setDoubleClickReturnValue (true, row.doubleClickValue, juce::ModifierKeys::altModifier);
        addToContent (slider);
        name (slider, row.name);
        auto& caption = operatorCaptions[i];
        caption.setText (row.caption, juce::dontSendNotification);
        caption.setJustificationType (juce::Justification::centred);
        caption.setFont (quorin::sansFont (12.0f, juce::Font::bold));
        addToContent (caption);
        // The caption id is the slider's name plus ".caption", for example "opCoarse.caption".
        caption.setComponentID (juce::String (row.name) + ".caption");
        // Indexed under the slider's name, so a caption can be found from the same key the slider
        // is named with.
        captionsByName[row.name] = &caption;
    }

    operatorEnvGraph = std::make_unique<EnvGraph>();
    operatorEnvGraph->title = "OP ENVELOPE  (rates & levels)";
    addToContent (*operatorEnvGraph);
    name (*operatorEnvGraph, "operatorEnvelope");

    // Shaping and modulation.
    buildRows (kShapingKnobs);
    // Four filter types, listed in the order they appear on screen.
    makeParamCombo ("filter_type", "Filter", tableTokens ("Ladder 24;Ladder 12;Clean;OTA 24"));
    makeParamCombo ("attack_shape", "Attack", tableTokens ("Linear;Fast"))
        .box.setTooltip ("The amp attack: a linear ramp, or Fast - a one-pole rise that lands at once (plucks and keys hit)");

    // One pad drives both cutoff and res along its two axes.
    filterPad = std::make_unique<XyPad> (state, "cutoff", "res", "CUTOFF", "RES");
    addToContent (*filterPad);
    name (*filterPad, "filterPad");

    filterEnvGraph = makeEnvGraph ("f_attack", "f_decay", "f_sustain", "f_release", "FILTER ENV  A / D+S / R");
    name (*filterEnvGraph, "filterEnvelope");
    ampEnvGraph = makeEnvGraph ("attack", "decay", "sustain", "release", "AMP ENV  A / D+S / R");
    name (*ampEnvGraph, "ampEnvelope");
    // ENV 1 and ENV 2 have attack and decay only, so empty ids are passed for sustain and release.
    env1Graph = makeEnvGraph ("menv_a", "menv_d", {}, {}, "ENV 1  A / D  (retriggers on every strum)");
    name (*env1Graph, "env1");
    env2Graph = makeEnvGraph ("menv2_a", "menv2_d", {}, {}, "ENV 2  A / D");
    name (*env2Graph, "env2");

    // The sync division names and their count, shared by the two LFO tiles, the tide tile and the
    // dice tile.
    const auto* divisions = velmora::kSyncDivisionNames.data();
    const int divisionCount = velmora::kSyncDivisionCount;
    lfo1Tile = std::make_unique<LfoTile> (state, "lfo1_rate", "lfo1_shape", "lfo1_sync", divisions, divisionCount);
    lfo1Tile->title = "LFO 1";
    addToContent (*lfo1Tile);
    name (*lfo1Tile, "lfo1");
    lfo2Tile = std::make_unique<LfoTile> (state, "lfo2_rate", "lfo2_shape", "lfo2_sync", divisions, divisionCount);
    lfo2Tile->title = "LFO 2";
    addToContent (*lfo2Tile);
    name (*lfo2Tile, "lfo2");

    // The tide tile receives its shape, slope and smooth ids. The faders built just after drive
    // the same three parameters.
    tideTile = std::make_unique<TideTile> (state, "tide_rate", "tide_sync", "tide_shape", "tide_slope", "tide_smooth",
                                           divisions, divisionCount);
    addToContent (*tideTile);
    name (*tideTile, "tide");
    static constexpr ControlRow rows4[] = {{Kind::fader, "tide_shape", "Tide Shape"},
                                     {Kind::fader, "tide_slope", "Tide Slope"},
                                     {Kind::fader, "tide_smooth", "Tide Smooth"}};
    buildRows (rows4);

    // As with tide: the dice tile and the three faders that follow share the spread, bias and
    // smooth parameters.
    diceTile = std::make_unique<DiceTile> (state, "dice_rate", "dice_sync", "dice_spread", "dice_bias", "dice_smooth",
                                           divisions, divisionCount);
    addToContent (*diceTile);
    name (*diceTile, "dice");
    static constexpr ControlRow rows5[] = {{Kind::fader, "dice_spread", "Dice Spread"},
                                     {Kind::fader, "dice_bias", "Dice Bias"},
                                     {Kind::fader, "dice_smooth", "Dice Smooth"}};
    buildRows (rows5);

    routesView = std::make_unique<RoutesView>();
    addToContent (*routesView);
    name (*routesView, "routes");
}

// Builds the main window's rotary sound knobs and then enlarges their captions. It also adds the
// NERD button and the four screens: engine, filter, envelope and motion.
void VelmoraEditor::buildSoundPanel()
{
    buildRows (kSoundKnobs);
    // Each caption is found by the row's parameter id after buildRows has made it.
    for (const auto& row : kSoundKnobs)
    {
        auto* caption = findCaption (row.id);
        caption->setFont (quorin::sansFont (13.0f, juce::Font::bold).withExtraKerningFactor (0.08f));
        caption->setColour (juce::Label::textColourId, Palette::text);
    }

    // A click does not flip the button's state, so the purple on-colour shows only while its state
    // is set some other way.
    nerdButton.setClickingTogglesState (false);
    nerdButton.setColour (juce::TextButton::buttonColourId, Palette::control);
    nerdButton.setColour (juce::TextButton::buttonOnColourId, Palette::purple);
    nerdButton.setTooltip ("Every granular control, in its own window");
    addToContent (nerdButton);
    name (nerdButton, "nerd");

    auto& state = parameterState();
    const auto modulationGetter = [this] (const juce::String& id) { return processor.modulation.liveModulation (id); };

    engineScreen = std::make_unique<velmora::lcd::EngineLcd> (state);
    addToContent (*engineScreen);
    name (*engineScreen, "engineScreen");
    filterScreen = std::make_unique<velmora::lcd::FilterLcd> (state, "cutoff", "res");
    filterScreen->modulationGetter = modulationGetter;
    // The engine screen takes a copy of the filter screen's getter. The motion screen below gets
    // none.
    engineScreen->modulationGetter = filterScreen->modulationGetter;
    addToContent (*filterScreen);
    name (*filterScreen, "filterScreen");
    envelopeScreen = std::make_unique<velmora::lcd::EnvLcd> (state);
    envelopeScreen->modulationGetter = modulationGetter;
    addToContent (*envelopeScreen);
    name (*envelopeScreen, "envelopeScreen");
    // The motion screen reads the division names, their beat lengths and the "bpm" parameter.
    motionScreen = std::make_unique<velmora::lcd::MotionLcd> (state, velmora::kSyncDivisionNames.data(),
                                                              velmora::kSyncBeats.data(), "bpm");
    addToContent (*motionScreen);
    name (*motionScreen, "motionScreen");
}

// Builds the two effect tables one after the other, first half then second half.
void VelmoraEditor::buildEffects()
{
    buildRows (kEffectsFirst);
    buildRows (kEffectsSecond);
}

// Builds the noise, sub and roll tables. The noise screen is placed between them and the roll list
// box comes last.
void VelmoraEditor::buildNoiseSubAndRoll()
{
    buildRows (kNoiseSubRoll);
    // The screen reads noise_type and noise_on, which the table also gives a combo and a toggle,
    // plus the level, tone, focus and decay parameters.
    noiseScreen = std::make_unique<velmora::lcd::NoiseLcd> (parameterState(), "noise_type", "noise_level", "noise_tone",
                                                            "noise_focus", "noise_decay", "noise_on");
    noiseScreen->modulationGetter = [this] (const juce::String& id) { return processor.modulation.liveModulation (id); };
    addToContent (*noiseScreen);
    name (*noiseScreen, "noiseScreen");

    buildRows (kRollControls);
    rollsBox.setTooltip ("The roll: the factory rolls, your own, save / delete. Click a line on the tab to edit a step.");
    addToContent (rollsBox);
    name (rollsBox, "rolls");
}

// Builds the MIDI OUT controls: the channel mode combo, a channel box tied to its parameter by
// hand, five faders and a monitor.
void VelmoraEditor::buildMidiOut()
{
    makeParamCombo ("midi_mode", "Channels", tableTokens ("One channel;Per string;MPE"))
        .box.setTooltip ("One channel (every string on it), a channel per string (the low E on the chosen channel, up from "
                         "there), or MPE (strings on 2-7, LIFE as per-string pitch bend + CC74)");

    // A plain box whose item id equals the channel number, so "ch 5" has id 5.
    midiChannelBox = std::make_unique<juce::ComboBox>();
    for (int n = 1; n <= 16; ++n)
        midiChannelBox->addItem ("ch " + juce::String (n), n);
    midiChannelBox->setTooltip ("The MIDI channel (one channel), or the low E's channel (a channel per string)");
    addToContent (*midiChannelBox);
    name (*midiChannelBox, "midi_channel");
    // The attachment is made only if the state has a midi_channel parameter.
    if (auto* channel = parameterState().getParameter ("midi_channel"))
    {
        midiChannelAttachment = std::make_unique<juce::ParameterAttachment> (
            *channel,
            [this] (float value)
            {
                // A parameter value of 4.6 rounds to 5 and selects "ch 5". A non-finite value
                // selects id 0, which clears the selection. No change notification is sent.
                midiChannelBox->setSelectedId (std::isfinite (value) ? (int) std::lround (value) : 0, juce::dontSendNotification);
            },
            parameterState().undoManager);
        // Pushes the parameter's current value into the box immediately, rather than waiting for
        // the first change.
        midiChannelAttachment->sendInitialUpdate();
    }

    buildRows (kMidiOutKnobs);
    for (const auto& row : kMidiOutKnobs)
        findCaption (row.id)->setFont (quorin::sansFont (14.0f, juce::Font::bold));

    midiMonitor = std::make_unique<MidiMonitor>();
    addToContent (*midiMonitor);
    name (*midiMonitor, "midiMonitor");
}

void VelmoraEditor::buildHostedPanel()
{
    // Builds the hosted-instrument panel. It has a title, name and status, the load, open and
    // remove buttons, the host mode box, and one row of number, name and three buttons for each of
    // the six strings.
    hostedTitle = std::make_unique<juce::Label>();
    hostedTitle->setText ("INSTRUMENT INSIDE", juce::dontSendNotification);
    hostedTitle->setFont (quorin::displayFontKerned (18.0f));
    hostedTitle->getProperties().set ("quorinDeviceTitle", 18.0);
    hostedTitle->setJustificationType (juce::Justification::centredLeft);
    addToContent (*hostedTitle);
    name (*hostedTitle, "hostedTitle");

    hostedName = std::make_unique<juce::Label>();
    hostedName->setFont (quorin::sansFont (15.0f, juce::Font::bold));
    hostedName->setJustificationType (juce::Justification::centredLeft);
    hostedName->setColour (juce::Label::textColourId, Palette::lime);
    addToContent (*hostedName);
    name (*hostedName, "hostedName");

    hostedStatus = std::make_unique<juce::Label>();
    hostedStatus->setFont (quorin::sansFont (12.0f));
    hostedStatus->setJustificationType (juce::Justification::topLeft);
    // A scale of 1 keeps the status text at full width rather than squeezing it to fit.
    hostedStatus->setMinimumHorizontalScale (1.0f);
    addToContent (*hostedStatus);
    name (*hostedStatus, "hostedStatus");

    // Creates one button, sets its tooltip, adds it to content and names it. The new button is
    // stored in the given pointer.
    const auto button = [this] (std::unique_ptr<juce::TextButton>& made, const char* text, const char* controlName,
                                const char* tooltip)
    {
        made = std::make_unique<juce::TextButton> (text);
        made->setTooltip (tooltip);
        addToContent (*made);
        name (*made, controlName);
    };
    button (hostedLoad, "LOAD...", "hostedLoad",
            "Pick a VST3 synth or sampler: Velmora MIDI plays it and its sound comes out of this plugin - one track, no "
            "MIDI routing");
    button (hostedOpen, "OPEN", "hostedOpen", "Open the instrument's own window (its patches and controls)");
    button (hostedRemove, "REMOVE", "hostedRemove", "Take the instrument out (Velmora MIDI goes back to MIDI only)");

    // Two modes with values 0 and 1. The chained call puts the tooltip on the box itself.
    makeChoiceBox ("host_mode", tableTokens ("One;Per string"), {0, 1})
        .setTooltip ("ONE: one instrument plays every string. PER STRING: six instruments, one a string (a channel per "
                     "string feeds them), rendered across the cores, lined up to the slowest one's latency");

    // Six rows on the heap. String n sits at index n - 1.
    hostedRows = std::make_unique<std::array<HostedStringRow, 6>>();
    for (int n = 1; n <= 6; ++n)
    {
        auto& row = (*hostedRows)[(size_t) n - 1];
        row.number.setText (juce::String (n), juce::dontSendNotification);
        row.number.setJustificationType (juce::Justification::centred);
        row.number.setFont (quorin::sansFont (13.0f, juce::Font::bold));
        row.number.setColour (juce::Label::textColourId, Palette::olive);
        addToContent (row.number);
        name (row.number, "hostedNumber" + juce::String (n));
        row.name.setFont (quorin::sansFont (13.0f, juce::Font::bold));
        row.name.setJustificationType (juce::Justification::centredLeft);
        // Names may shrink to 70 % width before they are cut.
        row.name.setMinimumHorizontalScale (0.7f);
        addToContent (row.name);
        name (row.name, "hostedName" + juce::String (n));
        row.load.setTooltip ("String " + juce::String (n) + "'s instrument");
        row.open.setTooltip ("Its own window");
        row.remove.setTooltip ("Take it out");
        for (auto* b : {&row.load, &row.open, &row.remove})
            addToContent (*b);
        name (row.load, "hostedLoad" + juce::String (n));
        name (row.open, "hostedOpen" + juce::String (n));
        name (row.remove, "hostedRemove" + juce::String (n));
    }
}

// Registers the header controls under their parameter ids, and all engine buttons under "engine".
// Knobs and toggles that have an attachment follow. A knob registers with the part of its
// component id after the last ".", so "nerd.level" becomes "level", while an id without a "." is
// used whole.
void VelmoraEditor::registerHeaderAndEngine()
{
    registerControl (playButton, "play");
    registerControl (stopButton, "stop");
    registerControl (bpmKnob, "bpm");
    registerControl (masterKnob, "master");
    registerControl (clockOffsetKnob, "clk_offset");
    registerControl (leftyButton, "lefty");
    registerControl (swingSlider, "swing");
    for (auto& button : engineButtons)
        registerControl (button, "engine");
    // Every parameter knob, fader, pitch knob and power toggle opens the parameter menu; the
    // value-list sliders registered themselves.
    for (auto& knob : knobs)
        if (knob->attachment != nullptr)
            registerControl (*knob->slider, knob->slider->getComponentID().fromLastOccurrenceOf (".", false, false));
    // Toggles without an attachment are skipped. The rest register with their full component id.
    for (auto& toggle : toggles)
        if (toggle->attachment != nullptr)
            registerControl (toggle->toggle, toggle->toggle.getComponentID());
}

// Runs after the panels are built, because it reads the fader flags and finds knobs by id. Flagged
// knobs and every operator slider get fader styling and a 14-point bold caption. The roll's rotary
// knobs get a larger editable text box.
void VelmoraEditor::restyleFaders()
{
    for (auto& knob : knobs)
    {
        if (!knob->fader)
            continue;
        styleFader (*knob->slider);
        knob->caption->setFont (quorin::sansFont (14.0f, juce::Font::bold));
    }
    for (size_t i = 0; i < operatorSliders.size(); ++i)
    {
        styleFader (operatorSliders[i]);
        operatorCaptions[i].setFont (quorin::sansFont (14.0f, juce::Font::bold));
    }
    // Only the rotary rows of the roll table are touched, so the On toggle and the Rate combo are
    // left as they are.
    for (const auto& row : kRollControls)
        if (row.kind == Kind::rotary)
        {
            auto& knob = *findKnob (row.id);
            knob.slider->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 64, 18);
            knob.slider->setTextBoxIsEditable (true);
            // A full sweep of the range now takes 200 pixels of drag.
            knob.slider->setMouseDragSensitivity (200);
            knob.caption->setFont (quorin::sansFont (13.0f, juce::Font::bold));
        }
    // Sets the description back to the same 12-point font given in buildNerdPanel.
    modelDescription.setFont (quorin::sansFont (12.0f));
}

// Builds the banner shown while MIDI learn waits for a controller.
void VelmoraEditor::buildLearnBanner()
{
    learnBanner.setButtonText ("WAITING FOR MIDI...  move a control on your gear  (click to cancel)");
    learnBanner.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff3a2a00));
    learnBanner.setColour (juce::TextButton::textColourOffId, Palette::amber);
    // Setting learnTarget to -1 is what the banner's "click to cancel" does.
    learnBanner.onClick = [this] { processor.ccMap.learnTarget = -1; };
    // Added as a child without being made visible, so the banner stays hidden until it is shown
    // elsewhere.
    content.addChildComponent (learnBanner);
    name (learnBanner, "learnBanner");
}
