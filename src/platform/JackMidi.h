#pragma once

#include "platform/MidiBridge.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace velmora::platform
{
// The standalone programs' MIDI ports on a running JACK server: a client of its own, named after
// the program plus "-midi", with "midi_in" and, when asked, "midi_out". libjack is loaded at run
// time, so the programs start where it is missing. Without a server there are no ports and
// nothing else changes; when the server goes away the ports fall quiet and the program runs on.
class JackMidi final : private velmora::MidiCycleSource
{
public:
    // Message thread. Never starts a server.
    JackMidi (const juce::String& programName, bool withOutput);
    // Closes the client. Detach the bridge from the processor first.
    ~JackMidi() override;

    JackMidi (const JackMidi&) = delete;
    JackMidi& operator= (const JackMidi&) = delete;

    // The bridge to attach to the processor; null when no server was reached.
    velmora::MidiBridge* bridge() noexcept;
    // The client's name on the server (it adds a number when the name is taken); empty without one.
    juce::String clientName() const;
    // Open and the server still there.
    bool isConnected() const noexcept { return isRunning(); }

private:
    struct Client;

    bool isRunning() const noexcept override;
    uint32_t cycleStart() const noexcept override;
    uint32_t periodFrames() const noexcept override;
    double frameRate() const noexcept override;

    std::unique_ptr<Client> client;
    std::unique_ptr<velmora::MidiBridge> midiBridge;
};
} // namespace velmora::platform
