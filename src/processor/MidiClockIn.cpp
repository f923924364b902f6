/*
 * Listens to one MIDI input for song-position, clock, start, continue and stop messages, and
 * queues each with its arrival time in a single-writer fifo for a reader elsewhere. The port comes
 * from an injectable opener, so an opener other than systemPorts can supply the Port. openPort and
 * closePort manage it along with the portOpen flag and messageCount that the reader sees.
 */
#include "processor/MidiClockIn.h"

namespace velmora
{
namespace
{
class ClockInputPort final : public MidiClockIn::Port
{
public:
    explicit ClockInputPort (std::unique_ptr<juce::MidiInput> input) : device (std::move (input)) {}
    void start() override { device->start(); }
    void stop() override { device->stop(); }

private:
    std::unique_ptr<juce::MidiInput> device;
};

bool isClockMessage (std::uint8_t status)
{
    // Song position pointer, timing clock, start, continue and stop; every other status, note data
    // included, is ignored.
    return status == 0xF2 || status == 0xF8 || status == 0xFA || status == 0xFB || status == 0xFC;
}
} // namespace

MidiClockIn::PortOpener MidiClockIn::systemPorts()
{
    return [] (const juce::String& identifier, juce::MidiInputCallback& callback) -> std::unique_ptr<Port>
    {
        auto device = juce::MidiInput::openDevice (identifier, &callback);
        if (device == nullptr)
            return nullptr;
        return std::make_unique<ClockInputPort> (std::move (device));
    };
}

MidiClockIn::MidiClockIn (PortOpener portOpener) : opener (std::move (portOpener))
{
}

MidiClockIn::~MidiClockIn()
{
    closePort();
}

void MidiClockIn::setPortOpener (PortOpener portOpener)
{
    closePort();
    opener = std::move (portOpener);
}

bool MidiClockIn::openPort (const juce::String& identifier)
{
    // Asking for the port already open returns at once, and a repeated empty identifier stays
    // closed.
    if (identifier == portId)
    {
        if (port != nullptr)
            return true;
        if (identifier.isEmpty())
            return false;
    }
    closePort();
    // The identifier is kept even when opening fails, so a later call with it tries again rather
    // than returning early.
    portId = identifier;
    if (identifier.isEmpty() || opener == nullptr)
        return false;
    port = opener (identifier, *this);
    if (port == nullptr)
        return false;
    port->start();
    portOpen.store (true, std::memory_order_release);
    return true;
}

void MidiClockIn::closePort()
{
    if (port != nullptr)
    {
        portOpen.store (false, std::memory_order_release);
        port->stop();
        port.reset();
    }
    // Reset even when no port was open.
    messageCount.store (0, std::memory_order_relaxed);
}

void MidiClockIn::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    enqueue (message.getRawData(), message.getRawDataSize(), juce::Time::getMillisecondCounterHiRes());
}

void MidiClockIn::enqueue (const std::uint8_t* data, int size, double timeMs)
{
    if (data == nullptr || size < 1 || !isClockMessage (data[0]))
        return;
    // The 14-bit position comes low 7 bits first: bytes 0x10 and 0x01 give 1 * 128 + 16 = 144.
    // Other messages carry 0.
    const int songPosition = (data[0] == 0xF2 && size >= 3) ? (data[2] & 0x7F) * 128 + (data[1] & 0x7F) : 0;
    auto scope = fifo.write (1);
    // When the fifo is full the message is dropped.
    if (scope.blockSize1 + scope.blockSize2 < 1)
        return;
    // Pairs with the reader's release: it is done with the entry about to be overwritten.
    drained.load (std::memory_order_acquire);
    entries[scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2] = {timeMs, data[0], songPosition};
    // Counted before the fifo publishes the entry (when the scope ends), so the reader's
    // acquire of the count covers every entry it is handed.
    messageCount.fetch_add (1, std::memory_order_release);
}
} // namespace velmora
