/*
 * Pins down Block's defaults, the mapping from a single finger bit to a string index, the strum
 * type name lookup, and how patternFromRow copies a pattern row's strum fields and cell text into
 * a block. patternFromRow must leave the block's chord untouched. blockWithFrets builds a default
 * block with only the frets replaced, so each case varies one thing.
 */
#include "processor/Block.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora
{
namespace
{
Block blockWithFrets (std::array<std::int8_t, numStrings> frets)
{
    Block block;
    block.chord.frets = frets;
    return block;
}
} // namespace

TEST (Block, DefaultsArePlayableDownStrums)
{
    const Block block;
    EXPECT_EQ (block.chord.frets, (std::array<std::int8_t, numStrings>{0, 3, 2, 0, 1, 0}));
    EXPECT_EQ (block.stype, Block::down);
    EXPECT_EQ (block.div, 8);
    EXPECT_EQ (block.beats, 4.0f);
    EXPECT_EQ (block.cells[8], 1);
    EXPECT_EQ (block.cells[15], 2);
    EXPECT_EQ (block.choke, 0);
}

TEST (Block, StringForFingerFollowsEachRolesPreference)
{
    struct Case
    {
        std::array<std::int8_t, numStrings> frets;
        // Each entry is the string index expected for the finger bit at that position; -1 means no
        // string for that finger.
        std::array<int, 5> expected; // finger bits 1, 2, 4, 8, 16
    };
    // With every string muted every finger gets -1; with only the lowest string sounding every
    // finger falls back to string 0; with strings 2 and 5 sounding the fingers split between those
    // two.
    const Case cases[]{
        {{-1, -1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1}}, {{-1, 0, 2, 2, 1, 0}, {1, 2, 3, 4, 5}},
        {{0, -1, -1, -1, -1, -1}, {0, 0, 0, 0, 0}},       {{3, 2, 0, 0, 0, 3}, {0, 1, 3, 4, 5}},
        {{-1, -1, 0, -1, -1, 3}, {2, 5, 2, 5, 5}},        {{1, -1, -1, -1, 5, -1}, {0, 4, 4, 4, 4}},
    };

    for (const auto& c : cases)
    {
        const auto block = blockWithFrets (c.frets);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (block.stringForFinger (static_cast<std::uint8_t> (1 << i)),
                       c.expected[static_cast<std::size_t> (i)])
                << "bit " << (1 << i) << " frets " << int (c.frets[0]) << "," << int (c.frets[1]) << ",...";
    }
}

TEST (Block, StringForFingerRejectsAnythingButOneFingerBit)
{
    const Block block;
    // 0 has no bit, 3, 17 and 255 have several, and 32 lies above the five finger bits, so all
    // must give -1.
    for (const std::uint8_t bits : {0, 3, 17, 32, 255})
        EXPECT_EQ (block.stringForFinger (bits), -1) << int (bits);
}

TEST (Block, StrumTypeNames)
{
    EXPECT_EQ (std::string (strumTypeName (0)), "HIT");
    EXPECT_EQ (std::string (strumTypeName (3)), "ALT");
    EXPECT_EQ (std::string (strumTypeName (4)), "RAKE");
    EXPECT_EQ (std::string (strumTypeName (5)), "");
    EXPECT_EQ (std::string (strumTypeName (-1)), "");
    // 0x102 has low byte 2, so it must name the same type as 2 would.
    EXPECT_EQ (std::string (strumTypeName (0x102)), "UP"); // only the low byte counts
}

TEST (Block, PatternFromRowCopiesTheStrumAndKeepsTheChord)
{
    Block block;
    block.chord.root = 9;
    block.chord.frets = {-1, 0, 2, 2, 1, 0};
    const Chord chordBefore = block.chord;

    // The cell text's digits become cell values one by one: "0013" gives 0, 0, 1, 3, repeated four
    // times.
    const PatternRow row{"Skank (offbeat chops)", 1, 6.0f, 16, "0013001300130013", 0.5f, 2.0f, 0.1f};
    patternFromRow (row, block);

    EXPECT_EQ (block.chord, chordBefore);
    EXPECT_EQ (block.stype, 1);
    EXPECT_EQ (block.spread, 6.0f);
    EXPECT_EQ (block.div, 16);
    EXPECT_EQ (block.accent, 0.5f);
    EXPECT_EQ (block.human, 2.0f);
    EXPECT_EQ (block.life, 0.1f);
    EXPECT_EQ (block.cells, (std::array<std::uint8_t, numCells>{0, 0, 1, 3, 0, 0, 1, 3, 0, 0, 1, 3, 0, 0, 1, 3}));
}

TEST (Block, PatternFromRowClampsCharactersAndStopsAtAShortText)
{
    Block block;
    // Characters below '0' become 0 and those above '3' become 3: ' ' 0, '9' 3, '/' 0, '4' 3, then
    // 0, 1, 2. Cells after the seventh character stay 0.
    patternFromRow ({"odd", 3, 1.0f, 8, " 9/4012", 0.1f, 0.2f, 0.3f}, block);
    EXPECT_EQ (block.cells, (std::array<std::uint8_t, numCells>{0, 3, 0, 3, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    // A null text clears every cell.
    patternFromRow ({"none", 3, 1.0f, 8, nullptr, 0.1f, 0.2f, 0.3f}, block);
    EXPECT_EQ (block.cells, (std::array<std::uint8_t, numCells>{}));
}
} // namespace velmora
