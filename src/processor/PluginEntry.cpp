/*
 * The framework's factory hook; each call returns a new processor, owned by the caller.
 */
#include "processor/VelmoraProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VelmoraProcessor();
}
