#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace velmora::test
{
// A hosted instrument without a plug-in behind it. It records what it is asked to do and plays a
// known signal: at every note-on it writes an impulse of 1.0 into output channel 0 (0.5 into the
// others, so channels can be told apart); everything else stays 0. A silent one never touches
// the buffer (which then stays flagged clear).
class FakePluginInstance : public juce::AudioPluginInstance
{
public:
    struct Options
    {
        juce::String name = "Fake Instrument";
        int outputChannels = 2;
        bool acceptsStereo = true;
        bool acceptsMono = true;
        int latency = 0;
        bool silent = false;
    };

    // The first three bytes of one received message (short messages are zero-padded).
    struct Event
    {
        int block = 0;
        int sample = 0;
        int numBytes = 0;
        std::array<juce::uint8, 3> bytes{};

        int status() const { return bytes[0]; }
        int channel() const { return (bytes[0] & 0x0f) + 1; }
    };

    FakePluginInstance() : FakePluginInstance (Options()) {}

    explicit FakePluginInstance (Options o)
        : juce::AudioPluginInstance (busesFor (o.outputChannels)), options (std::move (o))
    {
        setLatencySamples (options.latency);
        // Recording must not allocate on the audio thread, or the allocation tests would count it.
        events.reserve (4096);
        blockSizes.reserve (4096);
    }

    ~FakePluginInstance() override
    {
        if (onDestroyed)
            onDestroyed();
    }

    // --- What the tests read ---
    std::vector<Event> events;
    std::vector<int> blockSizes;
    int prepareCount = 0;
    int releaseCount = 0;
    double preparedRate = 0.0;
    int preparedBlockSize = 0;
    juce::MemoryBlock lastState;
    std::function<void()> onDestroyed;
    std::function<void()> onRelease;
    std::function<void()> onGetState;

    void setReportedLatency (int samples) { setLatencySamples (samples); }

    // Events of one type in arrival order: status nibble (0x90, 0xb0, ...) and channel 1..16.
    std::vector<Event> eventsWithStatus (int statusNibble) const
    {
        std::vector<Event> found;
        for (const auto& e : events)
            if ((e.bytes[0] & 0xf0) == statusNibble)
                found.push_back (e);
        return found;
    }

    // --- juce::AudioPluginInstance ---
    void fillInPluginDescription (juce::PluginDescription& d) const override
    {
        d.name = options.name;
        d.pluginFormatName = "Fake";
        d.isInstrument = true;
        d.numOutputChannels = getTotalNumOutputChannels();
    }

    const juce::String getName() const override { return options.name; }
    void prepareToPlay (double rate, int block) override
    {
        ++prepareCount;
        preparedRate = rate;
        preparedBlockSize = block;
    }
    void releaseResources() override
    {
        ++releaseCount;
        if (onRelease)
            onRelease();
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        const int block = static_cast<int> (blockSizes.size());
        blockSizes.push_back (buffer.getNumSamples());
        for (const auto metadata : midi)
        {
            Event e;
            e.block = block;
            e.sample = metadata.samplePosition;
            e.numBytes = metadata.numBytes;
            for (int i = 0; i < std::min (3, metadata.numBytes); ++i)
                e.bytes[static_cast<size_t> (i)] = metadata.data[i];
            events.push_back (e);
            if (options.silent || (metadata.data[0] & 0xf0) != 0x90 || metadata.data[2] == 0)
                continue;
            for (int ch = 0; ch < getTotalNumOutputChannels() && ch < buffer.getNumChannels(); ++ch)
                buffer.setSample (ch, metadata.samplePosition, ch == 0 ? 1.0f : 0.5f);
        }
        if (!options.silent)
            buffer.setNotClear();
    }

    bool isBusesLayoutSupported (const BusesLayout& layout) const override
    {
        if (!layout.inputBuses.isEmpty())
            return false;
        const auto set = layout.getMainOutputChannelSet();
        return (set == juce::AudioChannelSet::stereo() && options.acceptsStereo) ||
               (set == juce::AudioChannelSet::mono() && options.acceptsMono) || set.size() == options.outputChannels;
    }

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override
    {
        if (onGetState)
            onGetState();
        destData.replaceAll (options.name.toRawUTF8(), options.name.getNumBytesAsUTF8());
    }
    void setStateInformation (const void* data, int size) override
    {
        lastState = juce::MemoryBlock (data, (size_t)size);
    }

private:
    static BusesProperties busesFor (int channels)
    {
        return BusesProperties().withOutput ("Output", juce::AudioChannelSet::canonicalChannelSet (channels), true);
    }

    Options options;
};
} // namespace velmora::test
