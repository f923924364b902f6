/*
 * Checks that the test plug-ins behave as the hosting tests assume. The three bundles must
 * describe themselves with the expected names, instrument flags and output counts. The synth must
 * gate its output on notes after its configured latency while logging each MIDI message, and the
 * mono plug-in must refuse a stereo layout.
 */
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "FixtureState.h"

#include <cstdlib>

// The test plug-ins must behave as their description says, or the hosting tests built on them
// would prove nothing.
namespace
{
std::unique_ptr<juce::PluginDescription> describe (const char* bundle)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, juce::File (bundle).getFullPathName());
    // Stricter than taking the first type: a bundle that yields no type or several gives null, so
    // the test fails at its assertion instead of using an unexpected type.
    if (types.size() != 1)
        return nullptr;
    return std::make_unique<juce::PluginDescription> (*types[0]);
}

std::unique_ptr<juce::AudioPluginInstance> load (const char* bundle)
{
    auto description = describe (bundle);
    if (description == nullptr)
        return nullptr;
    juce::VST3PluginFormat format;
    juce::String error;
    // Created at 48000 Hz with 512-sample blocks, the rate and block size the gate test prepares
    // with.
    return format.createInstanceFromDescription (*description, 48000.0, 512, error);
}

TEST (FixtureInstrument, DescriptionsTellInstrumentsFromTheEffect)
{
    const std::tuple<const char*, const char*, bool, int> cases[] = {
        {VELMORA_FIXTURE_SYNTH, "Velmora Fixture Synth", true, 2},
        {VELMORA_FIXTURE_MONO, "Velmora Fixture Mono", true, 1},
        {VELMORA_FIXTURE_EFFECT, "Velmora Fixture Effect", false, 2},
    };
    for (auto [bundle, name, instrument, outputs] : cases)
    {
        auto description = describe (bundle);
        ASSERT_NE (description, nullptr) << bundle;
        EXPECT_EQ (description->name, name);
        EXPECT_EQ (description->isInstrument, instrument) << name;
        EXPECT_EQ (description->numOutputChannels, outputs) << name;
    }
}

TEST (FixtureInstrument, GateFollowsNotesAfterTheLatencyAndLogsTheMidi)
{
    const auto log = juce::File::createTempFile ("midi.log");
    ::setenv ("VELMORA_FIXTURE_MIDI_LOG", log.getFullPathName().toRawUTF8(), 1);

    auto instance = load (VELMORA_FIXTURE_SYNTH);
    ASSERT_NE (instance, nullptr);
    // Tag "probe", 100 samples of latency and level 0.5, applied through the hosted state before
    // prepareToPlay.
    velmora::test::configureFixture (*instance, "probe", 100, 0.5);
    instance->prepareToPlay (48000.0, 512);
    EXPECT_EQ (instance->getLatencySamples(), 100);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (3, 40, (juce::uint8)100), 10);
    midi.addEvent (juce::MidiMessage::noteOff (3, 40), 300);
    instance->processBlock (buffer, midi);
    instance->releaseResources();
    ::unsetenv ("VELMORA_FIXTURE_MIDI_LOG");

    // With 100 samples of latency, the note-on at 10 opens the gate at 110 and the note-off at 300
    // closes it at 400; the right channel carries twice the level.
    EXPECT_EQ (buffer.getSample (0, 109), 0.0f);
    EXPECT_EQ (buffer.getSample (0, 110), 0.5f);
    EXPECT_EQ (buffer.getSample (1, 110), 1.0f);
    EXPECT_EQ (buffer.getSample (0, 399), 0.5f);
    EXPECT_EQ (buffer.getSample (0, 400), 0.0f);

    juce::StringArray lines;
    lines.addLines (log.loadFileAsString().trim());
    // Each line holds the tag, the sample offset and the three message bytes in hex: 92 is a
    // note-on on channel 3, 28 is note 40 and 64 is velocity 100, while the note-off is written as
    // status 82 with velocity 00.
    EXPECT_EQ (lines, juce::StringArray ({"probe 10 92 28 64", "probe 300 82 28 00"}));
    log.deleteFile();

    juce::MemoryBlock saved;
    instance->getStateInformation (saved);
    // The saved state must carry the configured tag and latency back out through the VST3 wrapper.
    const auto xml = velmora::test::fixtureStateOf (saved);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("tag"), "probe");
    EXPECT_EQ (xml->getIntAttribute ("latency"), 100);
}

TEST (FixtureInstrument, MonoFixtureRefusesStereo)
{
    auto instance = load (VELMORA_FIXTURE_MONO);
    ASSERT_NE (instance, nullptr);
    auto layout = instance->getBusesLayout();
    ASSERT_EQ (layout.outputBuses.size(), 1);
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    // The single mono output bus must reject stereo and keep one channel.
    EXPECT_FALSE (instance->setBusesLayout (layout));
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 1);
}
} // namespace
