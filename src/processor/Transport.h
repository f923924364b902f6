#pragma once

#include "processor/TempoFollower.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace velmora
{
class MidiClockIn;

// What the host's play head said for a block; all false when there is no play head or it gave
// no position.
struct HostPosition
{
    bool answered = false;
    bool hasTempo = false;
    double tempo = 0.0;
    bool playing = false;
    bool hasBeat = false;
    double beat = 0.0; // quarter notes
};

// Everything the transport reads for one block: raw parameter values and the moment.
struct TransportInputs
{
    double nowMs = 0.0;
    int numSamples = 0;
    double sampleRate = 48000.0;
    float bpm = 120.0f;
    float play = 0.0f;
    float stop = 0.0f;
    float sync = 0.0f;
    float clockOffsetMs = 0.0f;
    bool clockPortOpen = false;
    double locate = -1.0;         // the GUI's locate request taken for this block; negative: none
    double outputLatencyMs = 0.0; // the standalone program's device latency
    HostPosition host;
};

// The transport's decision for one block.
struct TransportBlock
{
    int syncMode = 0; // 0 "Int", 1 "Clock", 2 "Host"
    bool running = false;
    double start = 0.0; // beats at the block's first sample
    double end = 0.0;
    double samplesPerBeat = 0.0;
    double tempo = 120.0; // beats per minute used for the window, at least 20
    double shownBpm = 120.0;
    double restartBeat = -1.0; // where the scheduler starts playing: a clock start owed, or beats a clock jump skipped
    double playedUntil = -1.0; // the window's events before this beat went out in an earlier block
    double earlierSamplesPerBeat = 0.0; // the running block this window continues; 0: none
    int clockStatus = 0;       // 0..4
    int source = 0;            // 0 own transport, 1 a host that answers but does not drive, 2 the host's
    int lostTicks = 0;
    bool stopPressed = false; // a rising stop in this block
    bool stopLatched = false;
};

// The transport of the processor: its own play position, the stop latch, the MIDI clock follower
// and the host's play head, turned into one beat window per audio block. Audio thread only.
class Transport
{
public:
    static constexpr double minTempo = 20.0;
    static constexpr double maxHostTempo = 5000.0;

    // Applies one clock message to the follower.
    void handleClockMessage (std::uint8_t status, int songPosition, double timeMs);

    // Drains the clock port's queue and, when no port is in use, takes the clock messages among
    // the host's incoming MIDI, each at now plus its sample offset.
    void receiveClock (MidiClockIn& clockIn, const juce::MidiBuffer& incoming, double nowMs, double sampleRate,
                       float clockLeadMs);

    // Tempo, running and the beat window of the block; call once per block before scheduling.
    TransportBlock beginBlock (const TransportInputs& in);

    // Advances or resets the own position after the block was scheduled.
    void endBlock (const TransportBlock& block);

    // A device change restarts the own position.
    void restart() { transportBeat = 0.0; }

    TempoFollower follower;
    double transportBeat = 0.0;
    bool stopLatched = false;
    bool lastStopValue = false;
    double clockBeat = 0.0;
    bool clockBeatValid = false;
    bool clockLost = false;
    double clockPlayedUntil = -1.0; // after a jump back: the furthest beat the clock's windows played
    double clockPlayedSamplesPerBeat = 0.0; // the tempo that window's end was judged at
    int lastJumpCount = -1;
    int lastSyncMode = -1;
    int lastStartCount = 0;
    // The host's last driving block: where it started and the furthest beat played so far.
    bool hostDriving = false;
    double hostLastStart = 0.0;
    double hostPlayedUntil = 0.0;
    // The last block, for the next one to tell whether it continues that window.
    bool lastRunning = false;
    double lastEnd = 0.0;
    double lastSamplesPerBeat = 0.0;

private:
    // Marks what a host-driven block's window shares with the windows already played.
    void followHostRun (TransportBlock& block);
};
} // namespace velmora
