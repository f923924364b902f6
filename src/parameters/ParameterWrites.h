#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmora
{
// Sets a parameter to a plain value as a user action made away from its own control: snapped to
// the parameter's range, converted to 0..1, set, and the host and listeners told. An unknown id
// and a value that is no number are ignored; an infinite value lands on the nearer end.
void setParameterPlain (juce::AudioProcessorValueTreeState& state, const juce::String& id, float value);

// The parameter's current plain value, read back from its normalised value as the host sees it
// (clamped to 0..1, converted to the range and snapped); fallback when there is no such id.
float currentPlainValue (const juce::AudioProcessorValueTreeState& state, const juce::String& id,
                         float fallback = 0.0f);
} // namespace velmora
