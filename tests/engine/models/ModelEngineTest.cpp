/*
 * Checks EngineArena as a bump allocator over one fixed block. Requests are served front to back
 * from the next pointer, while base and size stay fixed and free counts down. A request that does
 * not fit returns null and leaves the record as it was. Typed requests first pad next up to the
 * type's alignment, and that padding is charged against free.
 */
#include "engine/models/ModelEngine.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace velmora
{
namespace
{
struct Block
{
    // The 16-byte alignment of the block start makes the offsets below line up with float
    // alignment, so the expected addresses are exact.
    alignas (16) std::array<std::uint8_t, ModelEngine::kArenaBytes> bytes {};
    // Both pointers start at the block start, and both counts at its full length.
    EngineArena arena() { return { bytes.data(), bytes.data(), bytes.size(), bytes.size() }; }
};

TEST (EngineArena, ServesItsWholeBlockThenNothing)
{
    Block block;
    auto arena = block.arena();
    EXPECT_EQ (arena.allocateBytes (32768), block.bytes.data());
    EXPECT_EQ (arena.free, 0u);
    EXPECT_EQ (arena.allocateBytes (1), nullptr);

    auto fresh = block.arena();
    EXPECT_EQ (fresh.allocateBytes (32769), nullptr);
    EXPECT_EQ (fresh.next, block.bytes.data()) << "a failed request leaves the record as it was";
    EXPECT_EQ (fresh.free, 32768u);
    // 8193 floats need 32772 bytes, four more than the block holds.
    EXPECT_EQ (fresh.allocate<float> (8193), nullptr);
    EXPECT_EQ (fresh.allocate<float> (std::size_t (-1) / 2), nullptr) << "no overflow in the byte count";
}

TEST (EngineArena, ByteRequestsFollowEachOtherAndTypedOnesKeepTheirAlignment)
{
    Block block;
    auto arena = block.arena();
    EXPECT_EQ (arena.allocateBytes (100), block.bytes.data());
    EXPECT_EQ (arena.allocateBytes (28), block.bytes.data() + 100);
    EXPECT_EQ (arena.base, block.bytes.data());
    EXPECT_EQ (arena.size, 32768u);

    auto bytes = block.arena();
    bytes.allocateBytes (3);
    // The leftover bytes are filled with 0xff after the first request, so the zero check below
    // shows that allocate sets its objects and does not hand back old memory.
    block.bytes.fill (0xff);
    auto* floats = bytes.allocate<float> (4);
    ASSERT_NE (floats, nullptr);
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (floats) % alignof (float), 0u);
    EXPECT_EQ (reinterpret_cast<std::uint8_t*> (floats), block.bytes.data() + 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (floats[i], 0.0f) << "objects start their life value-initialised";
    // next sits at offset 3, one byte of padding brings it to 4, and four floats take 16 bytes:
    // 32768 - 4 - 16.
    EXPECT_EQ (bytes.free, 32768u - 4u - 16u);

    // Near the end the padding counts against what is left.
    EngineArena tight { block.bytes.data(), block.bytes.data(), 11, 11 };
    tight.allocateBytes (3);
    // Of the 8 bytes left, one goes to padding and leaves 7, short of the 8 the two floats need,
    // so free stays 8.
    EXPECT_EQ (tight.allocate<float> (2), nullptr);
    EXPECT_EQ (tight.free, 8u);
    EXPECT_NE (tight.allocate<std::uint8_t> (8), nullptr);
}
} // namespace
} // namespace velmora
