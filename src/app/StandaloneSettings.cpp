#include "app/StandaloneSettings.h"

#include "platform/AudioDeviceChoice.h"
#include "platform/UserDataFolder.h"

namespace velmora
{
namespace
{
constexpr juce::int64 kMaxStoredStateBytes = 64 * 1024 * 1024;
constexpr int kWindowPositionLimit = 1000000;
} // namespace

juce::PropertiesFile::Options standaloneSettingsOptions (const juce::String& applicationName)
{
    juce::PropertiesFile::Options options;
    options.applicationName = applicationName;
    options.filenameSuffix = ".settings";
    // The framework's default here is a hidden folder in the home folder; the programs keep their
    // settings beside the per-user data folder instead. Without a home folder the framework's
    // default stands (and then resolves to nothing writable).
    if (const auto appData = platform::applicationDataFolder(); appData != juce::File())
        options.folderName = appData.getChildFile (applicationName).getFullPathName();
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

bool isDecodableStoredState (const juce::String& text)
{
    const auto dot = text.indexOfChar ('.');
    if (dot <= 0 || dot > 9) // nine digits already exceed the size limit's digit count
        return false;
    const auto count = text.substring (0, dot);
    if (! count.containsOnly ("0123456789"))
        return false;
    const auto bytes = count.getLargeIntValue();
    const auto characters = (juce::int64) text.length() - dot - 1;
    return bytes <= 6 * characters / 8 + 1 && bytes <= kMaxStoredStateBytes;
}

void repairStoredSettings (juce::PropertySet& settings)
{
    if (settings.containsKey ("filterState") && ! isDecodableStoredState (settings.getValue ("filterState")))
        settings.removeValue ("filterState");

    for (const char* key : { "windowX", "windowY" })
    {
        if (! settings.containsKey (key))
            continue;
        // Read wide: the framework's own read wraps a huge number into any int at all.
        const auto stored = settings.getValue (key).getLargeIntValue();
        const auto clamped = juce::jlimit ((juce::int64) -kWindowPositionLimit, (juce::int64) kWindowPositionLimit, stored);
        if (settings.getValue (key) != juce::String (clamped))
            settings.setValue (key, (int) clamped);
    }
}
bool hasSavedAudioSetup (const juce::PropertySet& settings)
{
    const auto xml = settings.getXmlValue ("audioSetup");
    return xml != nullptr && xml->hasTagName ("DEVICESETUP");
}

juce::String preferredAudioDevice (const juce::PropertySet* settings)
{
    const bool saved = settings != nullptr && hasSavedAudioSetup (*settings);
    const auto systems = platform::probeAudioSystems();
    return platform::preferredDeviceName (
        platform::chooseAudioDevice (saved, systems.jackRunning, systems.alsaDevicesPresent), systems);
}
} // namespace velmora
