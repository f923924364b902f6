/*
 * Decides which audio device a standalone program opens at start and prepares the framework to
 * open it. probeAudioSystems builds throwaway JACK and ALSA device types and records whether each
 * lists a device. chooseAudioDevice turns those facts, plus whether a saved setup exists, into a
 * choice. preferredDeviceName gives the name for the holder. Once the device is open,
 * dropUnusedJackInput reopens a JACK device with outputs only.
 */
#include "platform/AudioDeviceChoice.h"

#include <memory>

namespace velmora::platform
{
// A saved setup wins over everything, and a running JACK server wins over ALSA.
AudioDeviceChoice chooseAudioDevice (bool hasSavedSetup, bool jackRunning, bool alsaDevicesPresent)
{
    if (hasSavedSetup)
        return AudioDeviceChoice::saved;
    if (jackRunning)
        return AudioDeviceChoice::jack;
    return alsaDevicesPresent ? AudioDeviceChoice::alsa : AudioDeviceChoice::none;
}

namespace
{
juce::StringArray deviceNamesOf (juce::AudioIODeviceType* type, bool inputs)
{
    if (type == nullptr)
        return {};
    // A type lists nothing until it has been scanned.
    type->scanForDevices();
    return type->getDeviceNames (inputs);
}

// Lists outputs first, then inputs, without a second scan. Callers pass a type that is not null.
bool listsAnyDevice (juce::AudioIODeviceType* type)
{
    return ! deviceNamesOf (type, false).isEmpty() || ! type->getDeviceNames (true).isEmpty();
}
} // namespace

AudioSystems probeAudioSystems()
{
    AudioSystems systems;
    // The framework's own types list exactly what its device manager will list: the JACK type
    // lists devices only while a server runs.
    const std::unique_ptr<juce::AudioIODeviceType> jack (juce::AudioIODeviceType::createAudioIODeviceType_JACK());
    const auto jackOutputs = deviceNamesOf (jack.get(), false);
    // The JACK type lists outputs only while a server runs, so any output means a server is up.
    systems.jackRunning = ! jackOutputs.isEmpty();
    if (systems.jackRunning)
        systems.jackDevice = jackOutputs[jack->getDefaultDeviceIndex (false)];

    const std::unique_ptr<juce::AudioIODeviceType> alsa (juce::AudioIODeviceType::createAudioIODeviceType_ALSA());
    // The ALSA type may not exist in this build of the framework, and then no ALSA device counts
    // as present.
    systems.alsaDevicesPresent = alsa != nullptr && listsAnyDevice (alsa.get());
    return systems;
}

juce::String preferredDeviceName (AudioDeviceChoice choice, const AudioSystems& systems)
{
    return choice == AudioDeviceChoice::jack ? systems.jackDevice : juce::String();
}
void dropUnusedJackInput (juce::AudioDeviceManager& devices, const juce::String& preferredDevice)
{
    auto* device = devices.getCurrentAudioDevice();
    auto setup = devices.getAudioDeviceSetup();
    // Returns early unless a JACK device opened under the preferred name and also took that name
    // as its input with no input channel active.
    if (preferredDevice.isEmpty() || device == nullptr || device->getTypeName() != "JACK"
        || setup.inputDeviceName != preferredDevice || ! device->getActiveInputChannels().isZero())
        return;
    setup.inputDeviceName = {};
    // Passing false keeps this reopen from being recorded as the user's chosen setup.
    devices.setAudioDeviceSetup (setup, false);
}
} // namespace velmora::platform
