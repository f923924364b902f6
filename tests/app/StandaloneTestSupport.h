#pragma once

#include "app/StandaloneFramework.h"
#include "support/TempFolder.h"

#include <cstdlib>
#include <memory>

namespace velmora::test
{
// A settings file of its own in a fresh temporary folder, and no audio server to find: the
// framework's JACK client would otherwise join whatever default server runs on the machine.
class StandaloneSandbox
{
public:
    StandaloneSandbox()
    {
        setenv ("JACK_DEFAULT_SERVER", "velmora-tests-no-server", 1);
        folder.createDirectory();
        juce::PropertiesFile::Options options;
        options.applicationName = "Velmora Test";
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        settings = std::make_unique<juce::PropertiesFile> (folder.getChildFile ("test.settings"), options);
    }

    ~StandaloneSandbox()
    {
        settings = nullptr;
        folder.deleteRecursively();
        // The holder marks the whole process as a standalone program; later tests must not see it.
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;
    }

    juce::File folder = velmora::test::makeUniqueTempFolder ("velmora-standalone");
    std::unique_ptr<juce::PropertiesFile> settings;
};

// A message-thread component's descendants, depth first.
inline void forEachDescendant (juce::Component& parent, const std::function<void (juce::Component&)>& visit)
{
    for (auto* child : parent.getChildren())
    {
        visit (*child);
        forEachDescendant (*child, visit);
    }
}
} // namespace velmora::test
