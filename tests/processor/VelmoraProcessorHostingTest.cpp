/*
 * Tests that only the MIDI edition hosts plugin instruments, that releasing resources releases
 * each hosted instrument but keeps it loaded, and that the host_mode parameter picks which slots
 * play and which latency is reported. Each test puts a FakePluginInstance into slot -1 or a
 * numbered string slot through install, then reads back what the fake recorded: release counts and
 * received events.
 */
#include "processor/Edition.h"
#include "processor/VelmoraProcessor.h"

#include "support/FakePluginInstance.h"

#include <gtest/gtest.h>

namespace
{
using velmora::test::FakePluginInstance;

// Hands the fake to the processor, which must take the unique_ptr and leave it null; the returned
// raw pointer lets the test read the fake's counters while the processor owns it.
FakePluginInstance* install (VelmoraProcessor& processor, int slot, int latency = 0)
{
    FakePluginInstance::Options options;
    options.latency = latency;
    auto fake = std::make_unique<FakePluginInstance> (options);
    auto* raw = fake.get();
    std::unique_ptr<juce::AudioPluginInstance> instance = std::move (fake);
    juce::PluginDescription description;
    raw->fillInPluginDescription (description);
    EXPECT_TRUE (processor.installHostedInstance (instance, description, slot));
    EXPECT_EQ (instance, nullptr);
    return raw;
}

// Converts the plain value to the parameter's 0..1 range before setting it; the ASSERT only ends
// this helper, so the calling test carries on after an unknown id.
void setParameter (VelmoraProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

TEST (VelmoraProcessorHosting, OnlyTheMidiEditionHosts)
{
    VelmoraProcessor processor;
    auto lock = processor.prepareHostedInstruments (44100.0, 256);
    auto fake = std::make_unique<FakePluginInstance>();
    std::unique_ptr<juce::AudioPluginInstance> instance = std::move (fake);
    // In both editions the processor takes the instance, but only the MIDI edition keeps it loaded
    // and starts worker threads.
    processor.installHostedInstance (instance, {}, -1);
    EXPECT_EQ (instance, nullptr);
    EXPECT_EQ (processor.hostedInstruments().isLoaded (-1), velmora::isMidiEdition);
    EXPECT_EQ (processor.hostedInstruments().pool().hasWorkers(), velmora::isMidiEdition);
    if (velmora::isMidiEdition)
    {
        EXPECT_EQ (processor.hostedSampleRate(), 44100.0);
        EXPECT_EQ (processor.hostedBlockSize(), 512);
    }
}

TEST (VelmoraProcessorHosting, ReleasingResourcesReleasesEveryHostedInstrumentAndKeepsIt)
{
    if (!velmora::isMidiEdition)
        GTEST_SKIP() << "the instrument edition hosts nothing";
    VelmoraProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    auto* main = install (processor, -1);
    auto* string = install (processor, 4);
    processor.releaseResources();
    EXPECT_EQ (main->releaseCount, 1);
    EXPECT_EQ (string->releaseCount, 1);
    EXPECT_TRUE (processor.hostedInstruments().isLoaded (-1));
    EXPECT_TRUE (processor.hostedInstruments().isLoaded (4));
}

TEST (VelmoraProcessorHosting, HostModeParameterChoosesTheSlotsAndTheReportedLatency)
{
    if (!velmora::isMidiEdition)
        GTEST_SKIP() << "the instrument edition hosts nothing";
    VelmoraProcessor processor;
    auto lock = processor.prepareHostedInstruments (48000.0, 512);
    install (processor, -1, 64);
    install (processor, 0, 0);
    install (processor, 3, 300);
    // In the default host mode the main slot's 64 samples are reported and the string slot's 300
    // are not.
    EXPECT_EQ (processor.getLatencySamples(), 64);

    setParameter (processor, "host_mode", 1.0f);
    processor.updateHostedLatency();
    EXPECT_EQ (processor.getLatencySamples(), 300);

    setParameter (processor, "midi_channel", 4.0f);
    juce::AudioBuffer<float> out (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (7, 50, (juce::uint8)100), 10); // string 3 on channel 4 + 3
    processor.renderHostedInstruments (out, midi);
    // The slot hands back the base plugin type, so the cast is needed to read the events the fake
    // recorded.
    auto* string3 = dynamic_cast<FakePluginInstance*> (processor.hostedInstruments().instanceOf (3));
    ASSERT_NE (string3, nullptr);
    ASSERT_EQ (string3->events.size(), 1u);
    EXPECT_EQ (string3->events[0].channel(), 7);
}
} // namespace
