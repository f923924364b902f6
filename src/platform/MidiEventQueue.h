#pragma once

#include <array>
#include <atomic>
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
// allocates; a full queue refuses the newest entry and the caller counts it. The positions are
// the queue's own atomics (acquire/release pairs), so the hand-over is also visible to the thread
// sanitizer, which does not see inside the framework's prebuilt fifo.
class MidiEventQueue
{
public:
    static constexpr uint32_t slots = 1024; // a power of two: positions wrap freely
    static constexpr int capacity = (int)slots;

    // Writer only.
    bool push (const MidiQueueEntry& entry) noexcept
    {
        const uint32_t end = writePosition.load (std::memory_order_relaxed);
        if (end - readPosition.load (std::memory_order_acquire) >= slots)
            return false;
        entries[end % slots] = entry;
        writePosition.store (end + 1, std::memory_order_release);
        return true;
    }

    // Reader only: the oldest entry, or null when the queue is empty.
    const MidiQueueEntry* front() const noexcept
    {
        const uint32_t start = readPosition.load (std::memory_order_relaxed);
        if (writePosition.load (std::memory_order_acquire) == start)
            return nullptr;
        return &entries[start % slots];
    }

    // Reader only: drops the entry that front() gave.
    void pop() noexcept
    {
        readPosition.store (readPosition.load (std::memory_order_relaxed) + 1, std::memory_order_release);
    }

    int size() const noexcept
    {
        return (int)(writePosition.load (std::memory_order_acquire) - readPosition.load (std::memory_order_acquire));
    }

private:
    std::array<MidiQueueEntry, slots> entries{};
    std::atomic<uint32_t> writePosition{0};
    std::atomic<uint32_t> readPosition{0};
};
} // namespace velmora
