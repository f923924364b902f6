#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace velmora
{
// One clock message as it arrived on the clock port.
struct ClockMessage
{
    double time = 0.0;       // milliseconds of the high-resolution counter at arrival
    std::uint8_t status = 0; // 0xF2, 0xF8, 0xFA, 0xFB or 0xFC
    int songPosition = 0;    // sixteenth notes, for 0xF2 only
};

// The MIDI clock input port of the standalone program. The port's input thread queues clock
// messages in a fixed FIFO (one writer); the audio thread drains it once per block (one reader).
// The device itself sits behind a small seam so that everything else works without one.
class MidiClockIn : public juce::MidiInputCallback
{
public:
    static constexpr int capacity = 1024;

    // An open input device.
    class Port
    {
    public:
        virtual ~Port() = default;
        virtual void start() = 0;
        virtual void stop() = 0;
    };

    // Opens the device with this identifier and delivers its messages to the callback; null when
    // it cannot be opened.
    using PortOpener = std::function<std::unique_ptr<Port> (const juce::String&, juce::MidiInputCallback&)>;

    // The framework's MIDI input devices.
    static PortOpener systemPorts();

    explicit MidiClockIn (PortOpener opener = systemPorts());
    ~MidiClockIn() override;

    // Message thread: closes the port and opens later ones through this opener.
    void setPortOpener (PortOpener portOpener);

    // Message thread. True when a port is open afterwards.
    bool openPort (const juce::String& identifier);
    void closePort();

    const juce::String& getPortId() const { return portId; }
    // Audio thread: whether clock messages come from a port rather than from the host's MIDI.
    bool isPortOpen() const { return portOpen.load (std::memory_order_acquire); }
    int getMessageCount() const { return messageCount.load (std::memory_order_relaxed); }

    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

    // Queues the message when it is a clock message (the writer's side, with its arrival time).
    void enqueue (const std::uint8_t* data, int size, double timeMs);

    // Audio thread: hands every queued message, oldest first, to apply (const ClockMessage&).
    template <typename Apply> void drain (Apply&& apply)
    {
        const int ready = fifo.getNumReady();
        // Pairs with the writer's release: the entries it counted are complete. (The fifo orders
        // them as well, inside the framework's code, where a thread sanitizer does not look.)
        messageCount.load (std::memory_order_acquire);
        const auto scope = fifo.read (ready);
        scope.forEach ([&] (int index) { apply (entries[index]); });
        // Before the fifo frees the entries (when the scope ends), for the writer's acquire.
        drained.fetch_add (ready, std::memory_order_release);
    }

private:
    PortOpener opener;
    juce::AbstractFifo fifo{capacity};
    ClockMessage entries[capacity];
    std::unique_ptr<Port> port;
    juce::String portId;
    std::atomic<bool> portOpen{false};
    std::atomic<int> messageCount{0};
    std::atomic<int> drained{0};

    JUCE_DECLARE_NON_COPYABLE (MidiClockIn)
};
} // namespace velmora
