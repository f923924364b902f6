/*
 * Tests MidiClockIn, which opens one MIDI input through an injected opener, keeps only
 * clock-related messages and queues them with their time for a reader to drain. FakeDevices acts
 * as the opener. Its ports share one State, so the test sees which ids were opened and how many
 * ports still run after a switch or a close. The tests cover port switching, which status bytes
 * are queued, a full queue, and one writer thread against one reader thread.
 */
#include "processor/MidiClockIn.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace midiClockInTest
{
namespace
{
using velmora::ClockMessage;
using velmora::MidiClockIn;

// Stands in for the MIDI devices: records which ports were opened and whether they run.
struct FakeDevices
{
    struct State
    {
        juce::StringArray opened;
        int running = 0;
        juce::StringArray refused;
    };
    // The opener lambda, every port it makes and the test all share this record, even after a
    // temporary FakeDevices is destroyed.
    std::shared_ptr<State> state = std::make_shared<State>();

    MidiClockIn::PortOpener opener() const
    {
        return [s = state] (const juce::String& id, juce::MidiInputCallback&) -> std::unique_ptr<MidiClockIn::Port>
        {
            // An id on the refused list fails to open.
            if (s->refused.contains (id))
                return nullptr;
            s->opened.add (id);
            struct Port : MidiClockIn::Port
            {
                std::shared_ptr<State> s;
                // running counts starts minus stops, so 1 means exactly one live port.
                void start() override { ++s->running; }
                void stop() override { --s->running; }
            };
            auto port = std::make_unique<Port>();
            port->s = s;
            return port;
        };
    }
};

std::vector<ClockMessage> drained (MidiClockIn& in)
{
    std::vector<ClockMessage> result;
    in.drain ([&] (const ClockMessage& m) { result.push_back (m); });
    return result;
}

TEST (MidiClockIn, OpensClosesAndKeepsTheAskedIdentifier)
{
    FakeDevices devices;
    devices.state->refused.add ("gone");
    MidiClockIn in (devices.opener());

    EXPECT_FALSE (in.openPort ({})); // nothing asked, nothing open
    EXPECT_TRUE (in.openPort ("a"));
    EXPECT_TRUE (in.isPortOpen());
    EXPECT_TRUE (in.openPort ("a")); // the same port again changes nothing
    EXPECT_EQ (devices.state->opened, juce::StringArray ("a"));
    EXPECT_EQ (devices.state->running, 1);

    // A port that fails to open still closes the previous one and leaves the asked id in place.
    EXPECT_FALSE (in.openPort ("gone"));
    EXPECT_FALSE (in.isPortOpen());
    EXPECT_EQ (in.getPortId(), "gone");
    EXPECT_EQ (devices.state->running, 0);

    EXPECT_TRUE (in.openPort ("b"));
    const std::uint8_t tick = 0xF8;
    in.enqueue (&tick, 1, 1.0);
    EXPECT_EQ (in.getMessageCount(), 1);
    // Asking for no port closes the open one, empties the queue (the count returns to 0) and
    // clears the id.
    EXPECT_FALSE (in.openPort ({}));
    EXPECT_FALSE (in.isPortOpen());
    EXPECT_EQ (in.getMessageCount(), 0);
    EXPECT_TRUE (in.getPortId().isEmpty());

    // Closing keeps the identifier, so the port can be reopened when its device returns.
    in.openPort ("c");
    in.closePort();
    EXPECT_EQ (in.getPortId(), "c");
    EXPECT_TRUE (in.openPort ("c"));
}

TEST (MidiClockIn, QueuesOnlyClockMessagesWithTheirTimeAndSongPosition)
{
    MidiClockIn in (FakeDevices().opener());
    // Only song position (0xF2), clock (0xF8), start (0xFA), continue (0xFB) and stop (0xFC) are
    // queued. The note-on, active sensing (0xFE), the SysEx and the null message are dropped.
    // Times count up from 10, so the kept times skip 11, 13 and 18.
    const std::vector<std::vector<std::uint8_t>> messages = {
        {0xF2, 0x05, 0x02}, // song position 2 * 128 + 5
        {0x90, 60, 100},    {0xF8}, {0xFE}, {0xFA}, {0xFB}, {0xFC}, {0xF2, 0x05}, {0xF0, 0x01, 0xF7},
    };
    double t = 10.0;
    for (const auto& m : messages)
        in.enqueue (m.data(), (int)m.size(), t++);
    in.enqueue (nullptr, 0, 99.0);

    const auto queued = drained (in);
    ASSERT_EQ (queued.size(), 6u);
    const std::uint8_t statuses[] = {0xF2, 0xF8, 0xFA, 0xFB, 0xFC, 0xF2};
    const double times[] = {10.0, 12.0, 14.0, 15.0, 16.0, 17.0};
    for (size_t i = 0; i < queued.size(); ++i)
    {
        EXPECT_EQ (queued[i].status, statuses[i]);
        EXPECT_DOUBLE_EQ (queued[i].time, times[i]);
    }
    // The two data bytes are 7-bit, low byte first: 5 + 2 * 128 = 261.
    EXPECT_EQ (queued[0].songPosition, 261);
    EXPECT_EQ (queued[5].songPosition, 0); // too short to carry a position
    EXPECT_TRUE (drained (in).empty());
}

TEST (MidiClockIn, AFullQueueDropsNewMessages)
{
    MidiClockIn in (FakeDevices().opener());
    const std::uint8_t tick = 0xF8;
    // 3000 ticks with no drain overflow the queue. What is kept lies between capacity - 1 and
    // capacity messages, and getMessageCount counts only accepted messages.
    for (int i = 0; i < 3000; ++i)
        in.enqueue (&tick, 1, (double)i);
    const auto queued = drained (in);
    EXPECT_GE (queued.size(), (size_t)MidiClockIn::capacity - 1);
    EXPECT_LE (queued.size(), (size_t)MidiClockIn::capacity);
    EXPECT_EQ (in.getMessageCount(), (int)queued.size());
    // Times rise by one from 0, so a last time of size - 1 shows that the first messages stayed
    // and later ones were dropped.
    EXPECT_DOUBLE_EQ (queued.back().time, (double)queued.size() - 1); // the oldest were kept
}

TEST (MidiClockInStress, OneWriterOneReaderLoseNothingThatWasQueued)
{
    MidiClockIn in (FakeDevices().opener());
    constexpr int total = 200000;
    std::atomic<bool> done{false};
    std::thread writer (
        [&]
        {
            const std::uint8_t tick = 0xF8;
            for (int i = 0; i < total; ++i)
                in.enqueue (&tick, 1, (double)i);
            done = true;
        });
    double last = -1.0;
    bool ordered = true;
    int read = 0;
    // Times must strictly rise, so no message is reordered or delivered twice.
    const auto take = [&] (const ClockMessage& m)
    {
        ordered = ordered && m.time > last;
        last = m.time;
        ++read;
    };
    while (!done)
    {
        in.drain (take);
        std::this_thread::yield();
    }
    writer.join();
    // A last drain after join collects what the writer queued after the loop saw done.
    in.drain (take);
    EXPECT_TRUE (ordered);
    // Every accepted message must be read exactly once, and at least capacity - 1 must get
    // through.
    EXPECT_EQ (read, in.getMessageCount());
    EXPECT_GE (read, MidiClockIn::capacity - 1);
}
} // namespace
} // namespace midiClockInTest
