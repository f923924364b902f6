#include "platform/JackMidi.h"
#include "support/BuildTreePaths.h"
#include "support/DspTestKit.h"
#include "support/JackServer.h"

#include <jack/jack.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace
{
using velmora::test::ChildProgram;
using velmora::test::JackServer;

struct TimedMessage
{
    int64_t frame = 0;
    std::vector<int> bytes;
};

std::vector<TimedMessage> readTimedMessages (const std::string& path)
{
    std::vector<TimedMessage> messages;
    std::ifstream file (path);
    std::string line;
    while (std::getline (file, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields (line);
        TimedMessage m;
        fields >> m.frame;
        std::string hex;
        while (fields >> hex)
            m.bytes.push_back ((int)std::stoul (hex, nullptr, 16));
        messages.push_back (m);
    }
    return messages;
}

void writeTimedMessages (const std::string& path, const std::vector<TimedMessage>& messages)
{
    std::ofstream file (path);
    for (const auto& m : messages)
    {
        file << m.frame << std::hex;
        for (int b : m.bytes)
            file << " " << b;
        file << std::dec << "\n";
    }
}

// Empty when every message came back byte-exact, in order, with one latency of at most two
// periods each way; otherwise what went wrong first.
std::string loopbackFault (const std::vector<TimedMessage>& sent, const std::vector<TimedMessage>& received, int period)
{
    std::ostringstream fault;
    if (received.size() != sent.size())
    {
        fault << received.size() << " of " << sent.size() << " messages came back";
        return fault.str();
    }
    const int64_t latency = received[0].frame - sent[0].frame;
    if (latency <= 0 || latency > 4 * period)
        fault << "latency " << latency << " frames";
    for (size_t i = 0; i < sent.size() && fault.str().empty(); ++i)
    {
        if (received[i].bytes != sent[i].bytes)
            fault << "message " << i << " changed";
        else if (received[i].frame - sent[i].frame != latency)
            fault << "message " << i << " came " << received[i].frame - sent[i].frame << " frames late, not " << latency;
    }
    return fault.str();
}

// Stands in for the program's audio device on the same server: every cycle it runs one block
// that plays the block's input straight back out.
class LoopbackAudio
{
public:
    explicit LoopbackAudio (velmora::MidiBridge& b) : bridge (b)
    {
        midi.ensureSize (1 << 16);
        client = jack_client_open ("velmora-test-audio", JackNoStartServer, nullptr);
        if (client == nullptr)
            return;
        rate = jack_get_sample_rate (client);
        jack_set_process_callback (client, process, this);
        jack_set_xrun_callback (client, xrun, this);
        jack_activate (client);
    }

    ~LoopbackAudio()
    {
        if (client != nullptr)
            jack_client_close (client);
    }

    bool isOpen() const { return client != nullptr; }
    // Cycles the server could not finish in time (a busy machine): it skips them, and no
    // spacing survives a skipped cycle.
    int takeXruns() { return xruns.exchange (0); }

private:
    static int process (jack_nframes_t frames, void* arg)
    {
        auto& self = *static_cast<LoopbackAudio*> (arg);
        self.midi.clear();
        self.bridge.takeInput (self.midi, (int)frames, self.rate);
        self.bridge.giveOutput (self.midi);
        return 0;
    }

    static int xrun (void* arg)
    {
        static_cast<LoopbackAudio*> (arg)->xruns.fetch_add (1);
        return 0;
    }

    velmora::MidiBridge& bridge;
    std::atomic<int> xruns{0};
    juce::MidiBuffer midi;
    jack_client_t* client = nullptr;
    double rate = 48000.0;
};

#define SKIP_WITHOUT_JACK()                                          \
    if (!JackServer::available())                                    \
        GTEST_SKIP() << "jackd is not installed";

TEST (JackMidi, WithoutAServerThereAreNoPorts)
{
    setenv ("JACK_DEFAULT_SERVER", "velmora-test-no-server-here", 1);
    velmora::platform::JackMidi midi ("Velmora MIDI", true);
    EXPECT_EQ (midi.bridge(), nullptr);
    EXPECT_FALSE (midi.isConnected());
    EXPECT_TRUE (midi.clientName().isEmpty());
}

TEST (JackMidi, EventsGoInAndBackOutByteExactWithEverySpacingKept)
{
    SKIP_WITHOUT_JACK();
    JackServer server;
    ASSERT_TRUE (server.isRunning());
    velmora::platform::JackMidi midi ("Velmora MIDI", true);
    ASSERT_NE (midi.bridge(), nullptr);
    EXPECT_TRUE (midi.isConnected());
    EXPECT_EQ (midi.clientName(), "Velmora MIDI-midi");
    LoopbackAudio audio (*midi.bridge());
    ASSERT_TRUE (audio.isOpen());

    // Clock, song position, notes and controllers, spaced by nothing, one frame, a period less
    // one, a period, and irregular gaps.
    std::vector<TimedMessage> sent;
    const int gaps[] = {0, 1, 255, 256, 257, 3, 517, 128, 0, 1000};
    int64_t frame = 0;
    for (int i = 0; i < 60; ++i)
    {
        frame += gaps[i % 10];
        switch (i % 5)
        {
            case 0: sent.push_back ({frame, {0xF8}}); break;
            case 1: sent.push_back ({frame, {0x90 | (i % 16), 30 + i, 1 + i}}); break;
            case 2: sent.push_back ({frame, {0xB5, 7, i}}); break;
            case 3: sent.push_back ({frame, {0xF2, i, 1}}); break;
            default: sent.push_back ({frame, {0x80 | (i % 16), 30 + i, 0}}); break;
        }
    }
    const auto folder = velmora::test::outputFolder ("jack-midi");
    writeTimedMessages (folder + "/sent.txt", sent);

    // A cycle the server cuts short (a busy machine) loses or repeats port data whoever the
    // clients are, so a run with a wrong result and cut cycles proves nothing and is tried again.
    // A wrong result without one is a fault.
    for (int attempt = 1;; ++attempt)
    {
        audio.takeXruns();
        ChildProgram client ({velmora::test::jackMidiClientPath(), "--send-to", "Velmora MIDI-midi:midi_in", "--events",
                              folder + "/sent.txt", "--record-from", "Velmora MIDI-midi:midi_out", "--out",
                              folder + "/received.txt", "--seconds", "0.9"});
        ASSERT_EQ (client.waitFor (60.0), 0);
        const int xruns = audio.takeXruns();
        const auto received = readTimedMessages (folder + "/received.txt");
        const auto fault = loopbackFault (sent, received, 256);
        if (fault.empty())
            break;
        if (xruns == 0)
            FAIL() << fault;
        if (attempt == 8)
            GTEST_SKIP() << "the server cut cycles short in every run (" << xruns << " in the last): " << fault;
    }
    const auto& counts = midi.bridge()->counters();
    EXPECT_EQ (counts.fullInput.load() + counts.longInput.load() + counts.fullOutput.load(), 0u);
}

TEST (JackMidi, FallsQuietWhenTheServerGoesAway)
{
    SKIP_WITHOUT_JACK();
    JackServer server;
    ASSERT_TRUE (server.isRunning());
    velmora::platform::JackMidi midi ("Velmora", false);
    ASSERT_NE (midi.bridge(), nullptr);
    EXPECT_FALSE (midi.bridge()->hasOutput());
    EXPECT_EQ (midi.clientName(), "Velmora-midi");

    server.stop();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while (midi.isConnected() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    EXPECT_FALSE (midi.isConnected());

    // The processor's blocks go on without it.
    juce::MidiBuffer block;
    block.ensureSize (256);
    midi.bridge()->takeInput (block, 256, 48000.0);
    midi.bridge()->giveOutput (block);
    EXPECT_TRUE (block.isEmpty());
}
} // namespace
