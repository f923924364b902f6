/*
 * Carries MIDI between a JACK process thread and the processor's audio block through two queues of
 * short messages stamped with absolute JACK frames. receive runs on the server's thread and queues
 * input only while the audio side has taken a block recently. takeInput runs at the start of each
 * block: it records the cycle, decides whether the block runs in step with the server, and drains
 * due input into the block with sample offsets. giveOutput, after the block, stamps the block's
 * events with frames one period ahead and queues them for send to take.
 */
#include "platform/MidiBridge.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
namespace
{
// Input waits at most this long for an audio block before it counts as stale: longer than any
// block the audio devices run, short enough that a stalled program does not replay old notes.
constexpr double bridgeStaleSeconds = 0.25;
// Staleness uses the larger of the two limits: at 48000 Hz with 256-frame periods that is
// max(12000, 1024) = 12000 frames. With 4096-frame periods it is 16384.
constexpr int32_t bridgeStalePeriods = 4;
} // namespace

MidiBridge::MidiBridge (const MidiCycleSource& source, bool output) noexcept
    : clock (source), withOutput (output)
{
}

int32_t MidiBridge::staleFrames() const noexcept
{
    const auto byTime = (int32_t)(clock.frameRate() * bridgeStaleSeconds);
    return std::max (byTime, bridgeStalePeriods * (int32_t)clock.periodFrames());
}

void MidiBridge::receive (uint32_t cycleStart, uint32_t frame, const uint8_t* data, size_t size) noexcept
{
    // Only messages of 1 to 3 bytes fit an entry, so longer ones, such as system exclusive, are
    // counted and dropped.
    if (size == 0 || size > 3)
    {
        counts.longInput.fetch_add (1, std::memory_order_relaxed);
        return;
    }
    // Drops input before the first block has run, and while the audio side has not taken a block
    // within the stale span. The signed cast keeps the difference right across the 32-bit frame
    // counter's wrap.
    if (!taking.load (std::memory_order_acquire)
        || (int32_t)(cycleStart - lastTakenCycle.load (std::memory_order_relaxed)) > staleFrames())
    {
        counts.staleInput.fetch_add (1, std::memory_order_relaxed);
        return;
    }
    MidiQueueEntry entry;
    entry.frame = frame;
    entry.size = (uint8_t)size;
    std::copy (data, data + size, entry.bytes.begin());
    if (!incoming.push (entry))
        counts.fullInput.fetch_add (1, std::memory_order_relaxed);
}

void MidiBridge::takeInput (juce::MidiBuffer& midi, int numSamples, double sampleRate) noexcept
{
    // Cleared first so that giveOutput adds nothing for a block that returns early here.
    blockReady = false;
    if (numSamples < 1 || !clock.isRunning())
        return;

    const uint32_t cycle = clock.cycleStart();
    const uint32_t period = clock.periodFrames();
    const double rate = clock.frameRate();
    // In step: this block is the server's current cycle, so the previous cycle's input is all
    // there and plays one period late, sample for sample.
    blockInStep = std::abs (sampleRate - rate) < 0.5 && (uint32_t)numSamples == period
                  && (!haveLastCycle || cycle - lastCycle == period);
    haveLastCycle = true;
    lastCycle = cycle;
    lastTakenCycle.store (cycle, std::memory_order_relaxed);
    taking.store (true, std::memory_order_release);

    // base is the start of the previous cycle. In step, an event at frame base + 10 plays at
    // offset 10, and events from the current cycle onward wait for the next block. Out of step,
    // every due event plays at offset 0.
    const uint32_t base = cycle - period;
    const int32_t stale = staleFrames();
    while (const auto* e = incoming.front())
    {
        if ((int32_t)(cycle - e->frame) > stale)
        {
            counts.staleInput.fetch_add (1, std::memory_order_relaxed);
            incoming.pop();
            continue;
        }
        int offset = 0;
        if (blockInStep)
        {
            const int32_t at = (int32_t)(e->frame - base);
            if (at >= numSamples)
                break;
            offset = std::max (at, 0);
        }
        midi.addEvent (e->bytes.data(), (int)e->size, offset);
        incoming.pop();
    }

    // Output lands one period ahead, in the server's next cycle. Out of step, sample positions are
    // scaled: at 48000 Hz against a 44100 Hz block, sample 100 becomes frame offset 109.
    blockOutputFrame = cycle + period;
    blockFramesPerSample = sampleRate > 0.0 ? rate / sampleRate : 1.0;
    blockReady = true;
}

void MidiBridge::giveOutput (const juce::MidiBuffer& midi) noexcept
{
    if (!withOutput || !blockReady || !clock.isRunning())
        return;
    for (const auto meta : midi)
    {
        if (meta.numBytes < 1 || meta.numBytes > 3)
        {
            counts.longOutput.fetch_add (1, std::memory_order_relaxed);
            continue;
        }
        // In step, sample positions are frame offsets as they stand. Otherwise they are rounded
        // after scaling by the rate ratio.
        const uint32_t offset = blockInStep ? (uint32_t)meta.samplePosition
                                            : (uint32_t)std::lround (meta.samplePosition * blockFramesPerSample);
        MidiQueueEntry entry;
        entry.frame = blockOutputFrame + offset;
        entry.size = (uint8_t)meta.numBytes;
        std::copy (meta.data, meta.data + meta.numBytes, entry.bytes.begin());
        if (!outgoing.push (entry))
            counts.fullOutput.fetch_add (1, std::memory_order_relaxed);
    }
}
} // namespace velmora
