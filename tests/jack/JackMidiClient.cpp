// A small JACK client for the tests: sends a timed list of MIDI events to a port and records what
// reaches its own input, with frame times.
//
//   velmora_jack_midi_client [--name N] [--send-to PORT --events FILE] [--record-from PORT --out FILE]
//                            [--seconds S] [--lead-ms MS] [--connect-timeout S]
//
// Event lines: "<frame> <hex byte> ...", frames counted from the start frame, which lies lead-ms
// after every connection is made. The client records until the server's frame time is seconds
// past the start frame. Recorded lines have the same form, counted from the same start
// frame (negative when something arrived earlier). "# start <frame>" heads the recording.
// Exits 0 when every connection was made and every event was sent.

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
// One line of the events file: the frame offset from the start frame and the bytes written as a
// single MIDI event. Lines with no bytes never become an Event.
struct Event
{
    int64_t frame = 0;
    std::vector<uint8_t> bytes;
};

struct Received
{
    // An absolute server frame: the cycle's first frame plus the event's offset in that cycle. It
    // wraps with JACK's 32-bit frame counter, so the output subtracts the start frame in unsigned
    // arithmetic before reading it as signed.
    uint32_t frame = 0;
    uint8_t size = 0;
    // Only the first 16 bytes of an incoming event are kept. `size` holds the kept count, so a
    // longer event is cut short.
    uint8_t bytes[16]{};
};

// 65536 records are allocated up front, so the process callback never allocates. Events arriving
// after the store is full are dropped.
constexpr size_t maxReceived = 1 << 16;

// Shared by the main thread and the JACK process thread. Main fills `events` and `startFrame`
// before the release store of `started`, and the callback reads them only after its acquire load.
// `nextEvent` is used by the callback alone, and `sent` and `receivedCount` publish its progress
// back to main.
struct State
{
    jack_client_t* client = nullptr;
    jack_port_t* out = nullptr;
    jack_port_t* in = nullptr;
    std::vector<Event> events;
    std::atomic<bool> started{false};
    uint32_t startFrame = 0;
    size_t nextEvent = 0;
    std::atomic<size_t> sent{0};
    std::vector<Received> received = std::vector<Received> (maxReceived);
    std::atomic<size_t> receivedCount{0};
};

// Runs on the JACK thread once per cycle. `at` is the event's offset inside this cycle. Example:
// startFrame 1000, event frame 200, cycle 1150, 128 frames gives at = 50, so the event is written
// at offset 50. With cycle 1300 it gives at = -100, and the event is reported as missed.
int process (jack_nframes_t frames, void* arg)
{
    auto& s = *static_cast<State*> (arg);
    // The frame time at the start of the current cycle, which both sending and receiving measure
    // against.
    const jack_nframes_t cycle = jack_last_frame_time (s.client);
    if (s.out != nullptr)
    {
        void* buffer = jack_port_get_buffer (s.out, frames);
        // The output buffer is cleared on every cycle, before the start frame is reached and after
        // the list runs out.
        jack_midi_clear_buffer (buffer);
        if (s.started.load (std::memory_order_acquire))
        {
            while (s.nextEvent < s.events.size())
            {
                const auto& e = s.events[s.nextEvent];
                // The 32-bit difference is read as signed, so the offset stays right when the
                // frame counter wraps.
                const int64_t at = (int64_t)(int32_t)(s.startFrame + (uint32_t)e.frame - cycle);
                // The list is taken in file order and the first event beyond this cycle ends the
                // loop. An earlier-framed line placed after it waits for a later cycle, then
                // counts as missed.
                if (at >= (int64_t)frames)
                    break;
                // A late event is not written, but it still advances `nextEvent` and `sent`.
                if (at >= 0)
                    jack_midi_event_write (buffer, (jack_nframes_t)at, e.bytes.data(), e.bytes.size());
                else
                    std::fprintf (stderr, "event %zu missed its cycle\n", s.nextEvent);
                ++s.nextEvent;
                // The release store lets main read an up-to-date count after deactivating.
                s.sent.store (s.nextEvent, std::memory_order_release);
            }
        }
    }
    if (s.in != nullptr)
    {
        void* buffer = jack_port_get_buffer (s.in, frames);
        const uint32_t count = jack_midi_get_event_count (buffer);
        for (uint32_t i = 0; i < count; ++i)
        {
            jack_midi_event_t event;
            if (jack_midi_event_get (&event, buffer, i) != 0)
                continue;
            // Only this thread writes `receivedCount`, so a relaxed load is enough. The release
            // store below publishes the filled record.
            const size_t n = s.receivedCount.load (std::memory_order_relaxed);
            // When the store is full, the rest of this cycle's events are dropped, and so is
            // everything after it.
            if (n >= maxReceived)
                break;
            auto& r = s.received[n];
            r.frame = cycle + event.time;
            r.size = (uint8_t)std::min<size_t> (event.size, sizeof (r.bytes));
            std::memcpy (r.bytes, event.buffer, r.size);
            s.receivedCount.store (n + 1, std::memory_order_release);
        }
    }
    return 0;
}

// Returns false only when the file cannot be opened. Empty lines and lines starting with '#' are
// skipped. If the frame field does not parse, the stream fails, no bytes are read, and the line is
// dropped.
bool readEvents (const std::string& path, std::vector<Event>& events)
{
    std::ifstream file (path);
    if (!file)
        return false;
    std::string line;
    while (std::getline (file, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields (line);
        Event e;
        fields >> e.frame;
        std::string hex;
        while (fields >> hex)
            e.bytes.push_back ((uint8_t)std::stoul (hex, nullptr, 16));
        if (!e.bytes.empty())
            events.push_back (e);
    }
    return true;
}

// Retries every 50 ms until the deadline, since the other port may not exist yet. EEXIST (already
// connected) also counts as success.
bool connectWithin (jack_client_t* client, const std::string& from, const std::string& to, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
    while (std::chrono::steady_clock::now() < end)
    {
        const int result = jack_connect (client, from.c_str(), to.c_str());
        if (result == 0 || result == EEXIST)
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    std::fprintf (stderr, "could not connect %s to %s\n", from.c_str(), to.c_str());
    return false;
}
} // namespace

// Options are taken in pairs, so a final argument without a value is ignored.
int main (int argc, char** argv)
{
    std::string name = "velmora-test-midi", sendTo, eventsPath, recordFrom, outPath;
    double seconds = 2.0, leadMs = 300.0, connectTimeout = 20.0;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--name") name = value;
        else if (key == "--send-to") sendTo = value;
        else if (key == "--events") eventsPath = value;
        else if (key == "--record-from") recordFrom = value;
        else if (key == "--out") outPath = value;
        else if (key == "--seconds") seconds = std::stod (value);
        else if (key == "--lead-ms") leadMs = std::stod (value);
        else if (key == "--connect-timeout") connectTimeout = std::stod (value);
        else
        {
            std::fprintf (stderr, "unknown option %s\n", key.c_str());
            return 2;
        }
    }

    State state;
    // The events are read before the server is contacted. A bad file exits with 2, which is kept
    // apart from 3 for a missing server.
    if (!sendTo.empty() && !readEvents (eventsPath, state.events))
    {
        std::fprintf (stderr, "cannot read %s\n", eventsPath.c_str());
        return 2;
    }
    jack_status_t status{};
    // JackNoStartServer makes the call fail instead of launching a server.
    state.client = jack_client_open (name.c_str(), JackNoStartServer, &status);
    if (state.client == nullptr)
    {
        std::fprintf (stderr, "no JACK server\n");
        return 3;
    }
    if (!sendTo.empty())
        state.out = jack_port_register (state.client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (!recordFrom.empty())
        state.in = jack_port_register (state.client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    jack_set_process_callback (state.client, process, &state);
    // From here the callback runs, but it sends nothing until `started` is set.
    if (jack_activate (state.client) != 0)
        return 3;

    // The server may give the client another name than the one asked for, so port names are built
    // from the real one.
    const std::string own = jack_get_client_name (state.client);
    bool connected = true;
    if (!sendTo.empty())
        connected = connectWithin (state.client, own + ":out", sendTo, connectTimeout) && connected;
    if (!recordFrom.empty())
        connected = connectWithin (state.client, recordFrom, own + ":in", connectTimeout) && connected;

    // Example: 48000 Hz with the default 300 ms lead gives a start 14400 frames after now. It is
    // written before the release store that follows.
    state.startFrame = jack_frame_time (state.client) + (uint32_t)(leadMs * 0.001 * jack_get_sample_rate (state.client));
    state.started.store (true, std::memory_order_release);
    // Run for the time in the server's frames, which fall behind the wall clock on a busy machine.
    const auto endFrame = state.startFrame + (uint32_t)(seconds * jack_get_sample_rate (state.client));
    // A wall-clock cap of 10 × seconds + 10 (30 s by default) ends the wait if the server's frames
    // stall.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration<double> (10.0 * seconds + 10.0);
    // The signed difference keeps the comparison right across a frame-counter wrap.
    while ((int32_t)(jack_frame_time (state.client) - endFrame) < 0 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    // After deactivation the callback no longer writes, so `received` and `sent` are read at rest.
    jack_deactivate (state.client);

    if (!outPath.empty())
    {
        std::ofstream out (outPath);
        out << "# start " << state.startFrame << "\n";
        const size_t n = state.receivedCount.load (std::memory_order_acquire);
        for (size_t i = 0; i < n; ++i)
        {
            const auto& r = state.received[i];
            // The offset from the start frame, negative for events that arrived before it.
            out << (int64_t)(int32_t)(r.frame - state.startFrame);
            // Room for a space, two hex digits and the terminator.
            char hex[4];
            for (int b = 0; b < r.size; ++b)
            {
                std::snprintf (hex, sizeof (hex), " %02x", r.bytes[b]);
                out << hex;
            }
            out << "\n";
        }
    }
    const bool allSent = state.sent.load() == state.events.size();
    if (!allSent)
        std::fprintf (stderr, "sent %zu of %zu events\n", state.sent.load(), state.events.size());
    jack_client_close (state.client);
    // The exit code reflects connections and sending only. What was recorded is left to the caller
    // to check.
    return connected && allSent ? 0 : 1;
}
