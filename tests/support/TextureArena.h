#pragma once

#include "engine/modules/SampleMemory.h"

#include <cstdint>
#include <vector>

namespace velmora::test
{
/** The texture effect's sample arena and its three part pointers, as the effect lays them out,
    for driving a memory or a playback alone. */
struct TextureArena
{
    explicit TextureArena (std::uint8_t fill = 0) : bytes ((std::size_t) SampleMemory::kArenaBytes, fill) {}
    TextureArena (const TextureArena&) = delete;
    TextureArena& operator= (const TextureArena&) = delete;

    std::vector<std::uint8_t> bytes;
    std::uint8_t* parts[SampleMemory::kPartCount] { bytes.data(), bytes.data() + SampleMemory::kPartBytes,
                                                    bytes.data() + 2 * SampleMemory::kPartBytes };
};
} // namespace velmora::test
