#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace velmora
{
// Reads a parameter or property id from a loaded state or sound; a void var when the source
// holds nothing under that id.
using PropertyReader = std::function<juce::var (const juce::String& id)>;

// Maps the parameter ids of older versions, read through the reader, onto today's parameters.
// Runs after the current ids have been written. A legacy value that is no finite number counts
// as absent; every write is snapped to its parameter's range. Silent: nothing is reported.
void migrateLegacyParameters (juce::AudioProcessorValueTreeState& state, const PropertyReader& reader);

// Sets "fx_tx_mode" to `to` when its current value rounds to `from`.
void remapTextureMode (juce::AudioProcessorValueTreeState& state, int from, int to);

// The id's value rounded to the nearest integer (halves away from zero), or the default when
// the reader holds no finite number for it.
int readLegacyInt (const PropertyReader& reader, const char* id, int defaultValue);

// A reader over a loaded sound's tree: the property of that name, void for an empty id.
PropertyReader soundPropertyReader (const juce::ValueTree& sound);
} // namespace velmora
