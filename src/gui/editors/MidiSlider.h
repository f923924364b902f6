#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

// Every parameter slider: shows the parameter's modulation routes as badges, trims a route with
// Alt-drag, drags fine with Shift and in tenths of the travel with Ctrl. Right clicks are left to
// the owner's menus.
class MidiSlider : public juce::Slider
{
public:
    struct RouteBadge
    {
        int source = 0;     // modulation source 0..8
        float depth = 0.0f; // -1..1
        float live = -1.0f; // the route's current modulated position 0..1; negative = not shown
        int slot = -1;      // the route's live-value slot, -1 for none
    };

    MidiSlider();

    // Alt-double-click returns to the parameter's default (none: no return); the text box turns editable.
    void setParameterDefault (const juce::RangedAudioParameter* parameter);

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    std::vector<RouteBadge> badges;
    float combinedPos = -1.0f; // the value with all routes applied, 0..1; negative = not shown
    std::function<void (int source, float delta)> trimCallback;
    bool trimming = false;
    int trimLastY = 0;

    static constexpr int kDragPixels = 200;
    static constexpr int kFineDragPixels = 2000;

private:
    void paintRotaryBadges (juce::Graphics&);
    void paintFaderBadges (juce::Graphics&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiSlider)
};

// A transpose slider that moves in octaves, in musical intervals or in hundredths.
class PitchSlider : public MidiSlider
{
public:
    void setMode (int m);
    double snapValue (double value, DragMode) override;
    juce::String getTextFromValue (double value) override;

    int mode = 0; // 0 octaves, 1 intervals, 2 fine
    std::function<void()> onModeChange;
};

// Clicking it steps its pitch slider to the next mode.
class PitchLabel : public juce::Label
{
public:
    PitchLabel() = default;
    void mouseDown (const juce::MouseEvent&) override;

    PitchSlider* slider = nullptr;
};

// A stepped slider over a list of item texts, each standing for one parameter value; the owner
// binds it and fills its text, value-change and parameter callbacks.
class ChoiceSlider : public MidiSlider
{
public:
    juce::StringArray choices;
    std::vector<int> itemValues;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    bool updatingFromParameter = false; // while the parameter moves the slider
};
