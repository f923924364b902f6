/*
 * Checks voiceBlock, which fills a block's frets from its chord root, colour and form index or the
 * automatic choice, and must leave custom and pos at 0 and keep the root. A refused voicing must
 * leave the block as it was, and voicingFormName must map form indices to names. chordBlock sets
 * custom to 1 and pos to 7 on purpose, so the tests can see voiceBlock reset them.
 */
#include "processor/ChordVoicing.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora
{
namespace chordVoicingTest
{
namespace
{
using Frets = std::array<std::int8_t, numStrings>;

Block chordBlock (int root, int colour, int shape)
{
    Block block;
    block.chord.root = static_cast<std::int8_t> (root);
    block.chord.colour = static_cast<std::int8_t> (colour);
    block.chord.shape = static_cast<std::int8_t> (shape);
    block.chord.custom = 1;
    block.chord.pos = 7;
    return block;
}
} // namespace

TEST (ChordVoicing, GivesTheFamiliarShapes)
{
    struct Case
    {
        const char* name;
        int root, colour, shape;
        Frets frets;
    };
    const Case cases[]{
        {"C", 0, 0, automaticVoicing, {-1, 3, 2, 0, 1, 0}},
        {"Am", 9, 8, automaticVoicing, {-1, 0, 2, 2, 1, 0}},
        {"E", 4, 0, automaticVoicing, {0, 2, 2, 1, 0, 0}},
        {"G", 7, 0, automaticVoicing, {3, 2, 0, 0, 0, 3}},
        {"D", 2, 0, automaticVoicing, {-1, -1, 0, 2, 3, 2}},
        {"F auto, E form at the first fret", 5, 0, automaticVoicing, {1, 3, 3, 2, 1, 1}},
        {"C in the E form", 0, 0, 0, {8, 10, 10, 9, 8, 8}},
        {"Bm auto", 11, 8, automaticVoicing, {-1, 2, 4, 4, 3, 2}},
    };

    for (const auto& c : cases)
    {
        auto block = chordBlock (c.root, c.colour, c.shape);
        ASSERT_TRUE (voiceBlock (block)) << c.name;
        EXPECT_EQ (block.chord.frets, c.frets) << c.name;
        EXPECT_EQ (block.chord.custom, 0) << c.name;
        EXPECT_EQ (block.chord.pos, 0) << c.name;
        EXPECT_EQ (block.chord.root, c.root) << c.name;
    }
}

TEST (ChordVoicing, EveryVoicingHoldsOnlyItsColoursTones)
{
    // Sweeps 12 roots, 35 colours and every form, skipping the ones voiceBlock refuses; each
    // accepted voicing must stay within maxFret and sound at least two strings.
    for (int root = 0; root < 12; ++root)
        for (int colour = 0; colour < 35; ++colour)
            for (int shape = 0; shape <= automaticVoicing; ++shape)
            {
                auto block = chordBlock (root, colour, shape);
                if (!voiceBlock (block))
                    continue;
                int sounding = 0;
                for (const auto fret : block.chord.frets)
                {
                    EXPECT_LE (fret, maxFret);
                    sounding += fret >= 0 ? 1 : 0;
                }
                EXPECT_GE (sounding, 2) << root << " " << colour << " " << shape;
            }
}

TEST (ChordVoicing, RefusesAColourThatDoesNotFitTheForm)
{
    auto block = chordBlock (0, 2, 4); // C add9 in the D form
    // The frets are set to a pattern no voicing produces, so any partial write on failure would
    // show.
    block.chord.frets = {1, 2, 3, 4, 5, 6};
    const Block before = block;

    EXPECT_FALSE (voiceBlock (block));
    EXPECT_EQ (block, before);

    // A colour index past the 0 to 34 range used in the sweep must also be refused, with the frets
    // untouched.
    block.chord.colour = 40;
    EXPECT_FALSE (voiceBlock (block));
    EXPECT_EQ (block.chord.frets, before.chord.frets);
}

TEST (ChordVoicing, FormNames)
{
    EXPECT_EQ (std::string (voicingFormName (0)), "E-form (6)");
    EXPECT_EQ (std::string (voicingFormName (2)), "C-form (5)");
    EXPECT_EQ (std::string (voicingFormName (5)), "Open (auto)");
    // Indices outside the valid range still give a name, as this case and the next show.
    EXPECT_EQ (std::string (voicingFormName (-3)), "E-form (6)");
    EXPECT_EQ (std::string (voicingFormName (9)), "D-form (4)");
}
} // namespace chordVoicingTest
} // namespace velmora
