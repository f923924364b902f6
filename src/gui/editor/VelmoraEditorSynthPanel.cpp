// The synth panel's bindings: OSC A per string, the engine's groups, the FM patch list and
// operator panel, and the getters the monitor and screens read.
#include "gui/editor/VelmoraEditor.h"

#include "gui/editor/MidiMonitorFeed.h"
#include "gui/look/DxView.h"
#include "gui/look/EngineLcd.h"
#include "gui/look/EnvGraph.h"
#include "gui/look/MidiMonitor.h"
#include "gui/look/MotionLcd.h"
#include "gui/look/OscEnvLcd.h"
#include "parameters/MacroDef.h"
#include "processor/Edition.h"
#include "processor/VelmoraProcessor.h"

#include <algorithm>
#include <cmath>

using velmora::scheme::Palette;
using namespace velmora::editor;

namespace synthpanel
{
// One colour per string, low E first.
constexpr std::array<juce::uint32, 6> kStringColours{0xffffa040, 0xff4fd8ff, 0xffff5fd6, 0xfff2e84a, 0xffb784ff, 0xffff6060};

// The operator panel's sliders: the byte of the operator block each edits. Detune shows byte - 7.
constexpr std::array<int, 5> kOperatorSliderBytes{velmora::FmVoiceData::kOpCoarse, velmora::FmVoiceData::kOpFine,
                                                  velmora::FmVoiceData::kOpDetune, velmora::FmVoiceData::kOpKeyVelocity,
                                                  velmora::FmVoiceData::kOpRateScaling};
// Detune is kept offset by 7: stored 7 shows 0 and stored 0 shows -7.
constexpr int kDetuneSlider = 2;
constexpr int kDetuneCentre = 7;

// Valid operator indices are 0..kOperators-1; anything else, such as an unset selection, turns the
// operator edits into no-ops.
bool isOperator (int op)
{
    return op >= 0 && op < velmora::FmVoiceData::kOperators;
}

// Rounds half away from zero, so 2.5 gives 3. NaN or infinity gives 0.
int roundedOrZero (double v)
{
    return std::isfinite (v) ? (int) std::lround (v) : 0;
}

// The shared OSC A ids. A bound string appends "_s1" to "_s6", as in "mi_harm_s3" for string index
// 2.
const char* const kOscAIds[] = {"mi_harm", "mi_timbre", "mi_morph", "osc_a_level"};
const char* const kOscAEnvelopeIds[] = {"osc_a_attack", "osc_a_decay", "osc_a_sustain", "osc_a_release"};
} // namespace synthpanel
using namespace synthpanel;

//==============================================================================
// OSC A.

void VelmoraEditor::bindOscAPanel (int n)
{
    // A string has its own model when its mi_model_sN parameter, denormalised and rounded, is
    // above 0.
    const auto ownModel = [this] (int s)
    {
        const auto* model = parameterState().getParameter ("mi_model_s" + juce::String (s + 1));
        return model != nullptr && roundedOrZero (model->convertFrom0to1 (model->getValue())) > 0;
    };
    // -1 is the shared set: no suffix and the lime accent. Any string out of range, or one without
    // its own model, falls back to it.
    if (n < 0 || n > 5 || !ownModel (n))
        n = -1;
    boundOscAString = n;
    const juce::String suffix = n >= 0 ? "_s" + juce::String (n + 1) : juce::String();
    const juce::Colour accent = n >= 0 ? juce::Colour (kStringColours[(size_t) n]) : Palette::lime;

    for (const auto* id : kOscAIds)
        if (auto* knob = findKnob (id))
        {
            // Rebinds each knob to the chosen string's parameter and tints its thumb with that
            // string's colour.
            bindSlider (*knob->slider, knob->attachment, id + suffix);
            knob->slider->setColour (juce::Slider::thumbColourId, accent);
        }

    if (oscAScreen != nullptr)
    {
        const auto envelopeIds = [] (const juce::String& end)
        {
            juce::StringArray ids;
            for (const auto* id : kOscAEnvelopeIds)
                ids.add (id + end);
            return ids;
        };
        const auto own = envelopeIds (suffix);
        // The main envelope uses the bound set. The ghosts are the shared envelope in lime when a
        // string is bound, plus every other string with its own model in its colour; all ghost ids
        // are watched.
        oscAScreen->setParameters (own[0], own[1], own[2], own[3], accent,
                                   n >= 0 ? "OSC A  -  STRING " + juce::String (n + 1) : juce::String ("OSC A"));
        juce::Array<velmora::lcd::OscEnvLcd::GhostEnvelope> ghosts;
        const auto addGhost = [&ghosts] (const juce::StringArray& ids, juce::Colour colour)
        { ghosts.add ({ids[0], ids[1], ids[2], ids[3], colour}); };
        if (n >= 0)
            addGhost (envelopeIds ({}), Palette::lime);
        for (int i = 0; i < 6; ++i)
            if (i != n && ownModel (i))
                addGhost (envelopeIds ("_s" + juce::String (i + 1)), juce::Colour (kStringColours[(size_t) i]));
        for (const auto& ghost : ghosts)
            for (const auto& id : {ghost.attackId, ghost.decayId, ghost.sustainId, ghost.releaseId})
                oscAScreen->watch (id);
        oscAScreen->ghostEnvelopes = std::move (ghosts);
        oscAScreen->repaint();
    }

    // A model box's text takes its string's colour only while that string has its own model. Its
    // caption is highlighted only for the bound string.
    for (int i = 0; i < 6; ++i)
    {
        const juce::String id = "mi_model_s" + juce::String (i + 1);
        if (auto* box = dynamic_cast<juce::ComboBox*> (findControl (id)))
        {
            if (ownModel (i))
                box->setColour (juce::ComboBox::textColourId, juce::Colour (kStringColours[(size_t) i]));
            else
                box->setColour (juce::ComboBox::textColourId, box->getLookAndFeel().findColour (juce::ComboBox::textColourId));
        }
        if (auto* caption = findCaption (id))
            caption->setColour (juce::Label::textColourId,
                                i == n ? juce::Colour (kStringColours[(size_t) i]) : Palette::textDim);
    }
    if (nerdPanel != nullptr)
        nerdPanel->repaint();
}

//==============================================================================
// Engine groups.

void VelmoraEditor::showEngineGroups (bool force)
{
    // The parameter itself, not the state's copy, which its own listener may not have updated yet.
    const auto* engine = parameterState().getParameter ("engine");
    // A missing engine parameter counts as 1. Engine 1 shows the SUPER controls and 0 the FM
    // controls; any other value hides both sets.
    const int e = engine != nullptr ? roundedOrZero (engine->convertFrom0to1 (engine->getValue())) : 1;
    // lastEngine is updated before any work, so an unforced call for the same engine does nothing.
    if (!force && e == lastEngine)
        return;
    lastEngine = e;

    const auto show = [this] (const juce::String& controlName, bool visible)
    {
        if (auto* control = findControl (controlName))
            control->setVisible (visible);
        if (auto* caption = findCaption (controlName))
            caption->setVisible (visible);
    };
    const bool super = e == 1;
    for (const auto* controlName : {"mi_model", "osc_b_wave", "osc_b_oct", "mi_harm", "mi_timbre", "mi_morph", "osc_b_semi",
                                    "osc_b_fine", "osc_b_level", "osc_b_pw", "osc_a_level", "oscAScreen", "oscBScreen"})
        show (controlName, super);
    for (int s = 1; s <= 6; ++s)
        show ("mi_model_s" + juce::String (s), super);
    modelDescription.setVisible (super);
    stringsLabel.setVisible (super);

    if (nerdPanel != nullptr)
        nerdPanel->fmTitles = e == 0;
    // Layout runs after the SUPER visibility and fmTitles are set, and before the FM controls'
    // visibility changes.
    layoutSynthPanel();
    if (nerdPanel != nullptr)
        nerdPanel->repaint();

    const bool fm = e == 0;
    for (const auto* controlName : {"dx_fb", "dx_lfo_depth", "dx_env_scale", "dx_bright", "dx_algo", "dx_mk1"})
        show (controlName, fm);
    for (int op = 1; op <= 6; ++op)
        show ("dx_op" + juce::String (op), fm);
    if (auto* patch = findControl ("dx_patch"))
        patch->setVisible (fm);
    for (auto* component : std::initializer_list<juce::Component*>{&loadSyxButton, &operatorTitle, operatorPicture.get(),
                                                                    operatorEnvGraph.get()})
        if (component != nullptr)
            component->setVisible (fm);
    for (size_t i = 0; i < operatorSliders.size(); ++i)
    {
        operatorSliders[i].setVisible (fm);
        operatorCaptions[i].setVisible (fm);
    }

    applyEngineCaptions (e);
}

// Macro captions and tooltips come from the engine's macro table. The nerd window title reads FM
// for engine 0 and SUPER for any other engine.
void VelmoraEditor::applyEngineCaptions (int engine)
{
    for (int i = 0; i < velmora::macros::kMacroCount; ++i)
    {
        const auto& row = velmora::macros::macroDef (engine, i);
        const juce::String id = "macro" + juce::String (i + 1);
        if (auto* caption = findCaption (id))
            caption->setText (row.name, juce::dontSendNotification);
        if (auto* knob = findKnob (id))
            knob->slider->setTooltip (row.hint);
    }
    if (nerdWindow != nullptr)
        nerdWindow->setName (juce::String ("NERD  -  every control  -  ") + (engine == 0 ? "FM" : "SUPER"));
}

//==============================================================================
// The FM voice.

void VelmoraEditor::refreshPatchList()
{
    auto* box = dynamic_cast<juce::ComboBox*> (findControl ("dx_patch"));
    // The bank count is clamped to [0, kFmBankVoices]. Items 1..kFmBankVoices read like "07
    // NAME"; slots past the count read "--" and are disabled.
    const int c = std::clamp (processor.fmBank.count, 0, velmora::kFmBankVoices);
    if (box != nullptr)
        for (int k = 1; k <= velmora::kFmBankVoices; ++k)
        {
            juce::String text = juce::String (k).paddedLeft ('0', 2);
            if (k - 1 < c)
            {
                // The printable copy of the name, never the raw name bytes.
                const auto& voice = processor.fmBank.voices[(size_t) k - 1];
                const auto* name = reinterpret_cast<const char*> (voice.bytes.data() + velmora::FmVoiceData::kDisplayName);
                // Reads at most kNameLength bytes of the name field; trim strips the padding.
                text << "  " << juce::String (name, velmora::FmVoiceData::kNameLength).trim();
            }
            else
                text << "  --";
            box->changeItemText (k, text);
            box->setItemEnabled (k, k - 1 < c);
        }
    // Recorded even when the patch box is not found.
    bankCountSeen = c;
}

void VelmoraEditor::refreshOperatorPanel()
{
    // operatorPanelBusy stays true until this returns, so the sliders' onValueChange handlers
    // return early during the refresh.
    const juce::ScopedValueSetter<bool> busy (operatorPanelBusy, true);
    operatorTitle.setText ("OP " + juce::String (selectedOperator + 1), juce::dontSendNotification);
    const auto voice = processor.fmVoice.current();
    for (size_t i = 0; i < operatorSliders.size(); ++i)
    {
        int value = 0;
        if (isOperator (selectedOperator))
        {
            // The byte read is the operator's offset plus the slider's byte. With no valid
            // operator, every slider shows 0.
            value = velmora::fmVoiceValue (voice, velmora::FmVoiceData::operatorOffset (selectedOperator) + kOperatorSliderBytes[i]);
            if ((int) i == kDetuneSlider)
                value -= kDetuneCentre;
        }
        operatorSliders[i].setValue (value, juce::dontSendNotification);
    }
    if (operatorPicture != nullptr)
    {
        operatorPicture->selectedOperator = selectedOperator;
        operatorPicture->repaint();
    }
    if (operatorEnvGraph != nullptr)
        operatorEnvGraph->repaint();
    // Records the change count the panel now shows.
    fmVoiceVersionSeen = processor.fmVoice.changeCount();
}

//==============================================================================
// Handlers.

void VelmoraEditor::wireSynthPanel()
{
    // Setting string i to id 1 or lower unbinds it if it was bound; otherwise it rebinds the
    // current string, which also recolours i. Any other id binds string i.
    for (int i = 0; i < 6; ++i)
        if (auto* box = dynamic_cast<juce::ComboBox*> (findControl ("mi_model_s" + juce::String (i + 1))))
            box->onChange = [this, box, i]
            {
                const int id = box->getSelectedId();
                if (id <= 1)
                    bindOscAPanel (boundOscAString == i ? -1 : boundOscAString);
                else
                    bindOscAPanel (i);
            };

    // Button i writes engine value i, so button 0 is FM and button 1 is SUPER in showEngineGroups.
    for (size_t i = 0; i < engineButtons.size(); ++i)
        engineButtons[i].onClick = [this, i]
        {
            if (engineAttachment != nullptr)
                engineAttachment->setValueAsCompleteGesture ((float) i);
        };

    if (operatorPicture != nullptr)
        operatorPicture->onOperatorClick = [this] (int op)
        {
            selectedOperator = op;
            refreshOperatorPanel();
        };
    // Detune adds the centre back: slider -3 stores 4. The change count is recorded after the
    // write, as refreshOperatorPanel does.
    for (size_t i = 0; i < operatorSliders.size(); ++i)
        operatorSliders[i].onValueChange = [this, i]
        {
            if (operatorPanelBusy || !isOperator (selectedOperator))
                return;
            int v = roundedOrZero (operatorSliders[i].getValue());
            if ((int) i == kDetuneSlider)
                v += kDetuneCentre;
            processor.setFmVoiceByte (selectedOperator, kOperatorSliderBytes[i], v);
            fmVoiceVersionSeen = processor.fmVoice.changeCount();
        };

    if (operatorEnvGraph != nullptr)
    {
        // Each link reads an operator byte as a share of 99 and writes it back: stored 66 reads
        // 0.667, and proportion 0.5 writes lround (49.5) = 50.
        const auto link = [this] (int byte)
        {
            ParamLink made;
            made.getProportion = [this, byte]
            {
                if (!isOperator (selectedOperator))
                    return 0.0f;
                const auto voice = processor.fmVoice.current();
                return (float) velmora::fmVoiceValue (voice, velmora::FmVoiceData::operatorOffset (selectedOperator) + byte)
                       / 99.0f;
            };
            made.setProportion = [this, byte] (float x)
            {
                // Only 0..99 may reach the voice: a stray or non-finite proportion is not a value.
                if (!std::isfinite (x) || !isOperator (selectedOperator))
                    return;
                processor.setFmVoiceByte (selectedOperator, byte, (int) std::lround (std::clamp (x, 0.0f, 1.0f) * 99.0f));
                fmVoiceVersionSeen = processor.fmVoice.changeCount();
            };
            return made;
        };
        std::vector<EnvGraph::Node> nodes;
        // Four nodes, each pairing EG rate i with EG level i of the selected operator.
        for (int i = 0; i < 4; ++i)
            nodes.push_back ({link (velmora::FmVoiceData::kOpEgRates + i), link (velmora::FmVoiceData::kOpEgLevels + i), 0.0f});
        operatorEnvGraph->setNodes (std::move (nodes));
    }

    if (auto* noise = dynamic_cast<juce::Button*> (findControl ("noise_on")))
        noise->onClick = [this, noise]
        {
            // Switching noise on while its level is 0 or below sets the level to 15, snapped to
            // the legal range, as one gesture. Switching it off or an existing level changes
            // nothing.
            auto* level = parameterState().getParameter ("noise_level");
            if (!noise->getToggleState() || level == nullptr)
                return;
            if (level->convertFrom0to1 (level->getValue()) > 0.0f)
                return;
            level->beginChangeGesture();
            level->setValueNotifyingHost (level->convertTo0to1 (level->getNormalisableRange().snapToLegalValue (15.0f)));
            level->endChangeGesture();
        };

    if (midiChannelBox != nullptr)
        midiChannelBox->onChange = [this]
        {
            // Id 0 means nothing is selected and is not written.
            const int id = midiChannelBox->getSelectedId();
            if (midiChannelAttachment != nullptr && id > 0)
                midiChannelAttachment->setValueAsCompleteGesture ((float) id);
        };
    if (midiMonitor != nullptr)
        connectMidiMonitor (*midiMonitor, processor);

    if (motionScreen != nullptr)
    {
        // Relaxed loads of values the processor publishes; the screens read no other shared state
        // here.
        motionScreen->beatPosition = [this] { return processor.shownBeat.load (std::memory_order_relaxed); };
        motionScreen->isPlaying = [this] { return processor.shownRunning.load (std::memory_order_relaxed); };
        // The audio thread's own LFO state is never read here, only the copies it publishes.
        motionScreen->lfoPhase = [this] (int which)
        { return processor.modulation.editorLfoPhase[which & 1].load (std::memory_order_relaxed); };
    }
    nerdButton.onClick = [this] { openNerdWindow(); };
    // The panel starts on the shared OSC A parameters.
    bindOscAPanel (-1);

    // The count is clamped to [0, kScopeSize] before the scope is copied.
    if (engineScreen != nullptr)
        engineScreen->waveformSource = [this] (float* destination, int count)
        { processor.copyScope (destination, std::clamp (count, 0, velmora::InstrumentVoices::kScopeSize)); };
}
