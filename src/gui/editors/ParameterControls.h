#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

// A toggle that leaves right clicks to the owner's menus.
class MidiToggle : public juce::ToggleButton
{
public:
    void mouseDown (const juce::MouseEvent&) override;
};

// The play (0) and stop (1) buttons, drawn as a glyph.
class GlyphButton : public juce::TextButton
{
public:
    explicit GlyphButton (int glyph);
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    int glyph = 0;
};

// A combo box bound to a choice parameter through a table of values. Item ids are the text index
// + 1; an empty text leaves its id unused.
class ChoiceBox : public juce::ComboBox
{
public:
    ChoiceBox();

    static void attach (ChoiceBox& box, juce::AudioProcessorValueTreeState& state, const juce::String& id,
                        const juce::StringArray& texts, juce::UndoManager* undoManager, std::vector<int>&& values);

    std::vector<int> itemValues; // the parameter value of each text index
    std::unique_ptr<juce::ParameterAttachment> attachment;
    std::function<void (int index)> onChoice; // posted after the parameter selected the text index
    bool ignoreChange = false;

private:
    void sendSelection();
    void followParameter (float value);
    JUCE_DECLARE_WEAK_REFERENCEABLE (ChoiceBox)
};

// A combo box whose popup the owner supplies.
class MenuBox : public juce::ComboBox
{
public:
    MenuBox() : juce::ComboBox (juce::String()) {}

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override {}
    void mouseUp (const juce::MouseEvent&) override {}
    void showPopup() override;

    std::function<void()> onOpen;
};

// A parameter seen as a 0..1 proportion.
struct ParamLink
{
    std::function<float()> getProportion;
    std::function<void (float)> setProportion;
    juce::String paramId;
    // Holds (true) or releases (false) the parameter's host gesture around a drag; empty for
    // links without one.
    std::function<void (bool held)> holdGesture;

    bool isBound() const { return getProportion != nullptr && setProportion != nullptr; }
};

// A ParamLink through a hidden slider attached to the parameter. Views that drag through it hold
// beginGesture from press to release, so the host sees one gesture per drag.
struct SliderLink : ParamLink
{
    SliderLink (juce::AudioProcessorValueTreeState& state, const juce::String& id, juce::Component& owner);
    ~SliderLink();

    void beginGesture();
    void endGesture();

    juce::Slider slider;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

private:
    std::unique_ptr<juce::Slider::ScopedDragNotification> gesture;
    juce::Component& owner;
};
