/*
 * Opens the editor through OpenEditor and checks what construction leaves behind. It covers which
 * controls each edition and wrapper builds, and that every bound control has its attachment and
 * parameter. It checks that the parameter-menu registry matches a hand-kept multiset exactly, and
 * how the working block is taken from the processor's stream. Some tests pass a lambda that edits
 * the processor before the editor is built, so construction sees that state. Binding checks go
 * both ways: hostSets moves a parameter and the control is read, or the control is set with a
 * synchronous notification and plain reads the parameter back.
 */
#include "gui/editor/EditorTestSupport.h"
#include "gui/look/EnvGraph.h"
#include "processor/ChordVoicing.h"
#include "processor/Edition.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <map>

using velmora::test::OpenEditor;

namespace
{
// Controls only the MIDI edition builds: MIDI OUT and the hosted-instrument panel.
const char* const kMidiOnlyControls[] = {"midi_mode",  "midi_channel", "midi_octave", "midi_life",  "midiMonitor",
                                         "hostedTitle", "hostedLoad",  "hostedOpen",  "hostedRemove", "host_mode",
                                         "hostedLoad1", "hostedRemove6"};

// The ids of the controls that open the parameter menu, once per control.
std::multiset<juce::String> expectedRegistry()
{
    // The registry is compared as a multiset, so an id carried by two controls must be listed
    // twice, as engine is here.
    std::multiset<juce::String> ids{"play", "stop", "bpm", "master", "clk_offset", "lefty", "swing", "engine", "engine"};
    // Captures ids by reference so each list passed in lands in the same multiset.
    const auto add = [&ids] (std::initializer_list<const char*> list)
    {
        for (const char* id : list)
            ids.insert (id);
    };
    // Adds dx_op1 to dx_op6 and pan_s1 to pan_s6, twelve entries in all.
    for (int n = 1; n <= 6; ++n)
    {
        ids.insert ("dx_op" + juce::String (n));
        ids.insert ("pan_s" + juce::String (n));
    }
    // Adds macro1 to macro5.
    for (int n = 1; n <= 5; ++n)
        ids.insert ("macro" + juce::String (n));
    add ({"dx_fb", "dx_lfo_depth", "dx_env_scale", "dx_bright", "dx_mk1", "mi_harm", "mi_timbre", "mi_morph", "osc_b_semi",
          "osc_b_fine", "osc_b_level", "osc_b_pw", "drift", "osc_a_level", "reso_on", "grit", "key_track", "env_amt",
          "env_vel", "sat", "curve", "glue", "width", "chop", "level", "hpf", "spread", "tide_shape", "tide_slope",
          "tide_smooth", "dice_spread", "dice_bias", "dice_smooth"});
    // This adds level a second time, so the registry must hold two controls with that id.
    add ({"level", "dark", "transpose"});
    add ({"fx_ch_on", "fx_en_on", "fx_dl_on", "fx_rv_on", "fx_ch_depth", "fx_ch_mix", "fx_en_rate", "fx_en_depth",
          "fx_en_mix", "fx_dl_time", "fx_dl_fb", "fx_dl_wow", "fx_dl_width", "fx_dl_mix", "fx_rv_size", "fx_rv_decay",
          "fx_rv_tone", "fx_rv_smear", "fx_rv_tune", "fx_rv_mix", "fx_tx_on", "fx_tx_freeze", "fx_tx_pos", "fx_tx_size",
          "fx_tx_density", "fx_tx_texture", "fx_tx_spread", "fx_tx_mix", "fx_wp_tune", "fx_tx_div", "fx_tx_pitch",
          "fx_sh_amt", "st_strike", "st_body", "st_fm", "st_chew"});
    add ({"fx_wb_on", "out_on", "fx_du_on", "fx_du_div", "fx_wb_div", "fx_ph_rate", "fx_ph_depth", "fx_ph_fb", "fx_wb_depth",
          "fx_wb_res", "fx_wb_shape", "fx_wb_mix", "fx_pu_depth", "fx_pu_release", "fx_pu_curve", "out_low", "out_high",
          "out_ceiling", "fx_cr_on", "fx_cr_crush", "fx_cr_tape", "fx_cr_drive", "fx_cr_mix", "fx_mo_on", "fx_mo_vowel",
          "fx_mo_open", "fx_mo_breath", "fx_mo_talk", "fx_mo_mix"});
    add ({"sub_on", "sub_level", "sub_drive", "sub_strings", "sub_pitch", "noise_on", "scr_on", "scr_accent", "scr_human",
          "scr_swing"});
    // These ids exist only in the MIDI edition, so the instrument edition's registry must not
    // contain them.
    if (velmora::isMidiEdition)
        add ({"midi_octave", "midi_vel_curve", "midi_ring", "midi_bend_range", "midi_life"});
    return ids;
}
} // namespace

// Each edition is checked under both wrappers, because some controls depend on the build and
// others on the wrapper.
TEST (VelmoraEditorConstruction, EditionAndBuildDecideWhatExists)
{
    for (auto wrapper : {juce::AudioProcessor::wrapperType_Standalone, juce::AudioProcessor::wrapperType_VST3})
    {
        // Labels any failure with the wrapper that produced it.
        SCOPED_TRACE (wrapper == juce::AudioProcessor::wrapperType_Standalone ? "program" : "plug-in");
        OpenEditor open (wrapper);
        ASSERT_NE (open.editor, nullptr);
        auto& editor = *open.editor;

        // The clock port box always exists; only the program shows it.
        EXPECT_EQ (open.control ("clockPort").isVisible(), wrapper == juce::AudioProcessor::wrapperType_Standalone);
        // Each MIDI-only name must exist exactly when the build is the MIDI edition, and be absent
        // otherwise.
        for (const char* name : kMidiOnlyControls)
            EXPECT_EQ (editor.findControl (name) != nullptr, velmora::isMidiEdition) << name;
        // Only Velmora MIDI hosts instruments and hears of its slots.
        EXPECT_EQ ((bool) open.processor->onCloseHostedWindows, velmora::isMidiEdition);
        EXPECT_EQ ((bool) open.processor->onHostedChanged, velmora::isMidiEdition);

        // The learn banner waits, hidden, on the canvas.
        EXPECT_EQ (editor.learnBanner.getParentComponent(), &editor.content);
        EXPECT_FALSE (editor.learnBanner.isVisible());

        // The transport and history buttons leave the keys to the editor.
        EXPECT_TRUE (editor.getWantsKeyboardFocus());
        for (const char* name : {"play", "stop", "undo", "redo"})
            EXPECT_FALSE (open.control (name).getWantsKeyboardFocus()) << name;
        EXPECT_TRUE (open.control ("lefty").getWantsKeyboardFocus());

        // The body switch, its family and the Patch box live in the main window; the rest of the
        // engine's controls in the NERD panel.
        for (const char* name : {"reso_on", "reso_model", "dx_patch"})
            EXPECT_EQ (open.control (name).getParentComponent(), &editor.content) << name;
        // The Patch box sits in the main window, but its caption is hidden.
        EXPECT_FALSE (editor.findCaption ("dx_patch")->isVisible());
        for (const char* name : {"dx_fb", "mi_model", "pan_s3", "nerd.level", "filterPad", "lfo1", "routes", "opCoarse"})
            EXPECT_EQ (open.control (name).getParentComponent(), editor.nerdPanel.get()) << name;
        // The NERD panel is reached through nerdHost, not placed on the content directly.
        EXPECT_EQ (editor.nerdPanel->getParentComponent(), editor.nerdHost.get());

        EXPECT_TRUE (editor.isResizable());
        EXPECT_EQ (editor.getConstrainer(), &editor.constrainer);
        // 625 is about 0.45 of the 1390 canvas width.
        EXPECT_EQ (editor.constrainer.getMinimumWidth(), 625);
        // The maximum height is about 1.6 times the edition's canvas height: 835 × 1.6 = 1336, and
        // 1551 × 1.6 ≈ 2481.
        EXPECT_EQ (editor.constrainer.getMaximumHeight(), velmora::isMidiEdition ? 1336 : 2481);
        // The ratio is canvas width over canvas height, for example 1390 / 835 ≈ 1.665 in the MIDI
        // edition.
        EXPECT_DOUBLE_EQ (editor.constrainer.getFixedAspectRatio(), 1390.0 / (velmora::isMidiEdition ? 835.0 : 1551.0));
    }
}

// Walks every kind of bound control and checks it is attached, then checks every registered id
// resolves to a parameter.
TEST (VelmoraEditorConstruction, EveryBoundControlFindsItsParameter)
{
    OpenEditor open;
    auto& editor = *open.editor;
    auto& state = open.processor->parameters;
    for (auto& knob : editor.knobs)
    {
        const auto id = knob->slider->getComponentID();
        // A ChoiceSlider holds its own attachment, so for it the knob's attachment is not the one
        // checked.
        if (auto* choice = dynamic_cast<ChoiceSlider*> (knob->slider.get()))
            EXPECT_NE (choice->attachment, nullptr) << id;
        else
            EXPECT_NE (knob->attachment, nullptr) << id;
    }
    for (auto& combo : editor.combos)
        EXPECT_NE (combo->attachment, nullptr) << combo->box.getComponentID();
    for (auto& toggle : editor.toggles)
        EXPECT_NE (toggle->attachment, nullptr) << toggle->toggle.getComponentID();
    for (auto& box : editor.choiceBoxes)
        EXPECT_NE (box->attachment, nullptr) << box->getComponentID();
    // stop is registered for the menu but has no parameter of that id, so it is the one exception.
    for (const auto& [control, id] : editor.controlRegistry)
        EXPECT_TRUE (id == "stop" || state.getParameter (id) != nullptr) << id;
    EXPECT_NE (editor.syncAttachment, nullptr);
    EXPECT_NE (editor.engineAttachment, nullptr);
    // The MIDI channel attachment must exist in the MIDI edition and must be absent in the other.
    EXPECT_EQ (editor.midiChannelAttachment != nullptr, velmora::isMidiEdition);
}

// Compares the ids of all registered controls with expectedRegistry, counting duplicates.
TEST (VelmoraEditorConstruction, TheRegistryHoldsExactlyTheMenuControls)
{
    OpenEditor open;
    std::multiset<juce::String> registered;
    for (const auto& [control, id] : open.editor->controlRegistry)
        registered.insert (id);
    const auto expected = expectedRegistry();
    // This equality decides the test; the two differences below only name the offending ids in the
    // failure message.
    EXPECT_EQ (registered, expected);
    std::vector<juce::String> extra, missing;
    // set_difference needs sorted ranges, which a multiset provides, and it keeps multiplicity. If
    // engine were registered once, missing would list engine once.
    std::set_difference (registered.begin(), registered.end(), expected.begin(), expected.end(), std::back_inserter (extra));
    std::set_difference (expected.begin(), expected.end(), registered.begin(), registered.end(), std::back_inserter (missing));
    EXPECT_TRUE (extra.empty()) << juce::StringArray (extra.data(), (int) extra.size()).joinIntoString (" ");
    EXPECT_TRUE (missing.empty()) << juce::StringArray (missing.data(), (int) missing.size()).joinIntoString (" ");
    // Boxes keep their own menus.
    for (const char* name : {"fx_dl_sync", "filter_type", "root"})
        EXPECT_EQ (open.editor->controlRegistry.count (&open.control (name)), 0u) << name;
}

// Checks the editor's first working block in two cases: an empty stream, and a stream of two
// blocks.
TEST (VelmoraEditorConstruction, TheWorkingBlockStartsFromTheStream)
{
    {
        // Emptying the stream before the editor opens makes it fall back to a default block.
        OpenEditor open (juce::AudioProcessor::wrapperType_VST3, [] (VelmoraProcessor& p) { p.editorStream.count = 0; });
        velmora::Block expected;
        expected.chord.shape = 5;
        // The expected fallback is a default block with shape 5, voiced; the ASSERT stops the test
        // if voicing fails, since the comparison would then mean nothing.
        ASSERT_TRUE (velmora::voiceBlock (expected));
        EXPECT_TRUE (open.editor->workingBlock == expected);
        // -1 means no stream block is selected, even though the working block was filled in.
        EXPECT_EQ (open.editor->selectedBlock, -1);
        // The views show the working block itself, not a copy.
        EXPECT_EQ (open.editor->strumView.block, &open.editor->workingBlock);
        EXPECT_EQ (open.editor->blockPreview.block, &open.editor->workingBlock);
    }
    {
        velmora::Block first;
        first.chord.root = 7;
        first.beats = 3.0f;
        // Within the lambda, an ASSERT failure only returns from the lambda itself, not from the
        // test.
        OpenEditor open (juce::AudioProcessor::wrapperType_VST3,
                         [&first] (VelmoraProcessor& p)
                         {
                             p.editorStream.count = 0;
                             ASSERT_TRUE (p.editorStream.insertBlock (0, first));
                             ASSERT_TRUE (p.editorStream.insertBlock (1, velmora::Block()));
                         });
        // The working block matches the stream's first block, whatever follows it.
        EXPECT_TRUE (open.editor->workingBlock == first);
        EXPECT_EQ (open.editor->selectedBlock, -1);
    }
}

// One control of each kind follows its parameter and moves it.
TEST (VelmoraEditorConstruction, ControlsFollowAndMoveTheirParameters)
{
    OpenEditor open;
    auto& editor = *open.editor;

    // Values are in plain parameter units, so 30 on the knob means 30 on the parameter.
    auto& knob = open.control<juce::Slider> ("fx_dl_mix");
    open.hostSets ("fx_dl_mix", 30.0f);
    EXPECT_NEAR (knob.getValue(), 30.0, 1e-3);
    knob.setValue (70.0, juce::sendNotificationSync);
    EXPECT_NEAR (open.plain ("fx_dl_mix"), 70.0f, 1e-3f);

    auto& toggle = open.control<juce::Button> ("fx_dl_on");
    open.hostSets ("fx_dl_on", 1.0f);
    EXPECT_TRUE (toggle.getToggleState());
    toggle.setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (open.plain ("fx_dl_on"), 0.0f);

    // For this box the item index equals the parameter value: 2 selects index 2, and index 3
    // writes 3.
    auto& combo = open.control<juce::ComboBox> ("filter_type");
    open.hostSets ("filter_type", 2.0f);
    EXPECT_EQ (combo.getSelectedItemIndex(), 2);
    combo.setSelectedItemIndex (3, juce::sendNotificationSync);
    EXPECT_EQ (open.plain ("filter_type"), 3.0f);

    // A negative value round-trips too, so the knob covers at least -12 to 12.
    auto& pitch = open.control<juce::Slider> ("sub_pitch");
    open.hostSets ("sub_pitch", -12.0f);
    EXPECT_NEAR (pitch.getValue(), -12.0, 1e-3);
    pitch.setValue (12.0, juce::sendNotificationSync);
    EXPECT_NEAR (open.plain ("sub_pitch"), 12.0f, 1e-3f);

    // The sync and engine buttons follow; exactly one of each row is lit.
    for (int sync = 0; sync < 3; ++sync)
    {
        // Each sync value lights only the button with the same index: sync 1 lights syncButtons[1]
        // and turns off 0 and 2.
        open.hostSets ("sync", (float) sync);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (editor.syncButtons[(size_t) i].getToggleState(), i == sync) << sync;
    }
    for (int engine = 0; engine < 2; ++engine)
    {
        open.hostSets ("engine", (float) engine);
        EXPECT_EQ (editor.engineButtons[0].getToggleState(), engine == 0);
        EXPECT_EQ (editor.engineButtons[1].getToggleState(), engine == 1);
    }

    // midiChannelBox exists only in the MIDI edition; its selected id equals the channel parameter
    // value, here 9.
    if constexpr (velmora::isMidiEdition)
    {
        open.hostSets ("midi_channel", 9.0f);
        EXPECT_EQ (editor.midiChannelBox->getSelectedId(), 9);
    }
}

TEST (VelmoraEditorConstruction, ValueListsMapItemsToParameterValues)
{
    OpenEditor open;

    // Boxes over a value list: the item's value goes to the parameter; a value between items
    // shows the nearest.
    struct BoxCase
    {
        const char* id;
        int item;
        float expected;
    };
    // Box ids are item + 1. The written value is the item's listed value, not its index:
    // reso_model item 1 writes 3, and fx_rv_mode's two items write 1 then 0.
    for (const auto& c : {BoxCase{"reso_model", 1, 3.0f}, BoxCase{"reso_model", 0, 0.0f}, BoxCase{"fx_tx_mode", 1, 2.0f},
                          BoxCase{"fx_rv_mode", 0, 1.0f}, BoxCase{"fx_rv_mode", 1, 0.0f}, BoxCase{"fx_ph_sync", 1, 10.0f}})
    {
        open.control<juce::ComboBox> (c.id).setSelectedId (c.item + 1, juce::sendNotificationSync);
        EXPECT_EQ (open.plain (c.id), c.expected) << c.id << " item " << c.item;
    }
    auto& family = open.control<juce::ComboBox> ("reso_model");
    // Item 0 is worth 0 and item 1 is worth 3. The value 1 is nearer 0, so it shows item 0's text;
    // the value 2 is nearer 3, so it shows item 1's.
    open.hostSets ("reso_model", 1.0f);
    EXPECT_EQ (family.getText(), "Modal");
    open.hostSets ("reso_model", 2.0f);
    EXPECT_EQ (family.getText(), "Strings");

    // The duck's rate lists the quarter triplet fourth: 1/4, one step up, then one more.
    auto& duck = open.control<ChoiceSlider> ("fx_du_div");
    // The slider position and the parameter value differ here. Position 2 is value 2 ("1/4"),
    // position 3 is value 5 ("1/4T"), and position 4 is value 3.
    open.hostSets ("fx_du_div", 2.0f);
    EXPECT_EQ (duck.getValue(), 2.0);
    EXPECT_EQ (duck.getTextFromValue (duck.getValue()), "1/4");
    duck.setValue (3.0, juce::sendNotificationSync);
    EXPECT_EQ (open.plain ("fx_du_div"), 5.0f);
    EXPECT_EQ (duck.getTextFromValue (3.0), "1/4T");
    duck.setValue (4.0, juce::sendNotificationSync);
    EXPECT_EQ (open.plain ("fx_du_div"), 3.0f);
    // And back from the parameter: 6 ("1/8T") is the sixth item.
    open.hostSets ("fx_du_div", 6.0f);
    // Value 6 maps back to position 5.
    EXPECT_EQ (duck.getValue(), 5.0);
    // Positions outside the list clamp to the first text and the last text.
    EXPECT_EQ (duck.getTextFromValue (-4.0), "1/1");
    EXPECT_EQ (duck.getTextFromValue (40.0), "1/16T");
}

// Spot-checks that texts, tooltips, item lists and captions come out as the tables give them, and
// how the envelope graphs bind to parameters.
TEST (VelmoraEditorConstruction, TextsAndCaptionsAreTheTables)
{
    OpenEditor open;
    auto& editor = *open.editor;
    EXPECT_EQ (open.control<juce::Button> ("undo").getButtonText(), juce::String::charToString (0x21b6));
    EXPECT_EQ (open.control<juce::SettableTooltipClient> ("swing").getTooltip(),
               "Swing: the off-beat cells land late (+) or early (-); 50 % = straight, 75 % = a heavy shuffle");
    EXPECT_EQ (open.control<juce::SettableTooltipClient> ("dx_mk1").getTooltip(),
               "MK I: an early converter's grit on quiet tails and a 15 kHz roll-off. Off = clean");
    EXPECT_EQ (open.control<juce::SettableTooltipClient> ("mi_model_s4").getTooltip(),
               "String 4's own model (All = the Model above)");
    EXPECT_EQ (open.control<juce::ComboBox> ("mi_model_s4").getNumItems(), 19);
    // Patch items are numbered with two digits, so item index 1 reads 02.
    EXPECT_EQ (open.control<juce::ComboBox> ("dx_patch").getItemText (1), "02  --");
    // Algorithm items are labelled from 1, so index 31 reads 32.
    EXPECT_EQ (open.control<juce::ComboBox> ("dx_algo").getItemText (31), "32");
    // Item ids run one above their index.
    EXPECT_EQ (open.control<juce::ComboBox> ("beats").getItemId (9), 10);
    EXPECT_EQ (editor.findCaption ("macro3")->getText(), "TIMBRE");
    EXPECT_EQ (editor.findCaption ("fx_dl_fb")->getText(), "Repeats");
    EXPECT_EQ (editor.learnBanner.getButtonText(), "WAITING FOR MIDI...  move a control on your gear  (click to cancel)");
    // The envelope graphs are linked to their parameters through hidden sliders.
    ASSERT_EQ (editor.ampEnvGraph->nodes.size(), 3u);
    // In the amp graph, node 1's height is bound to sustain and node 2's position to release.
    EXPECT_EQ (editor.ampEnvGraph->nodes[1].y.paramId, "sustain");
    EXPECT_EQ (editor.ampEnvGraph->nodes[2].x.paramId, "release");
    ASSERT_EQ (editor.env1Graph->nodes.size(), 2u);
    // env1's second node has no bound height and sits at the fixed level 0.
    EXPECT_FALSE (editor.env1Graph->nodes[1].y.isBound());
    EXPECT_EQ (editor.env1Graph->nodes[1].level, 0.0f);
    if constexpr (velmora::isMidiEdition)
    {
        EXPECT_EQ (open.control<juce::ComboBox> ("midi_channel").getItemText (15), "ch 16");
        // hostedLoad3 is one of the numbered per-string controls of the hosted panel.
        EXPECT_EQ (open.control<juce::SettableTooltipClient> ("hostedLoad3").getTooltip(), "String 3's instrument");
    }
}
