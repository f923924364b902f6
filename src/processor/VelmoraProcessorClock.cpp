/*
 * Links the processor to MIDI clock input. Clock messages pass straight to the transport. A device
 * chosen for clock is excluded from CC mapping, opened as the clock port and stored in the state.
 * useMidiInputDevices makes clock ports open through the CC map's device set.
 */
#include "processor/VelmoraProcessor.h"

void VelmoraProcessor::handleClockMessage (std::uint8_t status, int songPosition, double timeMs)
{
    transport.handleClockMessage (status, songPosition, timeMs);
}

void VelmoraProcessor::setClockInput (const juce::String& deviceIdentifier)
{
    ccMap.excludeDevice (deviceIdentifier);
    midiClockIn.openPort (deviceIdentifier);
    // The state lock covers only the write of the property.
    const juce::ScopedLock lock (stateLock);
    parameters.state.setProperty ("clk_midi_in", deviceIdentifier, nullptr);
}

namespace
{
// A clock port opened through the CC map's device seam: opening there also starts the input,
// and letting it go stops and closes it.
class DeviceClockPort final : public velmora::MidiClockIn::Port
{
public:
    // Owns the opened device port; start does nothing, since opening the port already started it.
    explicit DeviceClockPort (std::unique_ptr<quorin::MidiInputDevices::Port> p) : input (std::move (p)) {}
    void start() override {}
    void stop() override { input.reset(); }

private:
    std::unique_ptr<quorin::MidiInputDevices::Port> input;
};
} // namespace

void VelmoraProcessor::useMidiInputDevices (std::unique_ptr<quorin::MidiInputDevices> devices)
{
    // The current clock port is closed before the device set it was opened through is replaced.
    midiClockIn.closePort();
    ccMap.setInputDevices (std::move (devices));
    midiClockIn.setPortOpener (
        [inputs = &ccMap.inputDevices()] (const juce::String& identifier,
                                          juce::MidiInputCallback& callback) -> std::unique_ptr<velmora::MidiClockIn::Port>
        {
            auto port = inputs->open (identifier, callback);
            // A failed open reaches the clock input as a null port.
            if (port == nullptr)
                return nullptr;
            return std::make_unique<DeviceClockPort> (std::move (port));
        });
}
