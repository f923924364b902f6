#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace quorin
{
// The MIDI input devices the CC map may open itself. The real implementation goes through
// juce::MidiInput; tests give the map fake devices.
class MidiInputDevices
{
public:
    // One open, started input; destroying it stops and closes the device.
    class Port
    {
    public:
        virtual ~Port() = default;
        virtual juce::String getIdentifier() const = 0;
    };

    virtual ~MidiInputDevices() = default;
    virtual juce::Array<juce::MidiDeviceInfo> getAvailableDevices() = 0;
    // Opens and starts the device with the callback; null when it cannot be opened.
    virtual std::unique_ptr<Port> open (const juce::String& identifier, juce::MidiInputCallback& callback) = 0;

    // The system's devices, through juce::MidiInput.
    static std::unique_ptr<MidiInputDevices> createSystemDevices();
};
} // namespace quorin
