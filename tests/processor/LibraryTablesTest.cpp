/*
 * Checks the built-in tables. makeFactoryProgression expands a factoryProgressions row into a
 * looping Stream of voiced blocks that share one factoryPatterns row's rhythm. packRoll packs a
 * factoryRolls row. One test pins the first progression exactly, one checks every row's ranges,
 * and one shows that at most sixteen slots are read.
 */
#include "processor/LibraryTables.h"

#include "processor/ChordColours.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace velmora::libraryTablesTest
{
TEST (LibraryTables, FactoryProgressionOneIsFourChordsOfFourBeatsOnPatternOne)
{
    const auto stream = makeFactoryProgression (factoryProgressions[0]);
    ASSERT_EQ (stream.count, 4);
    EXPECT_EQ (stream.loop, 1);
    const std::pair<int, int> chords[] = {{0, 0}, {7, 0}, {9, 8}, {5, 0}}; // C, G, Am, F
    Block expected;
    // The expected cells come from the first pattern row, applied to a default block through
    // patternFromRow.
    patternFromRow (factoryPatterns[0], expected);
    for (int i = 0; i < 4; ++i)
    {
        const auto& block = stream.blocks[(std::size_t)i];
        EXPECT_EQ (block.chord.root, chords[i].first);
        EXPECT_EQ (block.chord.colour, chords[i].second);
        EXPECT_EQ (block.beats, 4.0f);
        EXPECT_EQ (block.choke, 0);
        EXPECT_EQ (block.cells, expected.cells);
        EXPECT_EQ (block.spread, 28.0f);
        EXPECT_EQ (block.stype, Block::alternate);
    }
    // The chords are voiced, not left at the default block's open C.
    EXPECT_NE (stream.blocks[1].chord.frets, Block().chord.frets);
}

TEST (LibraryTables, EveryRowIsWellFormedAndEveryProgressionVoices)
{
    std::set<std::string> categories;
    for (const auto& row : factoryProgressions)
    {
        SCOPED_TRACE (row.name);
        categories.insert (row.category);
        // A row's pattern index must fall inside factoryPatterns, and the row must hold 3 to 16
        // chords. Each chord needs at least two sounding strings (fret 0 or more), and slots past
        // count must have zero beats.
        ASSERT_GE (row.pattern, 0);
        ASSERT_LT (row.pattern, numFactoryPatterns);
        ASSERT_GE (row.count, 3);
        ASSERT_LE (row.count, 16);
        const auto stream = makeFactoryProgression (row);
        ASSERT_EQ (stream.count, row.count);
        for (int i = 0; i < row.count; ++i)
        {
            const auto& slot = row.slots[(std::size_t)i];
            const auto& block = stream.blocks[(std::size_t)i];
            EXPECT_LT (slot.colour, numChordColours);
            EXPECT_GT (slot.beats, 0.0f);
            int sounding = 0;
            for (auto fret : block.chord.frets)
                sounding += fret >= 0 ? 1 : 0;
            EXPECT_GE (sounding, 2) << "chord " << i;
        }
        for (int i = row.count; i < 16; ++i)
            EXPECT_EQ (row.slots[(std::size_t)i].beats, 0.0f);
    }
    // The rows must span six distinct categories.
    EXPECT_EQ (categories.size(), 6u);

    for (const auto& row : factoryPatterns)
    {
        SCOPED_TRACE (row.name);
        EXPECT_EQ (std::strlen (row.cells), 16u);
        EXPECT_TRUE (row.div == 8 || row.div == 16);
        EXPECT_LE (row.stype, Block::rake);
    }
    for (const auto& row : factoryRolls)
    {
        SCOPED_TRACE (row.name);
        const auto roll = packRoll (row);
        EXPECT_EQ (std::strlen (row.fingers), 8u);
        for (int i = 0; i < maxRollSteps; ++i)
        {
            // Each finger must be a blank or one of I, M, P and T.
            EXPECT_NE (std::string (" IMPT").find (roll.fingers[(std::size_t)i]), std::string::npos) << i;
            // Steps beyond a six-step roll rest.
            if (i >= roll.len)
            {
                EXPECT_EQ (roll.steps[(std::size_t)i], 0) << i;
            }
        }
    }
    // Row 12 is a six-step roll and row 0 a full eight-step one.
    EXPECT_EQ (packRoll (factoryRolls[12]).len, 6);
    EXPECT_EQ (packRoll (factoryRolls[0]).len, 8);
}

TEST (LibraryTables, AProgressionStopsAtTheStreamsLastBlock)
{
    ProgressionRow row = factoryProgressions[0];
    row.count = 1000; // more than the row holds: only its sixteen slots are read
    EXPECT_EQ (makeFactoryProgression (row).count, 16);
}
} // namespace velmora::libraryTablesTest
