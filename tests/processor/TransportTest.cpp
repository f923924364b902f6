#include "processor/Transport.h"
#include "processor/MidiClockIn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace transportTest
{
namespace
{
using velmora::HostPosition;
using velmora::Transport;
using velmora::TransportBlock;

constexpr int syncInt = 0;
constexpr int syncClock = 1;
constexpr int syncHost = 2;

struct Rig
{
    Transport transport;
    velmora::TransportInputs in;

    explicit Rig (int sync = syncInt)
    {
        in.sync = (float)sync;
        in.numSamples = 2400; // a tenth of a beat at 120 bpm and 48 kHz
        in.sampleRate = 48000.0;
    }

    TransportBlock block()
    {
        auto b = transport.beginBlock (in);
        transport.endBlock (b);
        in.locate = -1.0;
        in.nowMs += 10.0;
        return b;
    }
};

TEST (Transport, IntPlaysAtTheTempoOfBpm)
{
    Rig rig;
    rig.in.bpm = 90.0f;
    EXPECT_FALSE (rig.block().running);
    rig.in.play = 1.0f;
    const auto first = rig.block();
    EXPECT_TRUE (first.running);
    EXPECT_DOUBLE_EQ (first.start, 0.0);
    EXPECT_DOUBLE_EQ (first.samplesPerBeat, 32000.0);
    EXPECT_DOUBLE_EQ (first.end, 2400.0 / 32000.0);
    EXPECT_DOUBLE_EQ (rig.block().start, first.end);
    EXPECT_EQ (first.source, 0);
    EXPECT_DOUBLE_EQ (first.shownBpm, 90.0);
}

TEST (Transport, StopRestartsAtBeatZeroAndHoldsUntilPlayIsReleased)
{
    Rig rig;
    rig.in.play = 1.0f;
    for (int i = 0; i < 20; ++i)
        rig.block();
    ASSERT_GT (rig.transport.transportBeat, 1.0);

    rig.in.stop = 1.0f;
    const auto pressed = rig.block();
    EXPECT_TRUE (pressed.stopPressed);
    EXPECT_FALSE (pressed.running);
    EXPECT_DOUBLE_EQ (pressed.start, 0.0);
    EXPECT_TRUE (pressed.stopLatched);

    // Still held while the editor has not yet set play back: no new press, not running.
    const auto held = rig.block();
    EXPECT_FALSE (held.stopPressed);
    EXPECT_FALSE (held.running);

    // The editor sets play and stop to 0: the latch goes; play starts at beat 0.
    rig.in.play = 0.0f;
    rig.in.stop = 0.0f;
    EXPECT_FALSE (rig.block().stopLatched);
    rig.in.play = 1.0f;
    const auto again = rig.block();
    EXPECT_TRUE (again.running);
    EXPECT_DOUBLE_EQ (again.start, 0.0);
}

TEST (Transport, PauseKeepsThePosition)
{
    Rig rig;
    rig.in.play = 1.0f;
    for (int i = 0; i < 5; ++i)
        rig.block();
    rig.in.play = 0.0f;
    const auto paused = rig.block();
    EXPECT_FALSE (paused.running);
    EXPECT_NEAR (paused.start, 0.5, 1e-9);
    rig.in.play = 1.0f;
    EXPECT_NEAR (rig.block().start, 0.5, 1e-9);
}

TEST (Transport, LocateMovesOnlyAPausedOwnTransport)
{
    Rig rig;
    rig.in.locate = 8.0;
    EXPECT_DOUBLE_EQ (rig.block().start, 8.0);

    rig.in.play = 1.0f;
    rig.block();
    rig.in.locate = 2.0; // dropped while playing
    EXPECT_GT (rig.block().start, 8.0);

    Rig clock (syncClock);
    clock.in.locate = 8.0; // dropped in "Clock" mode
    clock.block();
    EXPECT_DOUBLE_EQ (clock.transport.transportBeat, 0.0);
}

TEST (Transport, APlayingHostDrivesTheWindowWhateverPlayAndStopSay)
{
    Rig rig (syncHost);
    rig.in.host = {true, true, 100.0, true, true, 12.5};
    auto b = rig.block();
    EXPECT_EQ (b.source, 2);
    EXPECT_TRUE (b.running);
    EXPECT_DOUBLE_EQ (b.start, 12.5);
    EXPECT_DOUBLE_EQ (b.tempo, 100.0);

    rig.in.play = 1.0f;
    rig.in.stop = 1.0f; // latched
    b = rig.block();
    EXPECT_TRUE (b.stopLatched);
    EXPECT_TRUE (b.running);
    EXPECT_DOUBLE_EQ (b.start, 12.5);
    // The host's position does not move the own transport.
    EXPECT_DOUBLE_EQ (rig.transport.transportBeat, 0.0);
}

// A host may hand a block a position inside the window of the block before: Ardour starts its
// transport with a block that reaches a few samples past the start position and then hands the
// start position again. The second block leaves out what the first played; a host that goes back
// further (a loop, a locate, a new start) is played again.
TEST (Transport, AHostSteppingBackIntoThePlayedWindowPlaysItOnce)
{
    Rig rig (syncHost);
    rig.in.host.answered = true;
    rig.in.host.hasTempo = true;
    rig.in.host.tempo = 120.0;
    rig.in.host.hasBeat = true;
    const auto at = [&rig] (double beat, int samples, bool playing = true)
    {
        rig.in.host.playing = playing;
        rig.in.host.beat = beat;
        rig.in.numSamples = samples;
        return rig.block();
    };

    // As measured in Ardour 7 (48 kHz, 120 bpm, 1024-sample cycles).
    at (0.010417, 1024, false);
    const auto preRoll = at (-0.031771, 768);
    EXPECT_DOUBLE_EQ (preRoll.playedUntil, -1.0);
    ASSERT_GT (preRoll.end, 0.0);
    const auto start = at (0.0, 256);
    EXPECT_TRUE (start.running);
    EXPECT_DOUBLE_EQ (start.start, 0.0);
    EXPECT_DOUBLE_EQ (start.playedUntil, preRoll.end);
    EXPECT_DOUBLE_EQ (at (0.010417, 1024).playedUntil, start.end);
    const auto onwards = at (0.053125, 1024);
    EXPECT_DOUBLE_EQ (onwards.playedUntil, -1.0);

    // The same position twice; then a locate back to the start.
    const auto first = at (0.0, 512);
    EXPECT_DOUBLE_EQ (first.playedUntil, -1.0) << "back past the previous block's start";
    const auto repeated = at (0.0, 1024);
    EXPECT_DOUBLE_EQ (repeated.playedUntil, first.end) << "only what lies past the first block is left";
    EXPECT_DOUBLE_EQ (at (repeated.end, 1024).playedUntil, -1.0);

    // Stopped and started again: the new start is played, and its repeat is not.
    at (4.0, 1024, false);
    const auto again = at (4.0, 1024);
    EXPECT_DOUBLE_EQ (again.playedUntil, -1.0);
    EXPECT_DOUBLE_EQ (at (4.0, 1024).playedUntil, again.end);
}

TEST (Transport, AHostThatDoesNotPlayLendsItsTempoToTheOwnTransport)
{
    Rig rig (syncHost);
    rig.in.host = {true, true, 150.0, false, true, 40.0};
    rig.in.play = 1.0f;
    const auto b = rig.block();
    EXPECT_EQ (b.source, 1);
    EXPECT_TRUE (b.running);
    EXPECT_DOUBLE_EQ (b.start, 0.0);
    EXPECT_DOUBLE_EQ (b.tempo, 150.0);

    Rig none (syncHost);
    none.in.bpm = 100.0f;
    const auto own = none.block();
    EXPECT_EQ (own.source, 0);
    EXPECT_DOUBLE_EQ (own.tempo, 100.0);
}

TEST (Transport, IgnoresHostTempoAndPositionThatAreNotFinite)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double hostTempo, hostBeat;
        double tempo;
        int source;
    };
    const Case cases[] = {
        {100.0, 3.0, 100.0, 2}, {nan, 3.0, 120.0, 2},   {inf, 3.0, 120.0, 2},    {-inf, 3.0, 120.0, 2},
        {0.0, 3.0, 120.0, 2},   {-90.0, 3.0, 120.0, 2}, {1.0e9, 3.0, 5000.0, 2}, {5.0, 3.0, 20.0, 2},
        {100.0, nan, 100.0, 1}, {100.0, inf, 100.0, 1}, {100.0, -inf, 100.0, 1},
    };
    for (const auto& c : cases)
    {
        Rig rig (syncHost);
        rig.in.host = {true, true, c.hostTempo, true, true, c.hostBeat};
        const auto b = rig.block();
        EXPECT_DOUBLE_EQ (b.tempo, c.tempo) << c.hostTempo << " " << c.hostBeat;
        EXPECT_EQ (b.source, c.source) << c.hostTempo << " " << c.hostBeat;
        EXPECT_TRUE (std::isfinite (b.start) && std::isfinite (b.end) && b.samplesPerBeat > 0.0);
        if (c.source == 1)
        {
            EXPECT_FALSE (b.running); // play is off: the own transport stays where it was
        }
    }
}

TEST (Transport, StatusShowsAnOpenPortOutsideClockMode)
{
    Rig rig;
    EXPECT_EQ (rig.block().clockStatus, 0);
    rig.in.clockPortOpen = true;
    EXPECT_EQ (rig.block().clockStatus, 1);
    Rig clock (syncClock);
    clock.in.clockPortOpen = true;
    const auto b = clock.block();
    EXPECT_EQ (b.clockStatus, 1);
    EXPECT_FALSE (b.running);
    EXPECT_DOUBLE_EQ (b.start, 0.0);
}

TEST (Transport, LeavingClockModeResetsTheFollower)
{
    Rig rig (syncClock);
    rig.block();
    for (int i = 0; i < 10; ++i)
        rig.transport.handleClockMessage (0xF8, 0, i * 20.0);
    ASSERT_TRUE (rig.transport.follower.locked);
    rig.in.sync = (float)syncInt;
    rig.block();
    EXPECT_FALSE (rig.transport.follower.locked);
    EXPECT_FALSE (rig.transport.follower.anchored);
}

TEST (Transport, TakesClockFromTheHostsMidiOnlyWithoutAPort)
{
    velmora::MidiClockIn clockIn (
        [] (const juce::String&, juce::MidiInputCallback&)
        {
            struct Open : velmora::MidiClockIn::Port
            {
                void start() override {}
                void stop() override {}
            };
            return std::make_unique<Open>();
        });
    juce::MidiBuffer incoming;
    const std::uint8_t songPosition[] = {0xF2, 0x10, 0x01}; // 144 sixteenths
    incoming.addEvent (songPosition, 3, 0);
    incoming.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 10);
    const std::uint8_t start = 0xFA, tick = 0xF8;
    incoming.addEvent (&start, 1, 100);
    incoming.addEvent (&tick, 1, 480);

    Transport transport;
    transport.receiveClock (clockIn, incoming, 1000.0, 48000.0, 7.0f);
    EXPECT_DOUBLE_EQ (transport.follower.leadMs, 7.0);
    EXPECT_DOUBLE_EQ (transport.follower.startBeat, 36.0);
    EXPECT_EQ (transport.follower.startCount, 1);
    EXPECT_DOUBLE_EQ (transport.follower.lastTickTime, 1010.0);
    EXPECT_DOUBLE_EQ (transport.follower.anchorTime, 1017.0); // the start lead

    // With a port open, the host's clock messages are not used; the port's queue is.
    Transport withPort;
    ASSERT_TRUE (clockIn.openPort ("clock"));
    const std::uint8_t portStart[] = {0xFA};
    clockIn.enqueue (portStart, 1, 500.0);
    withPort.receiveClock (clockIn, incoming, 1000.0, 48000.0, 0.0f);
    EXPECT_EQ (withPort.follower.startCount, 1);
    EXPECT_DOUBLE_EQ (withPort.follower.startBeat, 0.0);
    EXPECT_FALSE (withPort.follower.anchored);
}
} // namespace
} // namespace transportTest
