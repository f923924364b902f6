/*
 * Keeps the song's blocks contiguous from index 0: every operation takes count through usedBlocks,
 * clamped to 0..maxBlocks, and insertion and removal shift the later blocks by one.
 */
#include "processor/Stream.h"

#include <algorithm>

namespace velmora
{
namespace
{
// A count read from outside could lie beyond the block array; nothing past it is ever touched.
int usedBlocks (const Stream& stream)
{
    return std::clamp (static_cast<int> (stream.count), 0, Stream::maxBlocks);
}
} // namespace

float Stream::totalBeats() const
{
    float sum = 0.0f;
    for (int i = 0; i < usedBlocks (*this); ++i)
        sum += blocks[static_cast<std::size_t> (i)].beats;
    return sum;
}

bool Stream::insertBlock (int index, Block block)
{
    // Tested before clamping, so a count above maxBlocks is refused too.
    if (count >= maxBlocks)
        return false;

    count = usedBlocks (*this);
    index = std::clamp (index, 0, static_cast<int> (count));
    // Moves blocks index..count-1 up one slot, copying from the end so none is overwritten first;
    // count is below maxBlocks here, so count+1 stays inside the array.
    std::copy_backward (blocks.begin() + index, blocks.begin() + count, blocks.begin() + count + 1);
    blocks[static_cast<std::size_t> (index)] = block;
    ++count;
    return true;
}

bool Stream::operator== (const Stream& other) const
{
    return count == other.count && loop == other.loop &&
           std::equal (blocks.begin(), blocks.begin() + std::clamp (count, 0, maxBlocks), other.blocks.begin());
}

void removeBlock (Stream& stream, int index)
{
    const int length = usedBlocks (stream);
    if (index < 0 || index >= length)
        return;

    std::copy (stream.blocks.begin() + index + 1, stream.blocks.begin() + length, stream.blocks.begin() + index);
    stream.count = length - 1;
}
} // namespace velmora
