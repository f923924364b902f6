#include "platform/UserDataFolder.h"

namespace velmora::platform
{
juce::File userDataFolderIn (const juce::File& applicationDataFolder)
{
    const auto path = applicationDataFolder.getFullPathName();
    if (path.isEmpty() || applicationDataFolder.isRoot())
        return {};
    return applicationDataFolder.getChildFile ("Brenwick").getChildFile ("Velmora");
}

juce::File applicationDataFolder()
{
    // Without a home folder the framework still answers, with a folder at the filesystem root.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    if (home.getFullPathName().isEmpty() || home.isRoot())
        return {};
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

juce::File userDataFolder()
{
    return userDataFolderIn (applicationDataFolder());
}
} // namespace velmora::platform
