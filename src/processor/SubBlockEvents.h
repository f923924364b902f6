#pragma once

#include "processor/NoteEvent.h"

#include <array>
#include <cstdint>

namespace velmora
{
// What the voices and the modulation sources need from the scheduled events that fall in one
// sub-block of a host block.
struct SubBlockEvents
{
    static constexpr int capacity = NoteEventList::capacity;
    static constexpr int numStrings = 6;

    // Copies for the voices, offsets from the sub-block's start (in voice samples), transposed.
    std::array<NoteEvent, capacity> events{};
    int count = 0;
    bool noteOn = false;
    bool release = false;
    // Highest note-on velocity, -1 when there was no note-on.
    float highestVelocity = -1.0f;
    // Offset in the host block of each string's last note-on here, -1 when it was not struck.
    std::array<std::int32_t, numStrings> noteStart{};
};

// Collects the events with start <= offset < start + length, in list order. Every one of them
// counts for noteOn, release, the velocity and the note starts, even those beyond the capacity,
// which are not handed to the voices. When the voices run at twice the host rate (oversampled)
// their offsets are doubled.
void extractSubBlockEvents (const NoteEvent* events, int eventCount, int start, int length, int transpose,
                            bool oversampled, SubBlockEvents& out);
} // namespace velmora
