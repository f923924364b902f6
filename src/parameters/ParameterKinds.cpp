/*
 * Builds parameters that format and parse their own text. FloatParameter pairs a TextRule's
 * value-to-text function with its text-to-value parse, and ChoiceParameter matches typed item
 * names.
 */
#include "parameters/ParameterKinds.h"

namespace velmora
{
FloatParameter::FloatParameter (const juce::String& id, const juce::String& name, juce::NormalisableRange<float> range,
                                float defaultValue, TextRule ruleToUse)
    : juce::AudioParameterFloat (
          juce::ParameterID{id, kParameterVersion}, name, range, defaultValue,
          juce::AudioParameterFloatAttributes().withStringFromValueFunction (valueToTextFunction (ruleToUse))),
      rule (ruleToUse)
{
}

float FloatParameter::getValueForText (const juce::String& text) const
{
    // When the text yields no parsed value, this returns the current value, so the host sees no
    // change.
    if (const auto value = textToValue (rule, text))
        return convertTo0to1 (*value);
    return convertTo0to1 (get());
}

ChoiceParameter::ChoiceParameter (const juce::String& id, const juce::String& name, const juce::StringArray& items,
                                  int defaultIndex)
    : juce::AudioParameterChoice (juce::ParameterID{id, kParameterVersion}, name, items, defaultIndex)
{
}

float ChoiceParameter::getValueForText (const juce::String& text) const
{
    const auto index = choices.indexOf (text.trim(), true);
    // Example: " saw " matches the item "Saw"; unknown text returns the current index.
    return convertTo0to1 ((float)(index < 0 ? getIndex() : index));
}
} // namespace velmora
