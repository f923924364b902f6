#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The test plug-ins' state as their host sees it: JUCE's VST3 hosting wraps a plug-in's own
// state ("FIXTURE", see tests/fixtures/FixtureInstrument.cpp) as the Base64 text of an
// "IComponent" element inside "VST3PluginState".
namespace velmora::test
{
inline juce::MemoryBlock hostedFixtureState (const juce::String& tag, int latency = 0, double level = 0.25)
{
    juce::XmlElement fixture ("FIXTURE");
    fixture.setAttribute ("tag", tag);
    fixture.setAttribute ("latency", latency);
    fixture.setAttribute ("level", level);
    juce::MemoryBlock own;
    juce::AudioProcessor::copyXmlToBinary (fixture, own);

    juce::XmlElement wrapper ("VST3PluginState");
    wrapper.createNewChildElement ("IComponent")->addTextElement (own.toBase64Encoding());
    juce::MemoryBlock hosted;
    juce::AudioProcessor::copyXmlToBinary (wrapper, hosted);
    return hosted;
}

inline void configureFixture (juce::AudioPluginInstance& instance, const juce::String& tag, int latency = 0,
                              double level = 0.25)
{
    const auto state = hostedFixtureState (tag, latency, level);
    instance.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
}

// The fixture's own state element out of a hosted state block, or null.
inline std::unique_ptr<juce::XmlElement> fixtureStateOf (const juce::MemoryBlock& hosted)
{
    const auto wrapper = juce::AudioProcessor::getXmlFromBinary (hosted.getData(), static_cast<int> (hosted.getSize()));
    if (wrapper == nullptr || wrapper->getChildByName ("IComponent") == nullptr)
        return nullptr;
    juce::MemoryBlock own;
    if (!own.fromBase64Encoding (wrapper->getChildByName ("IComponent")->getAllSubText()))
        return nullptr;
    return juce::AudioProcessor::getXmlFromBinary (own.getData(), static_cast<int> (own.getSize()));
}
} // namespace velmora::test
