#pragma once

#include <juce_core/juce_core.h>

#include <stdlib.h>
#include <string>

namespace velmora::test
{
// A new folder (in the temporary directory unless a parent is given) that no other process can be
// given: ctest runs both editions' copies of a test at the same time, and a name merely not taken
// yet when asked for can be handed to both of them.
inline juce::File makeUniqueTempFolder (const juce::String& prefix,
                                        const juce::File& parent = juce::File::getSpecialLocation (juce::File::tempDirectory))
{
    auto path = parent.getChildFile (prefix + "-XXXXXX")
                    .getFullPathName()
                    .toStdString();
    if (mkdtemp (path.data()) == nullptr)
        return {};
    return juce::File (juce::String (path));
}
} // namespace velmora::test
