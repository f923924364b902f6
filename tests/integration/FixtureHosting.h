#pragma once

#include "processor/VelmoraProcessor.h"

#include "FixtureState.h"

#include <gtest/gtest.h>

// Loading the test plug-ins into Velmora MIDI's slots through the framework's VST3 hosting, as
// the editor loads real instruments.
namespace velmora::test
{
// The first type in a test plug-in's bundle, or an empty description.
inline juce::PluginDescription describeFixture (const char* bundle)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, juce::File (bundle).getFullPathName());
    return types.isEmpty() ? juce::PluginDescription() : *types[0];
}

// Loads a test plug-in into a slot, tagged for the MIDI log and its state.
inline void loadFixture (VelmoraProcessor& processor, const char* bundle, int slot, const juce::String& tag,
                         int latency = 0)
{
    const auto description = describeFixture (bundle);
    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription (description, processor.hostedSampleRate(),
                                                          processor.hostedBlockSize(), error);
    ASSERT_NE (instance, nullptr) << error;
    configureFixture (*instance, tag, latency);
    processor.installHostedInstance (instance, description, slot);
}
} // namespace velmora::test
