/*
 * Tests for TempoFollower, which turns MIDI clock ticks (24 per beat) into a tempo and a beat
 * position. It is tested on its own through onTick and through a Transport in Clock sync. ClockRig
 * plays a clock source with 10 ms audio blocks, sending each tick timestamped before beginBlock
 * and endBlock run the block that contains it. The tests cover locking at the sixth tick and the
 * least-squares period fit over a history capped at 384 ticks. They also cover taking a large
 * tempo change whole but smoothing small drift, counting dropped ticks, re-anchoring after a gap,
 * and losing the clock after a long silence. Start, Stop, Continue and Song Position messages are
 * covered too.
 */
#include "processor/TempoFollower.h"
#include "processor/Transport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using velmora::Transport;
using velmora::TransportBlock;

constexpr double periodAt (double bpm)
{
    // Milliseconds per tick are 60000 ms per minute divided by 24 ticks per beat times bpm; at 120
    // bpm that is 60000 / 2880, about 20.83 ms.
    return 60000.0 / (24.0 * bpm);
}

// A MIDI clock source feeding the transport in "Clock" sync, with 10 ms audio blocks
// (480 samples at 48 kHz) and the ticks of each block delivered before it is processed.
struct ClockRig
{
    Transport transport;
    velmora::TransportInputs in;
    double now = 0.0;
    // The first tick comes 1 ms after the start, inside the first block stepped.
    double nextTick = 1.0;
    double period = periodAt (120.0);
    int ticksSent = 0;

    ClockRig()
    {
        in.sync = 1.0f;
        in.numSamples = 480;
        in.sampleRate = 48000.0;
        transport.follower.leadMs = 15.0;
        block(); // the first block enters "Clock" mode
    }

    void send (std::uint8_t status, int songPosition = 0) { transport.handleClockMessage (status, songPosition, now); }

    // Moves the next tick time forward without sending, so the follower sees a gap and ticksSent
    // does not count the skipped ticks.
    void dropTicks (int count) { nextTick += count * period; }

    TransportBlock step (bool ticking = true)
    {
        const double end = now + 10.0;
        // Every tick up to the block's end time is delivered before the block is processed.
        while (ticking && nextTick <= end)
        {
            transport.handleClockMessage (TempoFollower::tickStatus, 0, nextTick);
            nextTick += period;
            ++ticksSent;
        }
        // While silent, nextTick is pushed up to the current time, so ticking again later does not
        // flush a backlog of old ticks.
        if (!ticking)
            nextTick = std::max (nextTick, end);
        now = end;
        return block();
    }

    TransportBlock block()
    {
        in.nowMs = now;
        const auto b = transport.beginBlock (in);
        transport.endBlock (b);
        return b;
    }

    TransportBlock stepFor (double ms)
    {
        TransportBlock last;
        // Steps ms / 10 blocks, rounded up, and returns the last block.
        for (double t = 0.0; t < ms; t += 10.0)
            last = step();
        return last;
    }
};

TEST (TempoFollower, SteadyClockLocksAtTheSixthTickAndPredictsTheBeat)
{
    ClockRig rig;
    // Before Start and before any tick, the status is 0.
    EXPECT_EQ (rig.block().clockStatus, 0);
    rig.send (TempoFollower::startStatus);
    const double firstTick = rig.nextTick;
    while (rig.ticksSent < 12)
    {
        const auto b = rig.step();
        if (rig.ticksSent == 0)
            EXPECT_EQ (b.clockStatus, 0);
        else if (rig.ticksSent < 6)
            EXPECT_EQ (b.clockStatus, 2) << rig.ticksSent;
        else
            EXPECT_EQ (b.clockStatus, 3) << rig.ticksSent;
        // The song runs only once the follower has locked at the sixth tick.
        EXPECT_EQ (b.running, rig.ticksSent >= 6);
    }

    TransportBlock previous = rig.step();
    for (int i = 0; i < 300; ++i)
    {
        const auto b = rig.step();
        // Continuous windows: each block starts where the previous one ended.
        EXPECT_NEAR (b.start, previous.end, 1e-9);
        previous = b;
    }
    EXPECT_NEAR (previous.shownBpm, 120.0, 0.05);
    EXPECT_NEAR (previous.tempo, 120.0, 0.5);
    // The start lead delays only the first anchor; the phase then settles on the ticks.
    const double expected = (rig.now - firstTick) / 500.0;
    EXPECT_NEAR (previous.start, expected, 0.005);
    EXPECT_EQ (previous.lostTicks, 0);
}

TEST (TempoFollower, FollowsATempoChangeAtOnceAndASmallDriftSmoothly)
{
    TempoFollower f;
    double t = 0.0;
    for (int i = 0; i < 400; ++i, t += periodAt (120.0))
        f.onTick (t);
    // The history stops growing at 384 ticks (16 beats), though 400 were sent.
    ASSERT_EQ (f.historyCount, 384);
    ASSERT_NEAR (f.periodMs, periodAt (120.0), 1e-6);

    // 120 -> 90 bpm: the first tick at which the recent fit is 1.5 % off takes it whole and cuts
    // the history to those 48 ticks.
    bool cut = false;
    for (int i = 0; i < 200; ++i, t += periodAt (90.0))
    {
        const double before = f.periodMs;
        f.onTick (t);
        if (!cut && f.historyCount == 48)
        {
            cut = true;
            EXPECT_DOUBLE_EQ (f.periodMs, f.fitPeriod (48));
            // The cut is taken because the new period is more than 1.5 % away from the old one.
            EXPECT_GT (std::abs (f.periodMs - before), 0.015 * before);
        }
    }
    EXPECT_TRUE (cut);
    EXPECT_NEAR (f.periodMs, periodAt (90.0), 0.001 * periodAt (90.0));

    // 90 -> 90.9 bpm (1 %): followed by smoothing, the history keeps growing.
    int lastCount = f.historyCount;
    for (int i = 0; i < 400; ++i, t += periodAt (90.9))
    {
        f.onTick (t);
        // A 1 % drift never cuts the history; it only stays at the 384 cap once full.
        ASSERT_GE (f.historyCount, std::min (lastCount, 384));
        lastCount = f.historyCount;
    }
    EXPECT_NEAR (f.periodMs, periodAt (90.9), 0.002 * periodAt (90.9));
}

TEST (TempoFollower, MakesUpForDroppedTicksWithoutReanchoring)
{
    for (int dropped : {1, 2})
    {
        ClockRig rig;
        rig.send (TempoFollower::startStatus);
        // 2000 ms at 120 bpm is four beats, long enough to lock.
        rig.stepFor (2000.0);
        const int jumps = rig.transport.follower.jumpCount;
        const auto beforeDrop = rig.step();
        ASSERT_EQ (beforeDrop.clockStatus, 3);

        rig.dropTicks (dropped);
        rig.stepFor (200.0);
        const auto& f = rig.transport.follower;
        EXPECT_EQ (f.lostTicks, dropped);
        // tickCount is -1 before the first tick and 0 on it, so it equals ticks sent minus one,
        // plus the dropped ticks the follower filled in.
        EXPECT_EQ (f.tickCount, rig.ticksSent + dropped - 1);
        // The same jumpCount shows the dropped ticks were made up for without re-anchoring.
        EXPECT_EQ (f.jumpCount, jumps);
        const auto after = rig.step();
        EXPECT_EQ (after.lostTicks, dropped);
        EXPECT_EQ (after.clockStatus, 3);
        EXPECT_TRUE (after.running);
    }
}

TEST (TempoFollower, AGapOfMoreThanThreePeriodsReanchorsAtTheNextTick)
{
    TempoFollower f;
    double t = 0.0;
    for (int i = 0; i < 50; ++i, t += periodAt (120.0))
        f.onTick (t);
    const int jumps = f.jumpCount;
    // Four periods of silence exceed the three-period limit, so the follower re-anchors: the
    // history restarts with this tick and the anchor beat comes from the tick count.
    f.onTick (t + 4.0 * periodAt (120.0));
    EXPECT_EQ (f.jumpCount, jumps + 1);
    EXPECT_EQ (f.historyCount, 1);
    EXPECT_DOUBLE_EQ (f.anchorBeat, f.tickCount / 24.0);
    // Out of order counts as a gap, too.
    f.onTick (t);
    EXPECT_EQ (f.jumpCount, jumps + 2);
}

TEST (TempoFollower, ClockThatStopsTickingIsLostAndStopsTheSong)
{
    ClockRig rig;
    rig.send (TempoFollower::startStatus);
    ASSERT_TRUE (rig.stepFor (1000.0).running);
    // 2.1 beats without a tick.
    TransportBlock b;
    // 1050 ms is 2.1 beats of 500 ms with no tick, which is enough for status 4 and a stopped
    // song.
    for (double t = 0.0; t < 1050.0; t += 10.0)
        b = rig.step (false);
    EXPECT_EQ (b.clockStatus, 4);
    EXPECT_FALSE (b.running);
    EXPECT_EQ (rig.step (false).clockStatus, 4);
    rig.nextTick = rig.now + 1.0;
    // One new tick takes the status from lost back to unlocked (2), not straight to locked.
    EXPECT_EQ (rig.step().clockStatus, 2);
}

TEST (TempoFollower, SongPositionThenStartPlaysFromThatBeatAndOwesTheRestartBeat)
{
    ClockRig rig;
    rig.send (TempoFollower::songPositionStatus, 16);
    rig.send (TempoFollower::startStatus);
    // 16 sixteenth notes are four beats.
    EXPECT_DOUBLE_EQ (rig.transport.follower.songPositionBeats, 4.0);
    EXPECT_DOUBLE_EQ (rig.transport.follower.startBeat, 4.0);
    TransportBlock b;
    do
        b = rig.step();
    while (!b.running);
    // The first running block lies past beat 4 because locking took some ticks.
    EXPECT_GT (b.start, 4.0);
    EXPECT_LT (b.start, 5.0);
    EXPECT_DOUBLE_EQ (b.restartBeat, 4.0);
    // restartBeat is reported on the first running block only, then reads -1.
    EXPECT_DOUBLE_EQ (rig.step().restartBeat, -1.0); // owed once
}

TEST (TempoFollower, StopHoldsTheSongAndContinueResumes)
{
    ClockRig rig;
    rig.send (TempoFollower::startStatus);
    rig.stepFor (1000.0);
    rig.send (TempoFollower::stopStatus);
    EXPECT_FALSE (rig.step (false).running);
    const int sentBeforeContinue = rig.ticksSent;

    // Continue with no ticks in between: the position goes on from where the ticks stopped.
    const auto heldTicks = rig.transport.follower.tickCount;
    rig.nextTick = rig.now + 1.0;
    rig.send (TempoFollower::continueStatus);
    const auto resumed = rig.stepFor (30.0);
    EXPECT_TRUE (resumed.running);
    // Continue without a Song Position keeps the tick count from before Stop and adds only the new
    // ticks.
    EXPECT_EQ (rig.transport.follower.tickCount, heldTicks + rig.ticksSent - sentBeforeContinue);
    EXPECT_NEAR (resumed.start, rig.transport.follower.tickCount / 24.0, 0.05);
}

TEST (TempoFollower, ContinueAfterASongPositionPlaysFromThatPosition)
{
    // A host that stops, locates to beat 8 and continues must not add the old run's ticks.
    ClockRig rig;
    rig.send (TempoFollower::startStatus);
    rig.stepFor (3000.0); // about six beats
    rig.send (TempoFollower::stopStatus);
    rig.stepFor (500.0);
    rig.send (TempoFollower::songPositionStatus, 32);
    rig.send (TempoFollower::continueStatus);
    TransportBlock b;
    do
        b = rig.step();
    while (!b.running);
    // 32 sixteenth notes are beat 8, so the six beats of the earlier run must not be added.
    EXPECT_NEAR (b.start, 8.0, 0.05);
}

TEST (TempoFollower, ResetKeepsTheStartCountAndLead)
{
    TempoFollower f;
    f.leadMs = 12.0;
    f.handleClockMessage (TempoFollower::startStatus, 0, 0.0);
    for (int i = 0; i < 10; ++i)
        f.onTick (i * 20.0);
    f.reset();
    // reset clears anchoring, lock, running, the tick count (back to -1) and the history, but
    // keeps startCount and leadMs.
    EXPECT_EQ (f.startCount, 1);
    EXPECT_DOUBLE_EQ (f.leadMs, 12.0);
    EXPECT_FALSE (f.anchored || f.locked || f.running);
    EXPECT_EQ (f.tickCount, -1);
    EXPECT_EQ (f.historyCount, 0);
}

TEST (TempoFollower, FitsThePeriodByLeastSquares)
{
    TempoFollower f;
    // A fit over one tick has no slope and gives 0.
    EXPECT_EQ (f.fitPeriod (1), 0.0);
    const double jitter[] = {0.3, -0.2, 0.1, -0.4, 0.2, 0.0, -0.1, 0.3};
    for (int i = 0; i < 8; ++i)
        f.onTick (i * 25.0 + jitter[i]);
    // Independent least-squares slope over the eight points.
    double sx = 0, sy = 0, sxy = 0, sxx = 0;
    for (int i = 0; i < 8; ++i)
    {
        const double y = i * 25.0 + jitter[i] - jitter[0];
        sx += i;
        sy += y;
        sxy += i * y;
        sxx += i * i;
    }
    EXPECT_NEAR (f.fitPeriod (8), (8 * sxy - sx * sy) / (8 * sxx - sx * sx), 1e-9);
}
} // namespace
