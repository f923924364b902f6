#include "processor/Transport.h"

#include "processor/MidiClockIn.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
namespace
{
constexpr int syncClock = 1;
constexpr int syncHost = 2;

bool isClockStatus (std::uint8_t status)
{
    return status == TempoFollower::songPositionStatus || status == TempoFollower::tickStatus ||
           status == TempoFollower::startStatus || status == TempoFollower::continueStatus ||
           status == TempoFollower::stopStatus;
}
} // namespace

void Transport::handleClockMessage (std::uint8_t status, int songPosition, double timeMs)
{
    follower.handleClockMessage (status, songPosition, timeMs);
}

void Transport::receiveClock (MidiClockIn& clockIn, const juce::MidiBuffer& incoming, double nowMs, double sampleRate,
                              float clockLeadMs)
{
    follower.leadMs = clockLeadMs;
    clockIn.drain ([this] (const ClockMessage& m) { handleClockMessage (m.status, m.songPosition, m.time); });

    if (clockIn.isPortOpen() || clockIn.getMessageCount() > 0)
        return;
    for (const auto metadata : incoming)
    {
        if (metadata.numBytes < 1)
            continue;
        const auto* data = metadata.data;
        if (!isClockStatus (data[0]))
            continue;
        const int songPosition = (data[0] == TempoFollower::songPositionStatus && metadata.numBytes >= 3)
                                     ? (data[2] & 0x7F) * 128 + (data[1] & 0x7F)
                                     : 0;
        handleClockMessage (data[0], songPosition, nowMs + metadata.samplePosition * 1000.0 / sampleRate);
    }
}

TransportBlock Transport::beginBlock (const TransportInputs& in)
{
    TransportBlock block;
    const int mode = (int)in.sync;
    block.syncMode = mode;

    if (mode != lastSyncMode)
    {
        lastSyncMode = mode;
        transportBeat = 0.0;
        lastStartCount = follower.startCount;
        clockBeatValid = false;
        if (mode != syncClock)
        {
            follower.reset();
            clockLost = false;
        }
    }

    const bool stop = in.stop > 0.5f;
    const bool playOn = in.play > 0.5f;
    if (stop && !lastStopValue)
    {
        stopLatched = true;
        transportBeat = 0.0;
        block.stopPressed = true;
    }
    lastStopValue = stop;
    if (stopLatched && !playOn)
        stopLatched = false;

    if (in.locate >= 0.0 && !playOn && mode != syncClock)
        transportBeat = in.locate;

    block.clockStatus = in.clockPortOpen ? 1 : 0;
    block.source = 0;
    double tempo = in.bpm;
    double measuredTempo = 0.0;
    bool running = false;
    double start = 0.0;

    if (mode == syncClock)
    {
        auto& f = follower;
        if (f.anchored && f.periodMs > 0.0 &&
            in.nowMs - f.lastTickTime > 2.0 * TempoFollower::ticksPerBeat * f.periodMs)
        {
            f.reset();
            clockLost = true;
        }
        if (f.anchored)
            clockLost = false;

        if (clockLost)
            block.clockStatus = 4;
        else if (f.locked)
            block.clockStatus = 3;
        else if (f.anchored)
            block.clockStatus = 2;

        if (!f.locked)
        {
            clockBeatValid = false;
        }
        else
        {
            tempo = f.periodMs > 0.0 ? 60000.0 / (TempoFollower::ticksPerBeat * f.periodMs) : 0.0;
            measuredTempo = tempo;
            running = f.running && !f.resync;
            const double pos = f.beatAt (in.nowMs) + (in.clockOffsetMs + in.outputLatencyMs) * tempo / 60000.0;
            if (running && clockBeatValid && f.jumpCount == lastJumpCount && std::abs (pos - clockBeat) <= 0.25)
            {
                // Stay on the running position and lean the tempo towards the prediction.
                tempo *= 1.0 + std::clamp ((pos - clockBeat) * 4.0, -0.03, 0.03);
            }
            else
            {
                // A phase jump of less than a sixteenth while the song runs on (late or bunched
                // ticks moved the prediction) neither replays what the last window played nor
                // drops what it skips: a jump back plays on from where the last window ended, a
                // jump ahead plays the skipped beats at the block's first sample. A start, or a
                // move by a sixteenth or more, is a new place in the song.
                const bool runsOn = running && clockBeatValid && lastRunning && f.startCount == lastStartCount;
                if (runsOn && pos < lastEnd && lastEnd - pos < 0.25)
                {
                    clockPlayedUntil = lastEnd;
                    clockPlayedSamplesPerBeat = lastSamplesPerBeat;
                }
                else if (runsOn && pos > lastEnd && pos - lastEnd < 0.25)
                {
                    block.restartBeat = lastEnd;
                    block.earlierSamplesPerBeat = lastSamplesPerBeat;
                }
                clockBeat = pos;
                clockBeatValid = running;
                lastJumpCount = f.jumpCount;
            }
            start = clockBeat;
        }
    }
    else
    {
        running = playOn && !stopLatched;
        start = transportBeat;
        if (mode == syncHost && in.host.answered)
        {
            block.source = 1;
            // A host may report nonsense; only a finite, positive tempo counts.
            if (in.host.hasTempo && std::isfinite (in.host.tempo) && in.host.tempo > 0.0)
                tempo = std::min (in.host.tempo, maxHostTempo);
            if (in.host.playing && in.host.hasBeat && std::isfinite (in.host.beat))
            {
                block.source = 2;
                running = true;
                start = in.host.beat;
            }
        }
    }

    tempo = std::max (minTempo, tempo);
    block.tempo = tempo;
    block.running = running;
    block.start = start;
    block.samplesPerBeat = in.sampleRate * 60.0 / tempo;
    block.end = start + in.numSamples / block.samplesPerBeat;
    if (clockBeatValid)
        clockBeat = block.end;
    followHostRun (block);
    const bool replayHeld = mode == syncClock && running && clockPlayedUntil > block.start;
    if (replayHeld)
    {
        block.playedUntil = clockPlayedUntil;
        block.earlierSamplesPerBeat = clockPlayedSamplesPerBeat;
    }
    if (!running || clockPlayedUntil <= block.end)
        clockPlayedUntil = -1.0;

    // The clock's tempo moves from block to block (and a host's or "bpm" may): the scheduler
    // needs the tempo the previous window was judged at to hand over its edge.
    constexpr double continuityTolerance = 1e-6; // beats; a host's position is rounded
    if (!replayHeld && block.restartBeat < 0.0 && running && lastRunning
        && std::abs (block.start - lastEnd) < continuityTolerance)
        block.earlierSamplesPerBeat = lastSamplesPerBeat;
    lastRunning = running;
    lastEnd = block.end;
    lastSamplesPerBeat = block.samplesPerBeat;

    if (running && mode == syncClock && follower.startCount != lastStartCount)
    {
        lastStartCount = follower.startCount;
        if (start > follower.startBeat && start - follower.startBeat < 1.0)
            block.restartBeat = follower.startBeat;
    }

    block.shownBpm = measuredTempo > 0.0 ? measuredTempo : tempo;
    block.lostTicks = follower.lostTicks;
    block.stopLatched = stopLatched;
    return block;
}

void Transport::followHostRun (TransportBlock& block)
{
    if (!block.running || block.syncMode != syncHost || block.source != 2)
    {
        hostDriving = false;
        return;
    }
    // A host may hand a block a position inside the window it gave the block before: Ardour's
    // first block after its transport starts reaches a few samples past the start position, and
    // the next one starts at the start position again. What that window held has been played. A
    // jump back to before the previous block's start (a loop, a locate) plays again.
    if (hostDriving && block.start >= hostLastStart && block.start < hostPlayedUntil)
    {
        block.playedUntil = hostPlayedUntil;
        hostPlayedUntil = std::max (hostPlayedUntil, block.end);
    }
    else
    {
        hostPlayedUntil = block.end;
    }
    hostLastStart = block.start;
    hostDriving = true;
}

void Transport::endBlock (const TransportBlock& block)
{
    if (block.syncMode == syncClock || (block.syncMode == syncHost && block.source == 2))
        return;
    if (block.running)
        transportBeat = block.end;
    else if (stopLatched)
        transportBeat = 0.0;
}
} // namespace velmora
