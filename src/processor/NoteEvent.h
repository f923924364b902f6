#pragma once

#include <array>
#include <cstdint>

namespace velmora
{
// One scheduled event of an audio block.
struct NoteEvent
{
    // The numeric values are shared with both editions' sound sides.
    enum Type : std::uint8_t
    {
        pluck = 0,       // play the string at the note; replaces what it was playing
        chokeAll = 1,    // release every sounding string
        pickNoise = 2,   // a short pick noise at the level in velocity
        chordChange = 3, // boundary to a block that lets the previous strings ring
    };

    std::int32_t offset = 0; // sample inside the audio block
    std::uint8_t type = pluck;
    std::uint8_t string = 0;
    std::uint8_t note = 0;
    float velocity = 0.0f;
    float life = 0.0f;

    bool operator== (const NoteEvent&) const = default;
};

// The events of one audio block in the order they were generated (not sorted by offset).
struct NoteEventList
{
    static constexpr int capacity = 512;

    std::array<NoteEvent, capacity> events{};
    std::int32_t count = 0;

    // Events beyond the capacity are dropped.
    void add (const NoteEvent& event)
    {
        if (count < capacity)
            events[static_cast<std::size_t> (count++)] = event;
    }

    bool isFull() const { return count >= capacity; }
    const NoteEvent* begin() const { return events.data(); }
    const NoteEvent* end() const { return events.data() + count; }
};
} // namespace velmora
