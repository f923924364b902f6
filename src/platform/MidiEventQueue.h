#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace velmora
{
// One short MIDI message (clock, notes, controllers) with the frame time it belongs to.
struct MidiQueueEntry
{
    uint32_t frame = 0;
    uint8_t size = 0;
    std::array<uint8_t, 3> bytes{};
};

// A fixed-size queue with one writer thread and one reader thread. Neither side ever blocks or
// allocates; a full queue refuses the newest entry and the caller counts it.
class MidiEventQueue
{
public:
    static constexpr int slots = 1024;
    static constexpr int capacity = slots - 1; // the fifo keeps one slot free

    // Writer only.
    bool push (const MidiQueueEntry& entry) noexcept
    {
        const auto scope = fifo.write (1);
        if (scope.blockSize1 < 1)
            return false;
        entries[(size_t)scope.startIndex1] = entry;
        return true;
    }

    // Reader only: the oldest entry, or null when the queue is empty.
    const MidiQueueEntry* front() const noexcept
    {
        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        fifo.prepareToRead (1, start1, size1, start2, size2);
        return size1 > 0 ? &entries[(size_t)start1] : nullptr;
    }

    // Reader only: drops the entry that front() gave.
    void pop() noexcept { fifo.finishedRead (1); }

    int size() const noexcept { return fifo.getNumReady(); }

private:
    juce::AbstractFifo fifo{slots};
    std::array<MidiQueueEntry, slots> entries{};
};
} // namespace velmora
