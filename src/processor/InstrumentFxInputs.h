#pragma once

#include "processor/NoteEvent.h"
#include "processor/Stream.h"

#include <array>
#include <cstdint>

namespace velmora
{
// The note onsets of a host block that the effects chain follows: offsets in the block, in
// ascending order.
struct BlockOnsets
{
    static constexpr int capacity = 16;
    std::array<std::int32_t, capacity> offsets{};
    int count = 0;
};

// The MIDI notes of the block under the play head at `beat` (the song loops), lowest string
// first, transposed; -1 for a muted string. The tones are left as they are when the stream is
// empty or has no length.
void chordTonesAt (const Stream& stream, double beat, int transpose, std::array<float, 6>& tones) noexcept;

// Picks the onsets of a block: its note-ons taken in the order they sound (events listed later
// may sound earlier), each kept only when more than minGap samples after the last kept one, at
// most 16. blockStart is the block's first sample on the absolute counter; lastOnset (absolute)
// carries over from block to block.
void pickOnsets (const NoteEvent* events, int eventCount, std::int64_t blockStart, std::int64_t minGap,
                 std::int64_t& lastOnset, BlockOnsets& out) noexcept;
} // namespace velmora
