// Writes the state of a Velmora MIDI plug-in instance that hosts the given instrument in its main
// slot, wrapped as a VST3 preset chunk (what a VST3 host such as Ardour stores in its project).
//   velmora_make_hosted_state <instrument.vst3> <tag> <output file>

#include "processor/VelmoraProcessor.h"

#include "FixtureState.h"

#include <iostream>

namespace
{
// The VST3 preset layout: header, the component's state, then a one-entry chunk list.
juce::MemoryBlock presetChunk (const juce::MemoryBlock& componentState)
{
    const char* classId = "ABCDEF019182FAEB426E776B566D4D31"; // Velmora MIDI's component
    constexpr juce::int64 headerSize = 48;
    juce::MemoryOutputStream out;
    out.write ("VST3", 4);
    out.writeInt (1);
    out.write (classId, 32);
    out.writeInt64 (headerSize + static_cast<juce::int64> (componentState.getSize()));
    out << componentState;
    out.write ("List", 4);
    out.writeInt (1);
    out.write ("Comp", 4);
    out.writeInt64 (headerSize);
    out.writeInt64 (static_cast<juce::int64> (componentState.getSize()));
    return out.getMemoryBlock();
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: velmora_make_hosted_state <instrument.vst3> <tag> <output file>\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());
    if (types.isEmpty())
    {
        std::cerr << "no plug-in in " << bundle.getFullPathName() << "\n";
        return 1;
    }

    int status = 1;
    {
        VelmoraProcessor processor;
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
        juce::String error;
        auto instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
        if (instance == nullptr)
        {
            std::cerr << error << "\n";
            return 1;
        }
        velmora::test::configureFixture (*instance, argv[2]);
        processor.installHostedInstance (instance, *types[0], -1);

        juce::MemoryBlock state;
        processor.getStateInformation (state);
        if (state.getSize() > 0 &&
            juce::File (argv[3]).replaceWithData (presetChunk (state).getData(), presetChunk (state).getSize()))
            status = 0;
        processor.releaseResources();
    }
    return status;
}
