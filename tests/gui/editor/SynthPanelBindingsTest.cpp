/*
 * Opens the editor on a fresh processor and checks how the synth panel binds its controls to
 * parameters, to the FM voice bytes and to the saved state. Each test drives one side (a control,
 * a host parameter change, or the processor directly) and then reads the other side back. Handlers
 * run in the same call because of synchronous notifications; where a change travels through the
 * message loop, pending messages are dispatched before checking. The three helpers wrap a
 * per-string model choice, the registry lookup of a knob's parameter id, and one operator byte of
 * the current voice.
 */
#include "gui/editor/EditorTestSupport.h"
#include "gui/look/DxView.h"
#include "gui/look/EngineLcd.h"
#include "gui/look/EnvGraph.h"
#include "gui/look/MidiMonitor.h"
#include "gui/look/MotionLcd.h"
#include "gui/look/OscEnvLcd.h"
#include "processor/Edition.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using velmora::test::OpenEditor;
using velmora::scheme::Palette;

namespace synthpanel_test
{
// Selects with sendNotificationSync, so the editor's change handler has rebound the panel before
// this returns. String numbers here count from 1, as in the control names.
void chooseModel (OpenEditor& open, int string, int itemId)
{
    open.control<juce::ComboBox> ("mi_model_s" + juce::String (string)).setSelectedId (itemId, juce::sendNotificationSync);
}

// The registry maps a slider to the parameter id it currently drives. findKnob's result is
// dereferenced unchecked, so the knob must exist.
juce::String boundId (VelmoraEditor& editor, const juce::String& knob)
{
    return editor.controlRegistry[editor.findKnob (knob)->slider.get()];
}

// An operator's bytes start at operatorOffset(op), and byte indexes into that block. For example,
// op 2 with kOpDetune reads operatorOffset(2) + kOpDetune.
int operatorByte (VelmoraProcessor& processor, int op, int byte)
{
    return processor.fmVoice.current()[(size_t) velmora::FmVoiceData::operatorOffset (op) + (size_t) byte];
}
} // namespace synthpanel_test

using namespace synthpanel_test;

// Item id 1 is the shared model ("All"); other ids give a string its own model. The panel shows
// the last string given its own model, and every other string with its own model shows only as a
// ghost envelope.
TEST (SynthPanelBindings, OscAFollowsTheStringWithItsOwnModelAndReturnsToTheShared)
{
    OpenEditor open;
    auto& editor = *open.editor;
    EXPECT_EQ (editor.boundOscAString, -1);
    EXPECT_EQ (boundId (editor, "mi_harm"), "mi_harm");

    // String 5 plays its own model before string 3 gets one: it is drawn behind string 3's.
    chooseModel (open, 5, 4);
    chooseModel (open, 3, 3);
    // boundOscAString counts from 0, so string 3 is index 2.
    EXPECT_EQ (editor.boundOscAString, 2);
    for (const char* knob : {"mi_harm", "mi_timbre", "mi_morph", "osc_a_level"})
    {
        EXPECT_EQ (boundId (editor, knob), juce::String (knob) + "_s3");
        // Rebinding moves all four knobs onto string 3's ids and recolours their thumbs together.
        EXPECT_EQ (editor.findKnob (knob)->slider->findColour (juce::Slider::thumbColourId).getARGB(), 0xffff5fd6u);
    }
    // The knob now moves string 3's own parameter.
    editor.findKnob ("mi_harm")->slider->setValue (77.0, juce::sendNotificationSync);
    // plain reads the parameter's unnormalised value, so 77 on the knob lands as about 77 on
    // mi_harm_s3.
    EXPECT_NEAR (open.plain ("mi_harm_s3"), 77.0f, 0.5f);

    const auto& ghosts = editor.oscAScreen->ghostEnvelopes;
    // The first ghost is the shared set (shared ids, lime); the second is string 5, drawn with its
    // own ids and colour.
    ASSERT_EQ (ghosts.size(), 2);
    EXPECT_EQ (ghosts[0].attackId, "osc_a_attack");
    EXPECT_EQ (ghosts[0].colour, Palette::lime);
    EXPECT_EQ (ghosts[1].releaseId, "osc_a_release_s5");
    EXPECT_EQ (ghosts[1].colour.getARGB(), 0xffb784ffu);
    EXPECT_TRUE (editor.oscAScreen->watchedIdsForTesting().contains ("osc_a_decay_s5"));
    EXPECT_EQ (editor.findCaption ("mi_model_s3")->findColour (juce::Label::textColourId).getARGB(), 0xffff5fd6u);
    // Only the bound string's caption takes its colour; string 5's caption stays dim, while its
    // combo text carries string 5's colour.
    EXPECT_EQ (editor.findCaption ("mi_model_s5")->findColour (juce::Label::textColourId), Palette::textDim);
    EXPECT_EQ (open.control ("mi_model_s5").findColour (juce::ComboBox::textColourId).getARGB(), 0xffb784ffu);

    // Another string back to "All" leaves string 3 shown; string 3 back to "All" returns to the shared set.
    chooseModel (open, 5, 1);
    // Dropping string 5's own model leaves the binding on index 2 and removes its ghost, leaving
    // the shared one.
    EXPECT_EQ (editor.boundOscAString, 2);
    EXPECT_EQ (editor.oscAScreen->ghostEnvelopes.size(), 1);
    chooseModel (open, 3, 1);
    EXPECT_EQ (editor.boundOscAString, -1);
    EXPECT_EQ (boundId (editor, "mi_morph"), "mi_morph");
    EXPECT_TRUE (editor.oscAScreen->ghostEnvelopes.isEmpty());
    EXPECT_EQ (editor.findKnob ("mi_harm")->slider->findColour (juce::Slider::thumbColourId), Palette::lime);

    // Outside 0..5, or a string on the shared model, binds the shared set.
    for (int n : {-7, 6, 99, 1})
    {
        // bindOscAPanel takes a 0-based index. Index 1 is on the shared model here, so it falls
        // back to the shared set like the out-of-range values do.
        editor.bindOscAPanel (n);
        EXPECT_EQ (editor.boundOscAString, -1) << n;
    }
}

TEST (SynthPanelBindings, TheEngineSwapsItsGroupsAndCaptionsOnce)
{
    OpenEditor open;
    auto& editor = *open.editor;
    open.hostSets ("engine", 1.0f);
    ASSERT_TRUE (editor.oscAScreen->isVisible());
    EXPECT_FALSE (editor.operatorPicture->isVisible());
    EXPECT_EQ (editor.findCaption ("macro1")->getText(), "WARMTH");

    open.hostSets ("engine", 0.0f);
    EXPECT_FALSE (editor.oscAScreen->isVisible());
    EXPECT_FALSE (open.control ("mi_model_s2").isVisible());
    EXPECT_FALSE (editor.stringsLabel.isVisible());
    EXPECT_TRUE (editor.operatorPicture->isVisible());
    EXPECT_TRUE (editor.operatorSliders[4].isVisible());
    EXPECT_TRUE (open.control ("dx_op6").isVisible());
    EXPECT_TRUE (editor.nerdPanel->fmTitles);
    EXPECT_TRUE (editor.engineButtons[0].getToggleState());
    const char* fmNames[] = {"TONE", "BITE", "ATTACK", "SHINE", "SPACE"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (editor.findCaption ("macro" + juce::String (i + 1))->getText(), fmNames[i]);
    EXPECT_EQ (open.control<juce::SettableTooltipClient> ("macro2").getTooltip(), "feedback");

    // The same engine again changes nothing, not even a caption someone else wrote since.
    editor.findCaption ("macro1")->setText ("X", juce::dontSendNotification);
    // With the engine unchanged, the call with false leaves the hand-written caption alone, and
    // the call with true writes the FM names again.
    editor.showEngineGroups (false);
    EXPECT_EQ (editor.findCaption ("macro1")->getText(), "X");
    editor.showEngineGroups (true);
    EXPECT_EQ (editor.findCaption ("macro1")->getText(), "TONE");

    // The engine buttons set the parameter.
    editor.engineButtons[1].triggerClick();
    // The click's parameter change reaches the editor through the message loop, so messages are
    // dispatched before the visibility checks.
    velmora::test::dispatchPendingMessages();
    EXPECT_EQ (open.plain ("engine"), 1.0f);
    EXPECT_TRUE (editor.oscAScreen->isVisible());
    EXPECT_FALSE (editor.nerdPanel->fmTitles);
}

// Item ids are 1-based while getItemText takes a 0-based index. A label is the two-digit slot
// number, two spaces and the display name with its trailing spaces trimmed. Slots past the bank
// count read "--" and are disabled.
TEST (SynthPanelBindings, ThePatchListShowsTheBankAndDisablesEmptySlots)
{
    OpenEditor open;
    auto& bank = open.processor->fmBank;
    bank.count = 20;
    for (int v = 0; v < 20; ++v)
    {
        const juce::String name = "Voice " + juce::String (v + 1) + "  ";
        for (int i = 0; i < velmora::FmVoiceData::kNameLength; ++i)
            bank.voices[(size_t) v][(size_t) (velmora::FmVoiceData::kDisplayName + i)] = (uint8_t) (i < name.length() ? name[i] : ' ');
        // The raw name bytes are never shown.
        bank.voices[(size_t) v][(size_t) velmora::FmVoiceData::kName] = 0x07;
    }
    open.editor->refreshPatchList();
    auto& box = open.control<juce::ComboBox> ("dx_patch");
    EXPECT_EQ (box.getItemText (0), "01  Voice 1");
    EXPECT_EQ (box.getItemText (19), "20  Voice 20");
    EXPECT_TRUE (box.isItemEnabled (20));
    for (int k = 21; k <= 32; ++k)
    {
        EXPECT_EQ (box.getItemText (k - 1), juce::String (k) + "  --");
        EXPECT_FALSE (box.isItemEnabled (k));
    }
    EXPECT_EQ (open.editor->bankCountSeen, 20);
}

// Slider 2 shows detune offset by 7: stored 0 shows -7, and setting 7 writes 7 + 7 = 14. Slider 0
// shows coarse directly.
TEST (SynthPanelBindings, TheOperatorPanelReadsAndWritesTheVoice)
{
    OpenEditor open;
    auto& editor = *open.editor;
    auto& processor = *open.processor;
    processor.setFmVoiceByte (2, velmora::FmVoiceData::kOpDetune, 0);
    processor.setFmVoiceByte (2, velmora::FmVoiceData::kOpCoarse, 5);
    editor.operatorPicture->onOperatorClick (2);
    EXPECT_EQ (editor.operatorTitle.getText(), "OP 3");
    EXPECT_EQ (editor.operatorSliders[2].getValue(), -7.0);
    EXPECT_EQ (editor.operatorSliders[0].getValue(), 5.0);
    EXPECT_EQ (editor.operatorPicture->selectedOperator, 2);
    EXPECT_EQ (editor.fmVoiceVersionSeen, processor.fmVoice.changeCount());

    // The editor's own write is marked seen, so the next tick does not reload the panel; a
    // change made elsewhere is not.
    editor.operatorSliders[2].setValue (7.0, juce::sendNotificationSync);
    EXPECT_EQ (operatorByte (processor, 2, velmora::FmVoiceData::kOpDetune), 14);
    // The editor's own write is counted as seen, so refreshOperatorPanel would not reload the
    // panel over the value just set.
    EXPECT_EQ (editor.fmVoiceVersionSeen, processor.fmVoice.changeCount());
    auto voice = processor.fmVoice.current();
    voice[(size_t) velmora::FmVoiceData::operatorOffset (2) + velmora::FmVoiceData::kOpCoarse] = 9;
    processor.setFmVoice (voice);
    EXPECT_NE (editor.fmVoiceVersionSeen, processor.fmVoice.changeCount());
    editor.refreshOperatorPanel();
    EXPECT_EQ (editor.operatorSliders[0].getValue(), 9.0);

    // No operator selected: zeros, and no write.
    editor.selectedOperator = 6;
    editor.refreshOperatorPanel();
    EXPECT_EQ (editor.operatorSliders[0].getValue(), 0.0);
    const int before = processor.fmVoice.changeCount();
    editor.operatorSliders[1].setValue (50.0, juce::sendNotificationSync);
    EXPECT_EQ (processor.fmVoice.changeCount(), before);
}

// Node 3's y writes level 4 (kOpEgLevels + 3) and node 0's x writes rate 1. Each proportion is
// scaled by 99, rounded and clamped to 0..99.
TEST (SynthPanelBindings, TheOperatorEnvelopeWritesOnlyRatesAndLevelsOfZeroTo99)
{
    OpenEditor open;
    auto& editor = *open.editor;
    auto& processor = *open.processor;
    auto& nodes = editor.operatorEnvGraph->nodes;
    ASSERT_EQ (nodes.size(), 4u);
    editor.selectedOperator = 1;

    struct Case
    {
        float proportion;
        int byte;
    };
    // 0.5 × 99 = 49.5 rounds to 50; 1.7 and 1e30 clamp to 99; -0.4 clamps to 0.
    const Case cases[] = {{0.5f, 50}, {1.0f, 99}, {1.7f, 99}, {-0.4f, 0}, {1.0e30f, 99}};
    for (const auto& c : cases)
    {
        nodes[3].y.setProportion (c.proportion);
        EXPECT_EQ (operatorByte (processor, 1, velmora::FmVoiceData::kOpEgLevels + 3), c.byte) << c.proportion;
        nodes[0].x.setProportion (c.proportion);
        EXPECT_EQ (operatorByte (processor, 1, velmora::FmVoiceData::kOpEgRates), c.byte) << c.proportion;
    }
    // A non-finite value is no value.
    nodes[0].x.setProportion (0.2f);
    // Each non-finite proportion is dropped, so the byte keeps 20 (0.2 × 99 = 19.8 rounded) and
    // the node reads back 20/99 from the byte.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()})
        nodes[0].x.setProportion (bad);
    EXPECT_EQ (operatorByte (processor, 1, velmora::FmVoiceData::kOpEgRates), 20);
    EXPECT_NEAR (nodes[0].x.getProportion(), 20.0f / 99.0f, 1e-6f);
    EXPECT_EQ (editor.fmVoiceVersionSeen, processor.fmVoice.changeCount());

    // With no operator selected the graph shows zero.
    editor.selectedOperator = -1;
    EXPECT_EQ (nodes[0].x.getProportion(), 0.0f);
}

// Modes live in the state tree as "pitchmode_" plus the knob id, so they travel with
// getStateInformation. A stored 7 reads back as the top mode 2, and text that is not a number
// reads as 0.
TEST (SynthPanelBindings, PitchModesComeBackFromTheSavedState)
{
    juce::MemoryBlock saved;
    {
        OpenEditor open;
        open.processor->storePitchMode ("sub_pitch", 1);
        open.processor->parameters.state.setProperty ("pitchmode_fx_tx_pitch", 7, nullptr);
        open.processor->parameters.state.setProperty ("pitchmode_fx_wp_tune", "loud", nullptr);
        open.processor->getStateInformation (saved);
    }
    OpenEditor open (juce::AudioProcessor::wrapperType_VST3,
                     [&saved] (VelmoraProcessor& p) { p.setStateInformation (saved.getData(), (int) saved.getSize()); });
    auto& editor = *open.editor;
    const auto modeOf = [&editor] (const char* id) { return static_cast<PitchSlider&> (*editor.findKnob (id)->slider).mode; };
    EXPECT_EQ (modeOf ("sub_pitch"), 1);
    // Mode 1 captions as "Pitch 5th" and mode 2 as "Pitch fine".
    EXPECT_EQ (editor.findCaption ("sub_pitch")->getText(), "Pitch 5th");
    EXPECT_EQ (modeOf ("fx_tx_pitch"), 2);
    EXPECT_EQ (editor.findCaption ("fx_tx_pitch")->getText(), "Pitch fine");
    EXPECT_EQ (modeOf ("fx_wp_tune"), 0);
    // The restored modes are numbers in the tree, never text shared with the parsed document.
    EXPECT_TRUE (open.processor->parameters.state.getProperty ("pitchmode_sub_pitch").isInt());

    // A click on the caption steps the mode and stores it.
    static_cast<PitchSlider&> (*editor.findKnob ("sub_pitch")->slider).setMode (2);
    EXPECT_EQ (open.processor->pitchMode ("sub_pitch"), 2);
    EXPECT_EQ (editor.findCaption ("sub_pitch")->getText(), "Pitch fine");

    struct Case
    {
        juce::var stored;
        int mode;
    };
    // pitchMode reads ints, doubles and numeric text with spaces trimmed, and keeps results in
    // 0..2. Negatives give 0, 2.9 gives 2, and non-finite or empty values give 0.
    const Case cases[] = {{-3, 0}, {2.9, 2}, {"1", 1}, {" 2 ", 2}, {"1e999", 0}, {"nan", 0}, {juce::var(), 0}};
    for (const auto& c : cases)
    {
        open.processor->parameters.state.setProperty ("pitchmode_x", c.stored, nullptr);
        EXPECT_EQ (open.processor->pitchMode ("x"), c.mode) << c.stored.toString();
    }
}

// Turning the noise on from level 0 sets 15. Turning it on from a nonzero level, or turning it
// off, keeps the level.
TEST (SynthPanelBindings, NoiseTurnedOnFromSilenceComesUpAt15)
{
    OpenEditor open;
    auto& toggle = open.control<juce::Button> ("noise_on");
    struct Case
    {
        float level;
        bool on;
        float after;
    };
    const Case cases[] = {{0.0f, true, 15.0f}, {30.0f, true, 30.0f}, {0.0f, false, 0.0f}, {40.0f, false, 40.0f}};
    for (const auto& c : cases)
    {
        open.hostSets ("noise_level", c.level);
        toggle.setToggleState (!c.on, juce::sendNotificationSync);
        // Setting the toggle state can itself change the level, so the case's level is written
        // again before the click under test.
        open.hostSets ("noise_level", c.level);
        toggle.triggerClick();
        velmora::test::dispatchPendingMessages();
        ASSERT_EQ (toggle.getToggleState(), c.on);
        EXPECT_NEAR (open.plain ("noise_level"), c.after, 0.01f) << c.level << " " << c.on;
    }
}

// lfoPhase(0) reads the first published phase, and indices 3 and -1 both read the second. The beat
// and running flag come from shownBeat and shownRunning.
TEST (SynthPanelBindings, ScreensReadPublishedValuesOnly)
{
    OpenEditor open;
    auto& editor = *open.editor;
    auto& modulation = open.processor->modulation;
    modulation.editorLfoPhase[0].store (0.25f);
    modulation.editorLfoPhase[1].store (0.75f);
    ASSERT_TRUE (editor.motionScreen->lfoPhase != nullptr);
    EXPECT_EQ (editor.motionScreen->lfoPhase (0), 0.25f);
    EXPECT_EQ (editor.motionScreen->lfoPhase (3), 0.75f);
    EXPECT_EQ (editor.motionScreen->lfoPhase (-1), 0.75f);
    open.processor->shownBeat.store (12.5);
    open.processor->shownRunning.store (true);
    EXPECT_EQ (editor.motionScreen->beatPosition(), 12.5);
    EXPECT_TRUE (editor.motionScreen->isPlaying());

    // The scope feed fills at most the ring's 2048 entries, and nothing for a negative count.
    std::vector<float> buffer (5000, 7.0f);
    // Only the first 2048 entries are written (zeros, with nothing fed yet); entry 2048 keeps its
    // 7.
    editor.engineScreen->waveformSource (buffer.data(), 5000);
    EXPECT_EQ (buffer[2047], 0.0f);
    EXPECT_EQ (buffer[2048], 7.0f);
    std::fill (buffer.begin(), buffer.end(), 7.0f);
    editor.engineScreen->waveformSource (buffer.data(), -3);
    EXPECT_EQ (buffer[0], 7.0f);
}

// Combo item ids equal channel numbers both ways. Id 0, meaning nothing selected, leaves the
// parameter at 3.
TEST (SynthPanelBindings, TheMidiChannelBoxSetsTheChannel)
{
    if constexpr (!velmora::isMidiEdition)
        GTEST_SKIP() << "the instrument edition sends no MIDI";
    OpenEditor open;
    auto& box = open.control<juce::ComboBox> ("midi_channel");
    box.setSelectedId (9, juce::sendNotificationSync);
    EXPECT_EQ (open.plain ("midi_channel"), 9.0f);
    open.hostSets ("midi_channel", 3.0f);
    EXPECT_EQ (box.getSelectedId(), 3);
    // Nothing selected sets nothing.
    box.setSelectedId (0, juce::sendNotificationSync);
    EXPECT_EQ (open.plain ("midi_channel"), 3.0f);

    // The monitor is connected; before the processor has a sample rate no note has an age.
    auto& monitor = *open.editor->midiMonitor;
    open.processor->lastNoteSample[2].store (10);
    open.processor->monitorNote[2].store (64);
    EXPECT_EQ (monitor.noteOf (2), 64);
    // ageOf gives -1 until a sample rate exists, even with a stored note sample.
    EXPECT_EQ (monitor.ageOf (2), -1.0f);
}
