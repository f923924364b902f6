// Writes and reads the processor state that a standalone program keeps as "filterState" in its
// settings file (the framework's memory-block text), for the end-to-end tests of the programs.
//   velmora_standalone_state_<edition> encode <id>=<plain value> ...   prints the text of a fresh
//                                                                      state with those values
//   velmora_standalone_state_<edition> value <settings file> <id>      prints the plain value the
//                                                                      file's state holds

#include "processor/VelmoraProcessor.h"

#include <iostream>

namespace
{
juce::RangedAudioParameter* standaloneStateParameter (VelmoraProcessor& processor, const juce::String& id)
{
    auto* parameter = processor.parameters.getParameter (id);
    if (parameter == nullptr)
        std::cerr << "no parameter " << id << "\n";
    return parameter;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::String command = argc > 1 ? argv[1] : "";
    VelmoraProcessor processor;
    if (command == "encode")
    {
        for (int i = 2; i < argc; ++i)
        {
            const juce::String pair (argv[i]);
            auto* parameter = standaloneStateParameter (processor, pair.upToFirstOccurrenceOf ("=", false, false));
            if (parameter == nullptr)
                return 1;
            parameter->setValueNotifyingHost (
                parameter->convertTo0to1 (pair.fromFirstOccurrenceOf ("=", false, false).getFloatValue()));
        }
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        std::cout << state.toBase64Encoding() << "\n";
        return 0;
    }
    if (command == "value" && argc == 4)
    {
        const auto xml = juce::parseXML (juce::File (argv[2]));
        juce::String text;
        if (xml != nullptr)
            for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
                if (value->getStringAttribute ("name") == "filterState")
                    text = value->getStringAttribute ("val");
        juce::MemoryBlock state;
        if (text.isEmpty() || !state.fromBase64Encoding (text))
        {
            std::cerr << "no \"filterState\" in " << argv[2] << "\n";
            return 1;
        }
        processor.setStateInformation (state.getData(), (int)state.getSize());
        auto* parameter = standaloneStateParameter (processor, argv[3]);
        if (parameter == nullptr)
            return 1;
        std::cout << parameter->convertFrom0to1 (parameter->getValue()) << "\n";
        return 0;
    }
    std::cerr << "usage: velmora_standalone_state encode <id>=<value> ... | value <settings file> <id>\n";
    return 2;
}
