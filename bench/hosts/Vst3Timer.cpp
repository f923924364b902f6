// Times a VST3 instrument playing on its own: the host's transport runs at the comparison strum's
// tempo and the plug-in gets no MIDI, so an instrument that plays its own stream (Velmora) must be
// given one through its state. Prints the process's CPU seconds per audio second over the measured
// stretch (after a warm-up that lets the notes and effect tails build up) and the output level.
// Run it on one core (taskset) for a figure that other threads of the plug-in cannot hide. With a
// WAV path, the first four seconds of the measured stretch are written there to listen to.
//   velmora_vst3_timer <plug-in.vst3> <component state file, or -> <warm-up s> <measured s> [out.wav]

#include "Strum.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <ctime>
#include <iostream>
#include <vector>

namespace
{
// Plays from the start at the strum's tempo in 4/4, never stopping.
class RunningTransport : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        using velmora::bench::sampleRate;
        PositionInfo info;
        const double seconds = static_cast<double> (sample) / sampleRate;
        const double ppq = seconds * velmora::bench::tempo / 60.0;
        info.setIsPlaying (true);
        info.setBpm (velmora::bench::tempo);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature{4, 4});
        info.setTimeInSamples (sample);
        info.setTimeInSeconds (seconds);
        info.setPpqPosition (ppq);
        info.setPpqPositionOfLastBarStart (std::floor (ppq / 4.0) * 4.0);
        return info;
    }

    juce::int64 sample = 0;
};

double processCpuSeconds()
{
    timespec now{};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double> (now.tv_sec) + static_cast<double> (now.tv_nsec) * 1.0e-9;
}

// The form in which the framework's VST3 host passes a component state to a plug-in.
juce::MemoryBlock hostStateFor (const juce::MemoryBlock& componentState)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());
    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary (state, wrapped);
    return wrapped;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 5 && argc != 6)
    {
        std::cerr << "usage: velmora_vst3_timer <plug-in.vst3> <state file, or -> <warm-up s> <measured s> [out.wav]\n";
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juce;
    using velmora::bench::blockSize;
    using velmora::bench::sampleRate;

    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());
    if (types.isEmpty())
    {
        std::cerr << "no plug-in in " << bundle.getFullPathName() << "\n";
        return 1;
    }
    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    if (instance == nullptr)
    {
        std::cerr << error << "\n";
        return 1;
    }

    if (juce::String (argv[2]) != "-")
    {
        juce::MemoryBlock componentState;
        if (!juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]).loadFileAsData (componentState))
        {
            std::cerr << "cannot read " << argv[2] << "\n";
            return 1;
        }
        const auto state = hostStateFor (componentState);
        instance->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    }

    RunningTransport transport;
    instance->setPlayHead (&transport);
    instance->setNonRealtime (false);
    instance->prepareToPlay (sampleRate, blockSize);

    const int channels = std::max (1, std::max (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()));
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    const auto blocksFor = [] (const char* seconds)
    { return static_cast<int> (std::ceil (std::atof (seconds) * sampleRate / blockSize)); };
    const int warmUpBlocks = blocksFor (argv[3]);
    const int measuredBlocks = std::max (1, blocksFor (argv[4]));

    std::vector<float> recorded;
    recorded.reserve (static_cast<size_t> (velmora::bench::recordedSeconds * sampleRate * 2 + blockSize * 2));
    double squares = 0.0;
    double start = 0.0;
    for (int block = 0; block < warmUpBlocks + measuredBlocks; ++block)
    {
        if (block == warmUpBlocks)
            start = processCpuSeconds();
        buffer.clear();
        midi.clear();
        instance->processBlock (buffer, midi);
        transport.sample += blockSize;
        if (block < warmUpBlocks)
            continue;
        for (int c = 0; c < instance->getTotalNumOutputChannels(); ++c)
            for (int i = 0; i < blockSize; ++i)
                squares += static_cast<double> (buffer.getSample (c, i)) * buffer.getSample (c, i);
        if (recorded.size() + blockSize * 2 <= recorded.capacity())
            for (int i = 0; i < blockSize; ++i)
                for (int c = 0; c < 2; ++c)
                    recorded.push_back (buffer.getSample (std::min (c, channels - 1), i));
    }
    const double spent = processCpuSeconds() - start;
    const double audioSeconds = static_cast<double> (measuredBlocks) * blockSize / sampleRate;
    const double meanSquare =
        squares / (static_cast<double> (measuredBlocks) * blockSize * std::max (1, instance->getTotalNumOutputChannels()));

    instance->releaseResources();
    instance->setPlayHead (nullptr);
    std::cout << "cpu_s_per_audio_s " << spent / audioSeconds << "\n";
    std::cout << "rms_dbfs " << 10.0 * std::log10 (meanSquare + 1.0e-30) << "\n";
    if (argc == 6 && !velmora::bench::writeStereoWav (argv[5], recorded))
    {
        std::cerr << "cannot write " << argv[5] << "\n";
        return 1;
    }
    return 0;
}
