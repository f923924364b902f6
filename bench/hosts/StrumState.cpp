// Writes the state of a Velmora (instrument edition) processor whose stream is the comparison
// strum of Strum.h, following the host's transport, with the given parameters set on top of the
// defaults. The bytes are the processor's own state: what a VST3 host hands the plug-in's component.
//   velmora_strum_state <output file> [<id>=<plain value> ...]

#include "Strum.h"
#include "processor/VelmoraProcessor.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: velmora_strum_state <output file> [<id>=<plain value> ...]\n";
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juce;
    VelmoraProcessor processor;

    velmora::Block block;
    block.chord.root = 4;
    block.chord.custom = 1;
    for (size_t string = 0; string < block.chord.frets.size(); ++string)
        block.chord.frets[string] = static_cast<std::int8_t> (velmora::bench::eMajorFrets[string]);
    block.stype = velmora::Block::down;
    block.spread = static_cast<float> (velmora::bench::spreadSeconds * 1000.0);
    block.human = 0.0f;
    block.div = 8;
    block.cells.fill (velmora::Block::downStroke);
    block.beats = 4.0f;
    processor.editorStream = {};
    processor.editorStream.insertBlock (0, block);
    processor.editorStream.loop = 1;
    processor.publishStream();

    auto set = [&processor] (const juce::String& id, float plain)
    {
        auto* parameter = processor.parameters.getParameter (id);
        if (parameter == nullptr)
        {
            std::cerr << "no parameter " << id << "\n";
            return false;
        }
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
        return true;
    };
    if (!set ("sync", 2.0f)) // "Host": the timing host's transport plays it
        return 1;
    for (int i = 2; i < argc; ++i)
    {
        const juce::String pair (argv[i]);
        if (!set (pair.upToFirstOccurrenceOf ("=", false, false),
                  pair.fromFirstOccurrenceOf ("=", false, false).getFloatValue()))
            return 1;
    }

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    if (state.isEmpty() || !juce::File (argv[1]).replaceWithData (state.getData(), state.getSize()))
    {
        std::cerr << "cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
