#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace velmora::platform
{
// What a standalone program opens at start.
enum class AudioDeviceChoice
{
    saved, // the device the user chose and the settings file kept, whatever runs now
    jack,  // the running JACK server, which holds the sound card if it runs
    alsa,  // the framework's default ALSA device
    none,  // nothing to open: the program runs without audio
};

AudioDeviceChoice chooseAudioDevice (bool hasSavedSetup, bool jackRunning, bool alsaDevicesPresent);

// What runs on this machine now. Never starts a JACK server.
struct AudioSystems
{
    bool jackRunning = false;
    juce::String jackDevice; // the JACK device the framework opens by default; empty without a server
    bool alsaDevicesPresent = false;
};

AudioSystems probeAudioSystems();

// The device name to hand the framework's standalone holder as its preferred default device for
// a choice: the JACK server's default device for jack (the framework's own default type is the
// first one that lists a device, and ALSA comes first), empty otherwise.
juce::String preferredDeviceName (AudioDeviceChoice, const AudioSystems&);

// After the holder opened the preferred JACK device: the framework matched the name as the input
// too and registered input ports that nothing uses when no input channel is wanted. Reopens the
// device as the framework's own JACK default does, with outputs only. Message thread.
void dropUnusedJackInput (juce::AudioDeviceManager&, const juce::String& preferredDevice);
} // namespace velmora::platform
