/*
 * Small controls bound to parameters: a toggle that ignores right clicks, play and stop glyph
 * buttons, a combo box whose items stand for chosen parameter values, a box that opens the owner's
 * menu, and SliderLink, which drives a parameter through a hidden slider. ChoiceBox::attach fills
 * the items and creates the attachment; parameter changes arrive through followParameter and user
 * picks leave through sendSelection, with ignoreChange keeping one from triggering the other.
 */
#include "gui/editors/ParameterControls.h"

#include "gui/look/Palette.h"

#include <cmath>

using velmora::scheme::Palette;

void MidiToggle::mouseDown (const juce::MouseEvent& e)
{
    if (!e.mods.isRightButtonDown())
        juce::ToggleButton::mouseDown (e);
}

GlyphButton::GlyphButton (int g) : glyph (g)
{
    // Glyph 0 is play; paint draws a square only for glyph 1 and a triangle for every other value.
    setButtonText (glyph == 0 ? "Play" : "Stop");
}

void GlyphButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    getLookAndFeel().drawButtonBackground (g, *this, findColour (juce::TextButton::buttonColourId), highlighted, down);

    // The glyph scales with the shorter side: a 40 by 30 button gives d 6, a 10.2 px square or a
    // 12 px tall triangle.
    const float d = (float) std::min (getWidth(), getHeight()) * 0.2f;
    const float cx = (float) getWidth() / 2.0f, cy = (float) getHeight() / 2.0f;
    juce::Path shape;
    if (glyph == 1)
        shape.addRectangle (cx - 0.85f * d, cy - 0.85f * d, 1.7f * d, 1.7f * d);
    else
        shape.addTriangle (cx - 0.75f * d, cy - d, cx - 0.75f * d, cy + d, cx + 0.95f * d, cy);

    // Lime only for the play glyph while toggled on.
    auto colour = glyph == 0 && getToggleState() ? Palette::lime : juce::Colour (0xffdcc8ff);
    if (!isEnabled())
        colour = colour.withMultipliedAlpha (0.5f);
    g.setColour (colour);
    g.fillPath (shape);
}

ChoiceBox::ChoiceBox() : juce::ComboBox (juce::String())
{
    onChange = [this] { sendSelection(); };
}

void ChoiceBox::sendSelection()
{
    // ignoreChange is set while followParameter selects, so the parameter's own move is not sent
    // back.
    if (ignoreChange || attachment == nullptr || itemValues.empty())
        return;
    // Item ids are index + 1, so no selection gives -1 and sends nothing.
    const int index = getSelectedId() - 1;
    if (index >= 0)
        attachment->setValueAsCompleteGesture ((float) itemValues[(size_t) std::min (index, (int) itemValues.size() - 1)]);
}

void ChoiceBox::followParameter (float value)
{
    // A host may send a value that is no number; it selects the first item.
    const float wanted = std::isfinite (value) ? std::round (value) : 0.0f;
    int best = -1;
    for (size_t i = 0; i < itemValues.size(); ++i)
    {
        // Items with empty text were never added, so their values cannot be chosen.
        if (indexOfItemId ((int) i + 1) < 0)
            continue; // an empty text has no item
        // The nearest value wins, and ties keep the earlier item: values {0, 10, 20} with wanted
        // 15 select 10.
        if (best < 0 || std::abs ((float) itemValues[i] - wanted) < std::abs ((float) itemValues[(size_t) best] - wanted))
            best = (int) i;
    }
    // With no item at all, index 0 is used.
    const int index = std::max (best, 0);

    ignoreChange = true;
    setSelectedId (index + 1, juce::dontSendNotification);
    ignoreChange = false;

    // Posted, so that it never runs inside the selection change, and dropped once the box is gone.
    juce::MessageManager::callAsync ([box = juce::WeakReference<ChoiceBox> (this), index]
    {
        if (box != nullptr && box->onChoice)
            box->onChoice (index);
    });
}

void ChoiceBox::attach (ChoiceBox& box, juce::AudioProcessorValueTreeState& state, const juce::String& id,
                        const juce::StringArray& texts, juce::UndoManager* undoManager, std::vector<int>&& values)
{
    box.itemValues = std::move (values);
    // Without given values, each item stands for its own index.
    if (box.itemValues.empty())
        for (int i = 0; i < texts.size(); ++i)
            box.itemValues.push_back (i);

    box.clear (juce::dontSendNotification);
    for (int i = 0; i < texts.size(); ++i)
        if (texts[i].isNotEmpty())
            box.addItem (texts[i], i + 1);

    auto* parameter = state.getParameter (id);
    if (parameter == nullptr)
        return;
    box.attachment.reset();
    box.attachment = std::make_unique<juce::ParameterAttachment> (
        *parameter, [&box] (float value) { box.followParameter (value); }, undoManager);
    // Makes the box select the parameter's current value straight away.
    box.attachment->sendInitialUpdate();
}

void MenuBox::mouseDown (const juce::MouseEvent& e)
{
    // A left click opens the owner's menu; the base mouseDown is skipped, so the framework's popup
    // never opens this way.
    if (isEnabled() && !e.mods.isRightButtonDown() && onOpen)
        onOpen();
}

void MenuBox::showPopup()
{
    // The keyboard asks for the framework's popup; the owner's menu opens instead.
    hidePopup();
    if (onOpen)
        onOpen();
}

SliderLink::SliderLink (juce::AudioProcessorValueTreeState& state, const juce::String& id, juce::Component& ownerComponent)
    : owner (ownerComponent)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    slider.setVisible (false);
    owner.addChildComponent (slider);
    // The hidden slider mirrors the parameter through the attachment, while the owner draws its
    // own control through getProportion and setProportion.
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, id, slider);

    getProportion = [this] { return (float) slider.valueToProportionOfLength (slider.getValue()); };
    setProportion = [this] (float p)
    {
        if (std::isfinite (p))
            slider.setValue (slider.proportionOfLengthToValue (juce::jlimit (0.0f, 1.0f, p)), juce::sendNotificationSync);
    };
    paramId = id;
    holdGesture = [this] (bool held) { held ? beginGesture() : endGesture(); };
    // Repaints the owner whether the change came from the parameter or from setProportion.
    slider.onValueChange = [this] { owner.repaint(); };
}

SliderLink::~SliderLink()
{
    // The gesture ends first, while the attachment still exists, and the slider is taken off the
    // owner last.
    gesture.reset();
    attachment.reset();
    owner.removeChildComponent (&slider);
}

void SliderLink::beginGesture()
{
    // A second begin while held is ignored, so one gesture is held at a time.
    if (gesture == nullptr)
        gesture = std::make_unique<juce::Slider::ScopedDragNotification> (slider);
}

void SliderLink::endGesture()
{
    gesture.reset();
}
