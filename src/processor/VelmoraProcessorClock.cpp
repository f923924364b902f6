#include "processor/VelmoraProcessor.h"

void VelmoraProcessor::handleClockMessage (std::uint8_t status, int songPosition, double timeMs)
{
    transport.handleClockMessage (status, songPosition, timeMs);
}

void VelmoraProcessor::setClockInput (const juce::String& deviceIdentifier)
{
    ccMap.excludeDevice (deviceIdentifier);
    midiClockIn.openPort (deviceIdentifier);
    const juce::ScopedLock lock (stateLock);
    parameters.state.setProperty ("clk_midi_in", deviceIdentifier, nullptr);
}
