/*
 * Opens a JACK client that carries MIDI for the standalone programs, loading libjack by hand so
 * that a missing library only means no ports. The constructor opens the client, registers the
 * ports and creates the MidiBridge, then installs the process and shutdown callbacks and activates
 * the client. Each server cycle, process pushes incoming events into the bridge with absolute
 * frame times and writes the bridge's queued output. The private MidiCycleSource methods give the
 * bridge the cycle clock. The atomics in Client are the only state shared between the server's
 * threads and the program's threads.
 */
#include "platform/JackMidi.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <dlfcn.h>

namespace velmora::platform
{
namespace
{
// The calls the ports need, looked up once in the process's copy of libjack.
struct JackFunctions
{
    // True only when the library opened and every lookup below succeeded. The && chain stops at
    // the first missing symbol.
    bool loaded = false;
    decltype (&jack_client_open) clientOpen = nullptr;
    decltype (&jack_client_close) clientClose = nullptr;
    decltype (&jack_get_client_name) getClientName = nullptr;
    decltype (&jack_port_register) portRegister = nullptr;
    decltype (&jack_set_process_callback) setProcessCallback = nullptr;
    decltype (&jack_on_shutdown) onShutdown = nullptr;
    decltype (&jack_activate) activate = nullptr;
    decltype (&jack_get_sample_rate) getSampleRate = nullptr;
    decltype (&jack_get_buffer_size) getBufferSize = nullptr;
    decltype (&jack_last_frame_time) lastFrameTime = nullptr;
    decltype (&jack_port_get_buffer) portGetBuffer = nullptr;
    decltype (&jack_midi_get_event_count) midiGetEventCount = nullptr;
    decltype (&jack_midi_event_get) midiGetEvent = nullptr;
    decltype (&jack_midi_clear_buffer) midiClearBuffer = nullptr;
    decltype (&jack_midi_event_write) midiEventWrite = nullptr;
};

template <typename Fn>
bool lookUpJackFunction (void* library, const char* name, Fn& fn)
{
    fn = reinterpret_cast<Fn> (dlsym (library, name));
    return fn != nullptr;
}

const JackFunctions& jackFunctions()
{
    // Loaded once and never unloaded, like the framework's own audio backend does.
    static const JackFunctions functions = [] {
        JackFunctions f;
        // RTLD_LOCAL keeps these symbols out of the global namespace that other libraries resolve
        // against.
        void* library = dlopen ("libjack.so.0", RTLD_LAZY | RTLD_LOCAL);
        if (library == nullptr)
            return f;
        f.loaded = lookUpJackFunction (library, "jack_client_open", f.clientOpen)
                   && lookUpJackFunction (library, "jack_client_close", f.clientClose)
                   && lookUpJackFunction (library, "jack_get_client_name", f.getClientName)
                   && lookUpJackFunction (library, "jack_port_register", f.portRegister)
                   && lookUpJackFunction (library, "jack_set_process_callback", f.setProcessCallback)
                   && lookUpJackFunction (library, "jack_on_shutdown", f.onShutdown)
                   && lookUpJackFunction (library, "jack_activate", f.activate)
                   && lookUpJackFunction (library, "jack_get_sample_rate", f.getSampleRate)
                   && lookUpJackFunction (library, "jack_get_buffer_size", f.getBufferSize)
                   && lookUpJackFunction (library, "jack_last_frame_time", f.lastFrameTime)
                   && lookUpJackFunction (library, "jack_port_get_buffer", f.portGetBuffer)
                   && lookUpJackFunction (library, "jack_midi_get_event_count", f.midiGetEventCount)
                   && lookUpJackFunction (library, "jack_midi_event_get", f.midiGetEvent)
                   && lookUpJackFunction (library, "jack_midi_clear_buffer", f.midiClearBuffer)
                   && lookUpJackFunction (library, "jack_midi_event_write", f.midiEventWrite);
        return f;
    }();
    return functions;
}
} // namespace

// Holds the server handle, ports and bridge pointer that the callbacks reach through their void*
// argument. It lives on the heap so its address stays fixed while the server holds it.
struct JackMidi::Client
{
    const JackFunctions& jack = jackFunctions();
    jack_client_t* handle = nullptr;
    jack_port_t* input = nullptr;
    jack_port_t* output = nullptr;
    velmora::MidiBridge* bridge = nullptr;
    // These defaults are used until the server's values are read, and also by the accessors when
    // there is no client.
    double rate = 48000.0;
    // Written each cycle on the server's thread and read from the program's threads, hence atomic.
    std::atomic<uint32_t> period{256};
    std::atomic<bool> active{false};
    std::atomic<bool> serverGone{false};

    // The server's process thread: no lock, no allocation, no system call of its own.
    static int process (jack_nframes_t frames, void* arg)
    {
        auto& self = *static_cast<Client*> (arg);
        self.period.store (frames, std::memory_order_relaxed);
        // One frame time for the whole cycle. Each event's time is an offset into that cycle, so
        // cycle + event.time is its absolute frame.
        const jack_nframes_t cycle = self.jack.lastFrameTime (self.handle);
        if (auto* in = self.jack.portGetBuffer (self.input, frames))
        {
            const auto count = self.jack.midiGetEventCount (in);
            for (uint32_t i = 0; i < count; ++i)
            {
                jack_midi_event_t event;
                if (self.jack.midiGetEvent (&event, in, i) == 0)
                    self.bridge->receive (cycle, cycle + event.time, event.buffer, event.size);
            }
        }
        if (self.output != nullptr)
        {
            if (auto* out = self.jack.portGetBuffer (self.output, frames))
            {
                // A JACK MIDI output buffer must be cleared each cycle before events are written
                // to it. The bridge then writes the events due in this cycle through the callback,
                // which reports whether libjack took each one.
                self.jack.midiClearBuffer (out);
                self.bridge->send (cycle, frames, [&] (uint32_t offset, const uint8_t* data, size_t size) {
                    return self.jack.midiEventWrite (out, offset, data, size) == 0;
                });
            }
        }
        // Returning zero keeps the client running.
        return 0;
    }

    // Called on a thread of libjack's when the server has gone: nothing of libjack may be called.
    static void shutdown (void* arg)
    {
        auto& self = *static_cast<Client*> (arg);
        self.active.store (false);
        self.serverGone.store (true);
    }
};

JackMidi::JackMidi (const juce::String& programName, bool withOutput)
{
    auto c = std::make_unique<Client>();
    if (!c->jack.loaded)
        return;
    jack_status_t status{};
    // JackNoStartServer makes a missing server a plain failure rather than starting one.
    c->handle = c->jack.clientOpen ((programName + "-midi").toRawUTF8(), JackNoStartServer, &status);
    if (c->handle == nullptr)
        return;
    c->input = c->jack.portRegister (c->handle, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (withOutput)
        c->output = c->jack.portRegister (c->handle, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    c->rate = (double)c->jack.getSampleRate (c->handle);
    c->period = c->jack.getBufferSize (c->handle);
    // The bridge takes this object as its clock and must exist before the process callback can
    // run.
    midiBridge = std::make_unique<velmora::MidiBridge> (static_cast<const MidiCycleSource&> (*this), withOutput);
    c->bridge = midiBridge.get();
    client = std::move (c);
    // On any registration failure everything is torn down, so bridge() returns null, isConnected()
    // is false and the destructor closes nothing.
    if (client->input == nullptr || (withOutput && client->output == nullptr)
        || client->jack.setProcessCallback (client->handle, &Client::process, client.get()) != 0)
    {
        client->jack.clientClose (client->handle);
        client.reset();
        midiBridge.reset();
        return;
    }
    // Both callbacks are set before activation, as JACK requires.
    client->jack.onShutdown (client->handle, &Client::shutdown, client.get());
    // Set before activation because the shutdown callback may clear it at any time after. If
    // activation fails, the bridge remains but isRunning() stays false, so the bridge neither
    // takes nor gives events.
    client->active = true;
    if (client->jack.activate (client->handle) != 0)
        client->active = false;
}

JackMidi::~JackMidi()
{
    // Closing a client whose server has gone crashes inside libjack once the program's other
    // client (the audio device) has been closed: such a client is left as it is, as the
    // framework's own audio backend leaves its own.
    if (client != nullptr && !client->serverGone.load())
        client->jack.clientClose (client->handle);
}

velmora::MidiBridge* JackMidi::bridge() noexcept
{
    return midiBridge.get();
}

juce::String JackMidi::clientName() const
{
    if (client == nullptr)
        return {};
    return juce::String::fromUTF8 (client->jack.getClientName (client->handle));
}

bool JackMidi::isRunning() const noexcept
{
    return client != nullptr && client->active.load();
}

// Called from the audio block through the bridge. Without a client it gives 0, with the fallbacks
// of 256 frames and 48000 Hz below matching Client's defaults.
uint32_t JackMidi::cycleStart() const noexcept
{
    return client != nullptr ? client->jack.lastFrameTime (client->handle) : 0;
}

uint32_t JackMidi::periodFrames() const noexcept
{
    return client != nullptr ? client->period.load (std::memory_order_relaxed) : 256;
}

double JackMidi::frameRate() const noexcept
{
    return client != nullptr ? client->rate : 48000.0;
}
} // namespace velmora::platform
