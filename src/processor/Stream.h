#pragma once

#include "processor/Block.h"

#include <array>
#include <cstdint>

namespace velmora
{
// The song: blocks 0..count-1 play one after the other. Blocks beyond count are never read.
struct Stream
{
    static constexpr int maxBlocks = 64;

    std::array<Block, maxBlocks> blocks{};
    std::int32_t count = 0;
    std::uint8_t loop = 1;

    // Summed in block order in single precision, as the scheduler's cycle length.
    float totalBeats() const;

    // Inserts a copy of the block at the index clamped to 0..count; false, with nothing
    // changed, when the stream is full.
    bool insertBlock (int index, Block block);

    // Blocks beyond count hold stale data and take no part in equality.
    bool operator== (const Stream& other) const;
};

// Removes the block at the index; nothing for an index outside 0..count-1.
void removeBlock (Stream& stream, int index);
} // namespace velmora
