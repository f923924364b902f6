#pragma once

#include "platform/MidiEventQueue.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

namespace velmora
{
// The clock that the MIDI ports run on: the audio server's frame counter, read without locks.
class MidiCycleSource
{
public:
    virtual ~MidiCycleSource() = default;
    // False before the server was reached and after it went away.
    virtual bool isRunning() const noexcept = 0;
    // The frame time at which the server's current (or most recent) cycle began.
    virtual uint32_t cycleStart() const noexcept = 0;
    virtual uint32_t periodFrames() const noexcept = 0;
    virtual double frameRate() const noexcept = 0;
};

// Carries MIDI between a port client's cycle callback and the processor's audio blocks, one
// queue each way. Both sides are lock-free and allocation-free.
//
// Frame times of the server are the shared clock. When the processor's blocks run in step with
// the server's cycles (same rate, one block per cycle), an event received at frame f is played
// at f plus one period, and an event the block sends at offset o leaves at the block's cycle start
// plus one period plus o: spacing is kept to the sample, with one constant latency each way.
// Blocks that run on another clock take every waiting event at their first sample.
class MidiBridge
{
public:
    struct Counters
    {
        std::atomic<uint32_t> longInput{0};   // messages of more than three bytes (SysEx)
        std::atomic<uint32_t> fullInput{0};   // the queue to the processor was full
        std::atomic<uint32_t> staleInput{0};  // no audio blocks were taking input
        std::atomic<uint32_t> longOutput{0};
        std::atomic<uint32_t> fullOutput{0};  // the queue or the port's buffer was full
        std::atomic<uint32_t> staleOutput{0}; // due long ago, when cycles had stopped
    };

    MidiBridge (const MidiCycleSource& clock, bool withOutput) noexcept;

    bool hasOutput() const noexcept { return withOutput; }
    const Counters& counters() const noexcept { return counts; }

    //==============================================================================
    // Port side, in the cycle callback that began at cycleStart.
    void receive (uint32_t cycleStart, uint32_t frame, const uint8_t* data, size_t size) noexcept;

    // Calls write (offset, data, size) -> bool for every outgoing message due in the cycle
    // [cycleStart, cycleStart + frames), offsets never decreasing; a message due earlier goes
    // out at the first frame.
    template <typename Write>
    void send (uint32_t cycleStart, uint32_t frames, Write&& write) noexcept
    {
        if (!withOutput || frames == 0)
            return;
        const int32_t stale = staleFrames();
        uint32_t last = 0;
        while (const auto* e = outgoing.front())
        {
            const int32_t due = (int32_t)(e->frame - cycleStart);
            if (due >= (int32_t)frames)
                break;
            if (due < -stale)
            {
                counts.staleOutput.fetch_add (1, std::memory_order_relaxed);
            }
            else
            {
                const uint32_t offset = std::max (last, (uint32_t)std::max (due, 0));
                if (write (offset, e->bytes.data(), (size_t)e->size))
                    last = offset;
                else
                    counts.fullOutput.fetch_add (1, std::memory_order_relaxed);
            }
            outgoing.pop();
        }
    }

    //==============================================================================
    // Audio side, once per block: the waiting input joins the block's MIDI at its offsets.
    // The buffer must already have room for them (MidiBuffer::ensureSize).
    void takeInput (juce::MidiBuffer& midi, int numSamples, double sampleRate) noexcept;
    // Audio side, after the block: the block's MIDI of at most three bytes a message goes out.
    void giveOutput (const juce::MidiBuffer& midi) noexcept;

private:
    int32_t staleFrames() const noexcept;

    const MidiCycleSource& clock;
    const bool withOutput;
    MidiEventQueue incoming, outgoing;
    Counters counts;

    // Written by the audio side, read by the port side: the cycle the last block saw.
    std::atomic<uint32_t> lastTakenCycle{0};
    std::atomic<bool> taking{false};

    // Audio side only.
    bool haveLastCycle = false;
    uint32_t lastCycle = 0;
    bool blockReady = false;
    bool blockInStep = false;
    uint32_t blockOutputFrame = 0;
    double blockFramesPerSample = 1.0;
};
} // namespace velmora
