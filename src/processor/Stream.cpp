#include "processor/Stream.h"

#include <algorithm>

namespace velmora
{
float Stream::totalBeats() const
{
    float sum = 0.0f;
    for (int i = 0; i < count; ++i)
        sum += blocks[static_cast<std::size_t> (i)].beats;
    return sum;
}

bool Stream::insertBlock (int index, Block block)
{
    if (count >= maxBlocks)
        return false;

    index = std::clamp (index, 0, static_cast<int> (count));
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
    if (index < 0 || index >= stream.count)
        return;

    std::copy (stream.blocks.begin() + index + 1, stream.blocks.begin() + stream.count, stream.blocks.begin() + index);
    --stream.count;
}
} // namespace velmora
