/*
 * Tests for Stream, which holds a fixed array of Stream::maxBlocks blocks and a count of how many
 * form the song. insertBlock, removeBlock, totalBeats and equality look only at the first count
 * blocks. A count below 0 or above maxBlocks is treated as 0 or maxBlocks, so nothing reads or
 * writes past the array. The helpers build a song by appending blocks with the given beats.
 */
#include "processor/Stream.h"

#include <gtest/gtest.h>

namespace velmora
{
namespace
{
Block blockOfBeats (float beats)
{
    Block block;
    block.beats = beats;
    return block;
}

Stream streamOfBeats (std::initializer_list<float> beats)
{
    Stream stream;
    for (const float b : beats)
        stream.insertBlock (stream.count, blockOfBeats (b));
    return stream;
}
} // namespace

TEST (Stream, DefaultIsAnEmptyLoopOfDefaultBlocks)
{
    const Stream stream;
    EXPECT_EQ (stream.count, 0);
    EXPECT_EQ (stream.loop, 1);
    EXPECT_EQ (stream.totalBeats(), 0.0f);
    for (const auto& block : stream.blocks)
        EXPECT_EQ (block, Block{});
}

TEST (Stream, TotalBeatsSumsOnlyTheSong)
{
    auto stream = streamOfBeats ({4.0f, 0.5f, 1.5f});
    stream.blocks[3].beats = 100.0f; // stale data past count
    EXPECT_EQ (stream.totalBeats(), 6.0f);
}

TEST (Stream, InsertClampsTheIndexAndShiftsLaterBlocks)
{
    auto stream = streamOfBeats ({1.0f, 2.0f});
    // Traced: [1, 2] becomes [3, 1, 2] with -5 clamped to 0. It then becomes [3, 1, 2, 4] with 99
    // clamped to the end. Finally 5 goes in at index 2, giving [3, 1, 5, 2, 4].
    EXPECT_TRUE (stream.insertBlock (-5, blockOfBeats (3.0f)));
    EXPECT_TRUE (stream.insertBlock (99, blockOfBeats (4.0f)));
    EXPECT_TRUE (stream.insertBlock (2, blockOfBeats (5.0f)));

    ASSERT_EQ (stream.count, 5);
    const float expected[]{3.0f, 1.0f, 5.0f, 2.0f, 4.0f};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (stream.blocks[static_cast<std::size_t> (i)].beats, expected[i]) << i;
}

TEST (Stream, SixtyFifthInsertIsRefusedAndChangesNothing)
{
    Stream stream;
    for (int i = 0; i < Stream::maxBlocks; ++i)
        ASSERT_TRUE (stream.insertBlock (i, blockOfBeats (static_cast<float> (1 + i % 4))));

    const Stream before = stream;
    // A full stream refuses the insert and shifts nothing, so the first and last blocks keep their
    // beats.
    EXPECT_FALSE (stream.insertBlock (0, blockOfBeats (9.0f)));
    EXPECT_EQ (stream.count, Stream::maxBlocks);
    EXPECT_EQ (stream.blocks[0].beats, before.blocks[0].beats);
    EXPECT_EQ (stream.blocks[63].beats, before.blocks[63].beats);
}

TEST (Stream, RemoveShiftsDownAndIgnoresIndicesOutsideTheSong)
{
    auto stream = streamOfBeats ({1.0f, 2.0f, 3.0f});
    const Stream before = stream;

    // -1 and 3 (equal to count) are both outside the song and leave it untouched.
    removeBlock (stream, -1);
    removeBlock (stream, 3);
    EXPECT_EQ (stream, before);

    removeBlock (stream, 0);
    ASSERT_EQ (stream.count, 2);
    EXPECT_EQ (stream.blocks[0].beats, 2.0f);
    EXPECT_EQ (stream.blocks[1].beats, 3.0f);
}

TEST (Stream, CountBeyondTheBlocksNeverReadsPastThem)
{
    auto stream = streamOfBeats ({1.0f, 2.0f});
    stream.count = 1000;
    // A count of 1000 is treated as 64: two blocks of 1 and 2 beats plus 62 default blocks of 4
    // beats each.
    EXPECT_EQ (stream.totalBeats(), 1.0f + 2.0f + 4.0f * 62);

    // Index 500 is past the 64 blocks and is ignored, so count stays at its raw 1000. Removing
    // index 0 then stores the clamped 64 minus one, which is 63.
    removeBlock (stream, 500);
    EXPECT_EQ (stream.count, 1000);
    removeBlock (stream, 0);
    EXPECT_EQ (stream.count, 63);
    EXPECT_EQ (stream.blocks[0].beats, 2.0f);
    stream.count = 1000;
    EXPECT_FALSE (stream.insertBlock (0, Block{}));

    // A negative count is treated as 0, so the sum is 0 and an insert at 5 clamps to index 0,
    // giving count 1.
    stream.count = -3;
    EXPECT_EQ (stream.totalBeats(), 0.0f);
    EXPECT_TRUE (stream.insertBlock (5, blockOfBeats (7.0f)));
    EXPECT_EQ (stream.count, 1);
    EXPECT_EQ (stream.blocks[0].beats, 7.0f);
}

TEST (Stream, EqualityIgnoresBlocksBeyondCount)
{
    auto a = streamOfBeats ({1.0f, 2.0f});
    auto b = a;
    // blocks[5] lies past count 2, so changing it does not affect equality; a fret in a used block
    // and the loop flag do.
    b.blocks[5].spread = 77.0f;
    EXPECT_EQ (a, b);

    b.blocks[1].chord.frets[2] = 5;
    EXPECT_NE (a, b);

    b = a;
    b.loop = 0;
    EXPECT_NE (a, b);
}
} // namespace velmora
