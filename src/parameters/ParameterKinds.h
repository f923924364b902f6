#pragma once

#include "parameters/ValueTexts.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmora
{
// The version hint of every parameter's ID: hosts keep automation by it across releases.
inline constexpr int kParameterVersion = 1;

// A float parameter that shows its value through one text rule and reads typed text back
// through the same rule. Text that yields no finite value leaves the parameter where it is, so
// "nan" or "inf" typed into a host never reaches the audio thread.
class FloatParameter : public juce::AudioParameterFloat
{
public:
    FloatParameter (const juce::String& id, const juce::String& name, juce::NormalisableRange<float> range,
                    float defaultValue, TextRule rule);

    TextRule textRule() const { return rule; }

    float getValueForText (const juce::String& text) const override;

private:
    TextRule rule;
};

// A choice parameter that reads typed item names regardless of case and surrounding spaces, and
// keeps its current item on any other text instead of falling to the first one.
class ChoiceParameter : public juce::AudioParameterChoice
{
public:
    ChoiceParameter (const juce::String& id, const juce::String& name, const juce::StringArray& items,
                     int defaultIndex);

    float getValueForText (const juce::String& text) const override;
};
} // namespace velmora
