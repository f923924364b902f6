/*
 * Implements the device interface over juce::MidiInput. SystemDevices lists the system's inputs
 * and opens one with the caller's callback, wrapping it in a SystemPort that starts it on
 * construction. Destroying the port destroys its juce::MidiInput and with it the open device.
 */
#include "parameters/MidiInputDevices.h"

namespace quorin
{
namespace
{
class SystemPort final : public MidiInputDevices::Port
{
public:
    // The input must not be null; open checks this before it builds a port.
    explicit SystemPort (std::unique_ptr<juce::MidiInput> in) : input (std::move (in)) { input->start(); }
    juce::String getIdentifier() const override { return input->getIdentifier(); }

private:
    std::unique_ptr<juce::MidiInput> input;
};

class SystemDevices final : public MidiInputDevices
{
public:
    juce::Array<juce::MidiDeviceInfo> getAvailableDevices() override { return juce::MidiInput::getAvailableDevices(); }

    std::unique_ptr<Port> open (const juce::String& identifier, juce::MidiInputCallback& callback) override
    {
        auto input = juce::MidiInput::openDevice (identifier, &callback);
        if (input == nullptr)
            return nullptr;
        return std::make_unique<SystemPort> (std::move (input));
    }
};
} // namespace

std::unique_ptr<MidiInputDevices> MidiInputDevices::createSystemDevices()
{
    return std::make_unique<SystemDevices>();
}
} // namespace quorin
