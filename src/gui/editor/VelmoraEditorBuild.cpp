// The construction functions and the controls of the header, chord-block, stream and engine rows.
#include "gui/editor/VelmoraEditor.h"

#include "gui/look/EnvGraph.h"
#include "gui/look/Fonts.h"
#include "processor/VelmoraProcessor.h"

#include <algorithm>
#include <cmath>

using velmora::scheme::Palette;
using namespace velmora::editor;

namespace
{
using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;

// Buttons drawn as one row: each edge that meets a neighbour is square.
template <size_t N>
void connectEdgesInRow (std::array<juce::TextButton, N>& row)
{
    // Each button gets its flags from its position: the first gets only its right edge joined, the
    // last only its left, and the middle ones both. For N = 3 that gives right, left+right, left.
    // With N = 1 no flags are set, so a lone button keeps its rounded corners.
    for (size_t i = 0; i < N; ++i)
    {
        int flags = 0;
        if (i > 0)
            flags |= juce::Button::ConnectedOnLeft;
        if (i + 1 < N)
            flags |= juce::Button::ConnectedOnRight;
        row[i].setConnectedEdges (flags);
    }
}

// The item of a value list that a parameter value selects: the last whose value matches.
int choiceIndexForValue (const std::vector<int>& values, float value)
{
    // A NaN or infinite value reads as 0. Any other value is rounded to the nearest whole number,
    // so 2.6 looks for 3.
    const int wanted = std::isfinite (value) ? (int) std::lround (value) : 0;
    // Starting at 0 means a value that is not in the list selects the first item. The loop keeps
    // the last match, so values {0, 4, 4} with 4 give index 2.
    int index = 0;
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i] == wanted)
            index = (int) i;
    return index;
}
} // namespace

//==============================================================================
// Construction functions.

template <size_t N>
std::unique_ptr<juce::ParameterAttachment> VelmoraEditor::attachButtonRow (const juce::String& id,
                                                                          std::array<juce::TextButton, N>& buttons,
                                                                          std::function<void()> afterUpdate)
{
    // If the id names no parameter, the caller gets a null attachment, so it must check before
    // calling sendInitialUpdate.
    auto* parameter = parameterState().getParameter (id);
    if (parameter == nullptr)
        return {};
    // The callback holds the button array by reference, so the array must outlive the attachment.
    // The callback runs on every parameter change and also on sendInitialUpdate. The state's undo
    // manager is handed to the attachment for the values it sets.
    return std::make_unique<juce::ParameterAttachment> (
        *parameter,
        [&buttons, afterUpdate] (float value)
        {
            // Exactly one button of the row is lit: the rounded choice's.
            const int r = std::isfinite (value) ? (int) std::lround (value) : 0;
            for (size_t i = 0; i < N; ++i)
                buttons[i].setToggleState (r == (int) i, juce::dontSendNotification);
            // afterUpdate runs only after the toggle states are set, so it already sees the newly
            // lit button.
            if (afterUpdate)
                afterUpdate();
        },
        parameterState().undoManager);
}

void VelmoraEditor::name (juce::Component& component, const juce::String& componentId)
{
    // The component ID and the controlsByName key are the same string, so a lookup by name and the
    // component's own ID always agree.
    component.setComponentID (componentId);
    // Assigning through operator[] means a second control registered under the same name replaces
    // the first.
    controlsByName[componentId] = &component;
}

void VelmoraEditor::setTooltipOf (const juce::String& controlName, const juce::String& tooltip)
{
    // The dynamic_cast gives null both for a null control and for a component that cannot take a
    // tooltip, so an unknown name or a plain component is ignored silently.
    if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (findControl (controlName)))
        client->setTooltip (tooltip);
}

void VelmoraEditor::addToContent (juce::Component& component)
{
    component.setVisible (true);
    // The component is added to whatever currentParent points at when the call is made, so each
    // build step must set currentParent before it creates its controls.
    currentParent->addAndMakeVisible (component);
}

void VelmoraEditor::makeCaption (juce::Label& label, const juce::String& text, juce::Justification justification)
{
    // Captions are static text: 13 pt bold sans in the dim text colour, placed with the caller's
    // justification.
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (justification);
    label.setFont (quorin::sansFont (13.0f, juce::Font::bold));
    label.setColour (juce::Label::textColourId, Palette::textDim);
    addToContent (label);
}

void VelmoraEditor::makeLocalKnob (juce::Slider& slider, juce::Label& label, const juce::String& caption, double minimum,
                                   double maximum, double step, const juce::String& suffix, double doubleClickValue)
{
    // Local knobs have no parameter attachment. Their range, step, suffix and reset value come
    // only from the arguments, and their value lives in the slider itself.
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 64, 18);
    slider.setRange (minimum, maximum, step);
    slider.setTextValueSuffix (suffix);
    // An Alt-double-click jumps to doubleClickValue. For example, the Spread knob returns to 25
    // ms.
    slider.setDoubleClickReturnValue (true, doubleClickValue, juce::ModifierKeys::altModifier);
    // A drag of 200 pixels sweeps the whole range.
    slider.setMouseDragSensitivity (200);
    addToContent (slider);
    label.setText (caption, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setFont (quorin::sansFont (13.0f, juce::Font::bold));
    addToContent (label);
}

KnobControl& VelmoraEditor::makeParamKnob (const juce::String& id, const juce::String& caption, const juce::String& controlName)
{
    // knobs owns each KnobControl through a unique_ptr, so the returned reference and the pointers
    // stored in knobsByName stay valid as the vector grows.
    auto& control = *knobs.emplace_back (std::make_unique<KnobControl>());
    control.slider = std::make_unique<MidiSlider>();
    control.caption = std::make_unique<juce::Label>();
    auto& slider = *control.slider;
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 62, 16);
    addToContent (slider);
    auto& state = parameterState();
    auto* parameter = state.getParameter (id);
    control.attachment.reset();
    // With an unknown id the knob is still built, shown and named, but it has no attachment, and
    // setParameterDefault receives null.
    if (parameter != nullptr)
        control.attachment = std::make_unique<SliderAttachment> (state, id, slider);
    slider.setParameterDefault (parameter);
    control.caption->setText (caption, juce::dontSendNotification);
    control.caption->setJustificationType (juce::Justification::centred);
    control.caption->setFont (quorin::sansFont (12.0f, juce::Font::bold));
    addToContent (*control.caption);

    // A non-empty controlName overrides the parameter id as the registry key. The slider, its
    // ".caption" label and the knob entry are all filed under that same key.
    const auto key = controlName.isNotEmpty() ? controlName : id;
    name (slider, key);
    control.caption->setComponentID (key + ".caption");
    captionsByName[key] = control.caption.get();
    knobsByName[key] = &control;
    return control;
}

ComboControl& VelmoraEditor::makeParamCombo (const juce::String& id, const juce::String& caption, const juce::StringArray& items)
{
    auto& control = *combos.emplace_back (std::make_unique<ComboControl>());
    // Item ids are the index plus one, because id 0 means no selection in a ComboBox. Empty
    // strings are left out of the list, but they still use up their index.
    for (int i = 0; i < items.size(); ++i)
        if (items[i].isNotEmpty())
            control.box.addItem (items[i], i + 1);
    addToContent (control.box);
    if (parameterState().getParameter (id) != nullptr)
        control.attachment = std::make_unique<ComboBoxAttachment> (parameterState(), id, control.box);
    control.caption.setText (caption, juce::dontSendNotification);
    control.caption.setJustificationType (juce::Justification::centred);
    control.caption.setFont (quorin::sansFont (12.0f, juce::Font::bold));
    addToContent (control.caption);
    // Combos are registered by parameter id only. They get a caption entry but no knob entry.
    name (control.box, id);
    control.caption.setComponentID (id + ".caption");
    captionsByName[id] = &control.caption;
    return control;
}

ToggleControl& VelmoraEditor::makeParamToggle (const juce::String& id, const juce::String& text, const juce::String& controlName)
{
    auto& control = *toggles.emplace_back (std::make_unique<ToggleControl>());
    control.toggle.setButtonText (text);
    control.toggle.setColour (juce::ToggleButton::textColourId, Palette::text);
    control.toggle.setColour (juce::ToggleButton::tickColourId, Palette::lime);
    addToContent (control.toggle);
    if (parameterState().getParameter (id) != nullptr)
        control.attachment = std::make_unique<ButtonAttachment> (parameterState(), id, control.toggle);
    // As with knobs, a non-empty controlName replaces the id as the name the toggle is registered
    // under.
    name (control.toggle, controlName.isNotEmpty() ? controlName : id);
    return control;
}

KnobControl& VelmoraEditor::makeChoiceSlider (const juce::String& id, const juce::String& caption, const juce::StringArray& items,
                                              std::vector<int> values)
{
    // The slider's position is an item index from 0 to n - 1, and the parameter holds
    // itemValues[index]. For example, items {A, B, C} with values {1, 2, 4}: a parameter value of
    // 4 shows "C", and turning the knob to B writes 2.
    auto& control = *knobs.emplace_back (std::make_unique<KnobControl>());
    auto owned = std::make_unique<ChoiceSlider>();
    auto& slider = *owned;
    control.slider = std::move (owned);
    control.caption = std::make_unique<juce::Label>();

    // With no values given, each item stands for its own index, so the mapping is 0, 1, 2 and so
    // on.
    if (values.empty())
        for (int i = 0; i < items.size(); ++i)
            values.push_back (i);
    slider.choices = items;
    slider.itemValues = std::move (values);
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 62, 16);
    // The top of the range is kept at least 1, so a one-item list still gets a range from 0 to 1
    // rather than an empty one.
    slider.setRange (0.0, (double) std::max (items.size() - 1, 1), 1.0);

    const auto clampIndex = [&slider] (double v)
    {
        // The last valid index comes from itemValues, and is floored at 0 when the list is empty.
        const int last = std::max ((int) slider.itemValues.size(), 1) - 1;
        // A NaN value becomes 0. Any other value is rounded and then clamped, so 2.7 becomes 3,
        // and then the last index if there are only three items.
        return std::clamp (std::isfinite (v) ? (int) std::lround (v) : 0, 0, last);
    };
    slider.textFromValueFunction = [&slider, clampIndex] (double v)
    {
        // The index is also capped by the number of choices, in case there are more values than
        // labels. It is -1 when there are no labels, which shows empty text.
        const int i = std::min (clampIndex (v), slider.choices.size() - 1);
        return i >= 0 ? slider.choices[i] : juce::String();
    };
    slider.onValueChange = [&slider, clampIndex]
    {
        // updatingFromParameter stops a move caused by the parameter from being written back to
        // the parameter. A slider with no parameter, or with no values, never writes.
        if (slider.updatingFromParameter || slider.attachment == nullptr || slider.itemValues.empty())
            return;
        // Each index change is sent as one complete begin, set and end gesture, carrying the
        // mapped value rather than the index.
        slider.attachment->setValueAsCompleteGesture ((float) slider.itemValues[(size_t) clampIndex (slider.getValue())]);
    };
    if (auto* parameter = parameterState().getParameter (id))
    {
        slider.attachment = std::make_unique<juce::ParameterAttachment> (
            *parameter,
            [&slider] (float value)
            {
                // The flag is set only while this callback runs and is restored when the setter
                // goes out of scope.
                const juce::ScopedValueSetter<bool> updating (slider.updatingFromParameter, true);
                // The parameter value is turned back into an index through the last matching entry
                // in itemValues. An unmatched value lands on item 0.
                slider.setValue ((double) choiceIndexForValue (slider.itemValues, value), juce::dontSendNotification);
            },
            parameterState().undoManager);
        // This pushes the stored parameter value in now, so the knob opens on the current choice
        // instead of index 0.
        slider.attachment->sendInitialUpdate();
    }
    // The text box is refreshed here too, which covers the case where there is no parameter and no
    // update was sent.
    slider.updateText();

    addToContent (slider);
    control.caption->setText (caption, juce::dontSendNotification);
    control.caption->setJustificationType (juce::Justification::centred);
    control.caption->setFont (quorin::sansFont (12.0f, juce::Font::bold));
    addToContent (*control.caption);
    registerControl (slider, id);

    name (slider, id);
    control.caption->setComponentID (id + ".caption");
    captionsByName[id] = control.caption.get();
    knobsByName[id] = &control;
    return control;
}

ChoiceBox& VelmoraEditor::makeChoiceBox (const juce::String& id, const juce::StringArray& items, std::vector<int> values)
{
    auto& box = *choiceBoxes.emplace_back (std::make_unique<ChoiceBox>());
    // The mapping between the parameter and the items and values is set up by ChoiceBox::attach.
    // Here the box is only added and registered under its id.
    ChoiceBox::attach (box, parameterState(), id, items, parameterState().undoManager, std::move (values));
    addToContent (box);
    name (box, id);
    return box;
}

KnobControl& VelmoraEditor::makePitchKnob (const juce::String& id)
{
    auto& control = *knobs.emplace_back (std::make_unique<KnobControl>());
    control.slider = std::make_unique<PitchSlider>();
    control.caption = std::make_unique<PitchLabel>();
    // The names and registry entries are set before bindPitchSlider, which does the styling, the
    // parameter attachment and the mode wiring.
    name (*control.slider, id);
    control.caption->setComponentID (id + ".caption");
    captionsByName[id] = control.caption.get();
    knobsByName[id] = &control;
    bindPitchSlider (control, id);
    return control;
}

void VelmoraEditor::bindPitchSlider (KnobControl& control, const juce::String& id)
{
    // These casts depend on the slider and caption having been created as PitchSlider and
    // PitchLabel, as makePitchKnob does.
    auto& slider = static_cast<PitchSlider&> (*control.slider);
    auto& label = static_cast<PitchLabel&> (*control.caption);
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 62, 16);
    // These two are added to content directly, not to currentParent.
    content.addAndMakeVisible (slider);
    // Resetting first drops any earlier attachment, so binding the same control again rebuilds it
    // rather than stacking a second one.
    control.attachment.reset();
    auto* parameter = parameterState().getParameter (id);
    if (parameter != nullptr)
        control.attachment = std::make_unique<SliderAttachment> (parameterState(), id, slider);
    slider.setParameterDefault (parameter);

    label.slider = &slider;
    label.setJustificationType (juce::Justification::centred);
    label.setFont (quorin::sansFont (12.0f, juce::Font::bold));
    content.addAndMakeVisible (label);

    slider.onModeChange = [this, &slider, &label, id]
    {
        // Mode 1 shows "Pitch 5th", mode 2 shows "Pitch fine", and any other mode shows plain
        // "Pitch". The mode is also saved in the processor under this id.
        const int m = slider.mode;
        const juce::String text = juce::String ("Pitch") + (m == 1 ? " 5th" : m == 2 ? " fine" : "");
        // The font shrinks in 0.5 pt steps from 12 pt, stopping at 8 pt, until the text fits the
        // label width minus 2. A label narrower than 1 pixel, which has not been laid out yet,
        // keeps 12 pt.
        float size = 12.0f;
        while (label.getWidth() >= 1 && size > 8.0f
               && quorin::sansFont (size, juce::Font::bold).getStringWidthFloat (text) > (float) (label.getWidth() - 2))
            size -= 0.5f;
        label.setFont (quorin::sansFont (size, juce::Font::bold));
        label.setText (text, juce::dontSendNotification);
        // The untrimmed caption is also kept in the label's "full" property.
        label.getProperties().set ("full", text);
        processor.storePitchMode (id, m);
    };
    // The handler is installed before this call, so restoring the mode the processor saved for
    // this id goes through the same handler.
    slider.setMode (processor.pitchMode (id));
}

std::unique_ptr<EnvGraph> VelmoraEditor::makeEnvGraph (const juce::String& first, const juce::String& second,
                                                       const juce::String& third, const juce::String& fourth,
                                                       const juce::String& title)
{
    auto graph = std::make_unique<EnvGraph>();
    // An unknown id gives an empty ParamLink. Otherwise a SliderLink is made that ties the
    // parameter to this graph. envelopeLinks owns it, so it outlives this function.
    const auto link = [this, &graph] (const juce::String& id) -> ParamLink
    {
        if (parameterState().getParameter (id) == nullptr)
            return {};
        // graph is captured by reference to the unique_ptr. The graph object itself is on the
        // heap, so the links keep pointing at it after it is returned.
        auto& made = *envelopeLinks.emplace_back (std::make_unique<SliderLink> (parameterState(), id, *graph));
        return made;
    };
    std::vector<EnvGraph::Node> nodes;
    // The first node always carries one link and the value 1.
    nodes.push_back ({link (first), {}, 1.0f});
    // When third is given, the middle node carries two links, second and third, and the value 1.
    // Otherwise it carries only second and the value 0. A fourth node with the value 0 is added
    // only when fourth is given.
    if (third.isNotEmpty())
        nodes.push_back ({link (second), link (third), 1.0f});
    else
        nodes.push_back ({link (second), {}, 0.0f});
    if (fourth.isNotEmpty())
        nodes.push_back ({link (fourth), {}, 0.0f});
    graph->setNodes (std::move (nodes));
    graph->title = title;
    // The graph becomes a child of currentParent here, while the caller takes ownership of it
    // through the returned pointer.
    addToContent (*graph);
    return graph;
}

void VelmoraEditor::styleFader (juce::Slider& slider)
{
    // Faders have no text box and no popup, and are drawn by tileLookAndFeel.
    slider.setSliderStyle (juce::Slider::LinearVertical);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    slider.setPopupDisplayEnabled (false, false, nullptr);
    slider.setLookAndFeel (&tileLookAndFeel);
}

//==============================================================================
// Header, chord-block section, stream section, sound library and engine.

void VelmoraEditor::buildHeader()
{
    // Play toggles on click, and the attachment keeps its state in step with the "play" parameter.
    playButton.setClickingTogglesState (true);
    playButton.setColour (juce::TextButton::buttonOnColourId, Palette::lime);
    playButton.setColour (juce::TextButton::textColourOnId, Palette::window);
    // The header buttons never take keyboard focus, so focus stays with the editor, which asks for
    // it below.
    playButton.setWantsKeyboardFocus (false);
    addToContent (playButton);
    playAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (parameterState(), "play", playButton);
    playButton.setTooltip ("Play / pause (Space). STOP returns the stream to the beginning.");
    name (playButton, "play");

    stopButton.setWantsKeyboardFocus (false);
    addToContent (stopButton);
    stopButton.setTooltip ("Stop: back to the beginning of the stream");
    name (stopButton, "stop");

    // The undo and redo arrows are set as single Unicode code points.
    undoButton.setButtonText (juce::String::charToString ((juce::juce_wchar) 0x21b6));
    undoButton.setWantsKeyboardFocus (false);
    addToContent (undoButton);
    undoButton.setTooltip ("Undo the last change (Ctrl+Z): a control, a chord or block edit, a route. A sound or progression "
                           "load undoes as one step.");
    name (undoButton, "undo");

    redoButton.setButtonText (juce::String::charToString ((juce::juce_wchar) 0x21b7));
    redoButton.setWantsKeyboardFocus (false);
    addToContent (redoButton);
    redoButton.setTooltip ("Redo (Ctrl+R)");
    name (redoButton, "redo");

    setWantsKeyboardFocus (true);

    // Header dials put an editable text box to the right, are tagged with the "hdrDial" property,
    // attach to the parameter, take its default and are registered under the parameter id.
    const auto headerDial = [this] (MidiSlider& knob, std::unique_ptr<SliderAttachment>& attachment, const char* id, int textWidth)
    {
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::TextBoxRight, false, textWidth, 20);
        knob.setTextBoxIsEditable (true);
        knob.getProperties().set ("hdrDial", true);
        addToContent (knob);
        attachment = std::make_unique<SliderAttachment> (parameterState(), id, knob);
        knob.setParameterDefault (parameterState().getParameter (id));
        name (knob, id);
    };
    headerDial (bpmKnob, bpmAttachment, "bpm", 46);
    headerDial (masterKnob, masterAttachment, "master", 56);
    masterKnob.setTooltip ("Master volume: the whole output. A session keeps it; no sound carries it");

    const char* syncTexts[] = {"INT", "CLOCK", "HOST"};
    const char* syncNames[] = {"syncInt", "syncClock", "syncHost"};
    // The texts and names are matched to the buttons by index.
    for (size_t i = 0; i < syncButtons.size(); ++i)
    {
        syncButtons[i].setButtonText (syncTexts[i]);
        // Clicks do not toggle these buttons, so their lit state comes only from the "sync"
        // parameter through the row attachment.
        syncButtons[i].setClickingTogglesState (false);
        syncButtons[i].setColour (juce::TextButton::buttonOnColourId, Palette::purple);
        addToContent (syncButtons[i]);
        name (syncButtons[i], syncNames[i]);
    }
    connectEdgesInRow (syncButtons);
    syncAttachment = attachButtonRow ("sync", syncButtons, {});
    // The initial update lights the button that matches the stored sync choice when the editor is
    // built.
    if (syncAttachment != nullptr)
        syncAttachment->sendInitialUpdate();

    clockPortBox.setTextWhenNothingSelected ("clock port...");
    // addChildComponent adds the box without showing it. It becomes visible only in the standalone
    // build.
    currentParent->addChildComponent (clockPortBox);
    clockPortBox.setVisible (processor.isStandalone());
    name (clockPortBox, "clockPort");

    headerDial (clockOffsetKnob, clockOffsetAttachment, "clk_offset", 52);
    clockOffsetKnob.setTooltip ("Clock offset: trims where the strums land against the incoming clock");
}

void VelmoraEditor::buildChordBlockSection()
{
    // The diagram, the strum view and the block preview all point at workingBlock, so each of them
    // shows the block being edited.
    chordDiagram.setChord (&workingBlock.chord);
    addToContent (chordDiagram);
    name (chordDiagram, "chordDiagram");

    leftyButton.setClickingTogglesState (true);
    leftyButton.setColour (juce::TextButton::buttonOnColourId, Palette::amber);
    leftyButton.setColour (juce::TextButton::textColourOnId, Palette::window);
    addToContent (leftyButton);
    leftyAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (parameterState(), "lefty", leftyButton);
    name (leftyButton, "lefty");

    const char* captions[] = {"ROOT", "SHAPE", "COLOUR", "STRUM", "BEATS", "PATTERN"};
    for (size_t i = 0; i < blockCaptions.size(); ++i)
    {
        makeCaption (blockCaptions[i], captions[i], juce::Justification::centredLeft);
        // The caption names are the lower-cased text plus ".caption", so "ROOT" becomes
        // "root.caption".
        name (blockCaptions[i], juce::String (captions[i]).toLowerCase() + ".caption");
    }

    chordReadout.setFont (quorin::monoFont (13.0f, juce::Font::bold));
    chordReadout.setColour (juce::Label::textColourId, Palette::screenText);
    addToContent (chordReadout);
    name (chordReadout, "chordReadout");

    // The twelve roots get ids 1 to 12, so C is 1 and B is 12.
    rootBox.addItemList ({"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"}, 1);
    addToContent (rootBox);
    name (rootBox, "root");
    // The six shapes get ids 1 to 6.
    shapeBox.addItemList ({"E-form (6)", "A-form (5)", "C-form (5)", "G-form (6)", "D-form (4)", "Open (auto)"}, 1);
    addToContent (shapeBox);
    name (shapeBox, "shape");
    // colourBox is added and named here but is given no items.
    addToContent (colourBox);
    name (colourBox, "colour");

    const char* strumTexts[] = {"HIT", "DOWN", "UP", "ALT", "RAKE"};
    for (size_t i = 0; i < strumButtons.size(); ++i)
    {
        strumButtons[i].setButtonText (strumTexts[i]);
        strumButtons[i].setClickingTogglesState (false);
        strumButtons[i].setColour (juce::TextButton::buttonOnColourId, Palette::purple);
        addToContent (strumButtons[i]);
        // The strum buttons are named strum0 to strum4 by index.
        name (strumButtons[i], "strum" + juce::String (i));
    }
    connectEdgesInRow (strumButtons);

    patternBox.setText ("choose...", juce::dontSendNotification);
    addToContent (patternBox);
    name (patternBox, "pattern");

    for (size_t i = 0; i < cellButtons.size(); ++i)
    {
        cellButtons[i].setClickingTogglesState (false);
        addToContent (cellButtons[i]);
        name (cellButtons[i], "cell" + juce::String (i));
    }
    addToContent (eighthButton);
    name (eighthButton, "eighths");

    strumView.block = &workingBlock;
    addToContent (strumView);
    name (strumView, "strumView");

    struct LocalKnobRow
    {
        const char* caption;
        double minimum, maximum, step;
        const char* suffix;
        double doubleClickValue;
        const char* name;
    };
    // The rows fill blockKnobs in order, each giving the caption, range, step, suffix,
    // Alt-double-click value and registry name. For example, Human runs from 0 to 30 ms in 0.1
    // steps and resets to 4.
    static constexpr LocalKnobRow localKnobs[] = {{"Spread", 0.0, 500.0, 1.0, " ms", 25.0, "strumSpread"},
                                                  {"Human", 0.0, 30.0, 0.1, " ms", 4.0, "strumHuman"},
                                                  {"Accent", 0.0, 100.0, 1.0, " %", 50.0, "strumAccent"},
                                                  {"Life", 0.0, 100.0, 1.0, " %", 40.0, "strumLife"}};
    for (size_t i = 0; i < blockKnobs.size(); ++i)
    {
        const auto& row = localKnobs[i];
        makeLocalKnob (blockKnobs[i], blockKnobCaptions[i], row.caption, row.minimum, row.maximum, row.step, row.suffix,
                       row.doubleClickValue);
        name (blockKnobs[i], row.name);
        name (blockKnobCaptions[i], juce::String (row.name) + ".caption");
    }

    // The ten beat lengths get ids 1 to 10, so "0.5" is 1 and "16" is 10.
    beatsBox.addItemList ({"0.5", "1", "1.5", "2", "3", "4", "6", "8", "12", "16"}, 1);
    addToContent (beatsBox);
    name (beatsBox, "beats");

    // Ring does not toggle on click, so its lit state has to be set elsewhere.
    ringButton.setClickingTogglesState (false);
    ringButton.setColour (juce::TextButton::buttonOnColourId, Palette::amber);
    ringButton.setColour (juce::TextButton::textColourOnId, Palette::window);
    addToContent (ringButton);
    name (ringButton, "ring");

    addButton.setColour (juce::TextButton::buttonColourId, Palette::purple.withAlpha (0.35f));
    addToContent (addButton);
    name (addButton, "add");

    blockPreview.block = &workingBlock;
    addToContent (blockPreview);
    name (blockPreview, "blockPreview");
}

void VelmoraEditor::buildStreamSection()
{
    // The lane is handed a pointer to the processor's editorStream rather than a copy of it.
    streamLane.setStream (&processor.editorStream);
    addToContent (streamLane);
    name (streamLane, "streamLane");

    progressionsBox.setText ("Progressions", juce::dontSendNotification);
    addToContent (progressionsBox);
    name (progressionsBox, "progressions");

    // Swing is a bar slider with no text box or popup.
    swingSlider.setSliderStyle (juce::Slider::LinearBar);
    swingSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    swingSlider.setPopupDisplayEnabled (false, false, nullptr);
    swingSlider.setName ("Swing");
    swingSlider.setLookAndFeel (&tileLookAndFeel);
    addToContent (swingSlider);
    swingAttachment = std::make_unique<SliderAttachment> (parameterState(), "swing", swingSlider);
    swingSlider.setParameterDefault (parameterState().getParameter ("swing"));
    swingSlider.setTooltip ("Swing: the off-beat cells land late (+) or early (-); 50 % = straight, 75 % = a heavy shuffle");
    name (swingSlider, "swing");

    swingCaption.setText ("SWING", juce::dontSendNotification);
    swingCaption.setFont (quorin::sansFont (13.0f, juce::Font::bold));
    swingCaption.setColour (juce::Label::textColourId, Palette::textDim);
    swingCaption.setJustificationType (juce::Justification::centredRight);
    addToContent (swingCaption);
    // The swing caption is registered by hand in the same way the make functions register their
    // captions.
    swingCaption.setComponentID ("swing.caption");
    captionsByName["swing"] = &swingCaption;
}

void VelmoraEditor::buildLibraryAndEngine()
{
    soundsBox.setText ("Sounds", juce::dontSendNotification);
    addToContent (soundsBox);
    name (soundsBox, "sounds");

    loadSyxButton.setColour (juce::TextButton::buttonColourId, Palette::control);
    addToContent (loadSyxButton);
    name (loadSyxButton, "loadSyx");

    const char* engineTexts[] = {"FM", "SUPER"};
    const char* engineNames[] = {"engineFm", "engineSuper"};
    for (size_t i = 0; i < engineButtons.size(); ++i)
    {
        engineButtons[i].setButtonText (engineTexts[i]);
        // Clicks do not toggle these buttons, so their lit state comes from the "engine"
        // parameter.
        engineButtons[i].setClickingTogglesState (false);
        engineButtons[i].setColour (juce::TextButton::buttonOnColourId, Palette::purple);
        addToContent (engineButtons[i]);
        name (engineButtons[i], engineNames[i]);
    }
    engineButtons[0].setConnectedEdges (juce::Button::ConnectedOnLeft);
    engineButtons[1].setConnectedEdges (juce::Button::ConnectedOnRight);

    // Every engine change, including the initial update below, lights the matching button and then
    // calls showEngineGroups(false).
    engineAttachment = attachButtonRow ("engine", engineButtons, [this] { showEngineGroups (false); });
    if (engineAttachment != nullptr)
        engineAttachment->sendInitialUpdate();
}
