#pragma once

#include "gui/editors/ParameterControls.h"
#include "gui/look/ViewCallbacks.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

// One point that moves two parameters at once: X and Y of the point are the two parameters'
// normalised positions. The parameters are set through hidden sliders, each held in one host
// gesture from press to release.
class XyPad : public juce::Component
{
public:
    XyPad (juce::AudioProcessorValueTreeState& state, const char* xId, const char* yId, const juce::String& xLabel,
           const juce::String& yLabel);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;

    // The pad's own right-click menu (used when onAxesMenu is empty) and what its items do.
    juce::PopupMenu buildMenu() const;
    static void handleMenuResult (juce::Component::SafePointer<XyPad> pad, int result);

    velmora::ParameterMenuHandler onParameterMenu;
    velmora::ParameterPairMenuHandler onAxesMenu;
    const juce::String xId, yId;
    const juce::String xLabel, yLabel;

private:
    void moveTo (juce::Point<float> position);

    SliderLink xLink, yLink;
    bool dragging = false;
};
