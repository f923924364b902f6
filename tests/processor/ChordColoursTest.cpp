#include "processor/ChordColours.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora
{
namespace
{
Chord chordOf (int root, int colour, std::array<std::int8_t, numStrings> frets, bool custom)
{
    Chord chord;
    chord.root = static_cast<std::int8_t> (root);
    chord.colour = static_cast<std::int8_t> (colour);
    chord.frets = frets;
    chord.custom = custom ? 1 : 0;
    return chord;
}

std::string nameOf (const Chord& chord)
{
    char text[32];
    chordName (chord, text);
    return text;
}
} // namespace

TEST (ChordColours, NoteNamesWrapAroundTheOctave)
{
    EXPECT_EQ (std::string (noteName (0)), "C");
    EXPECT_EQ (std::string (noteName (6)), "F#");
    EXPECT_EQ (std::string (noteName (-1)), "B");
    EXPECT_EQ (std::string (noteName (12)), "C");
    EXPECT_EQ (std::string (noteName (-13)), "B");
    EXPECT_EQ (std::string (sharpNoteName (1)), "C#");
    EXPECT_EQ (std::string (sharpNoteName (10)), "A#");
    EXPECT_EQ (std::string (sharpNoteName (-2)), "A#");
}

TEST (ChordColours, PitchMaskIsRelativeToTheRoot)
{
    // Open A minor: A E A C E over a muted low E.
    const auto am = chordOf (9, 8, {-1, 0, 2, 2, 1, 0}, true);
    EXPECT_EQ (chordPitchMask (am), (1u << 0) | (1u << 3) | (1u << 7));
    EXPECT_EQ (chordPitchMask (chordOf (0, 0, {-1, -1, -1, -1, -1, -1}, true)), 0u);
}

TEST (ChordColours, NamesOfVoicedChordsUseTheirOwnColour)
{
    EXPECT_EQ (nameOf (chordOf (0, 0, {0, 0, 0, 0, 0, 0}, false)), "C");
    EXPECT_EQ (nameOf (chordOf (9, 8, {0, 0, 0, 0, 0, 0}, false)), "Am");
    EXPECT_EQ (nameOf (chordOf (10, 4, {0, 0, 0, 0, 0, 0}, false)), "Bbmaj7");
    EXPECT_EQ (nameOf (chordOf (7, 29, {0, 0, 0, 0, 0, 0}, false)), "G5");
}

TEST (ChordColours, HandEditedShapesAreRecognised)
{
    struct Case
    {
        int root;
        std::array<std::int8_t, numStrings> frets;
        int colour;
        int exact;
        const char* name;
    };
    const Case cases[]{
        {0, {-1, 3, 2, 0, 1, 0}, 0, 1, "C"},
        {9, {-1, 0, 2, 0, 1, 0}, 11, 1, "Am7"},
        {2, {-1, -1, 0, 2, 3, 0}, 27, 1, "Dsus2"},
        {0, {-1, 3, 5, 5, 5, 3}, 0, 1, "C"},
        // C major with an added F fits no colour exactly; Major differs in one tone only.
        {0, {-1, 3, 2, 0, 1, 1}, 0, 0, "C*"},
        // Nothing sounds: the two-tone power chord is the nearest colour.
        {0, {-1, -1, -1, -1, -1, -1}, 29, 0, "C5*"},
        // C with a 9th and a 6th but no 5th: 6/9 needs no 5th, so it is exact.
        {0, {-1, 3, 2, 2, 3, 0}, 3, 1, "C6/9"},
    };

    for (const auto& c : cases)
    {
        const auto chord = chordOf (c.root, 17, c.frets, true);
        std::uint8_t exact = 7;
        EXPECT_EQ (recogniseChord (chord, exact), c.colour) << c.name;
        EXPECT_EQ (exact, c.exact) << c.name;
        EXPECT_EQ (nameOf (chord), c.name);
    }
}

TEST (ChordColours, TableRowsMatchTheirMenuSections)
{
    EXPECT_EQ (std::string (chordColours[0].name), "Major");
    EXPECT_EQ (std::string (chordColours[8].suffix), "m");
    EXPECT_EQ (std::string (chordColours[30].suffix), "sus24");
    EXPECT_EQ (chordColours[29].required, (1u << 0) | (1u << 7));
    EXPECT_EQ (chordColours[7].optional, (1u << 2) | (1u << 7));
    for (const auto& colour : chordColours)
    {
        EXPECT_GE (colour.group, 0);
        EXPECT_LT (colour.group, 5);
        EXPECT_EQ (colour.required & 1u, 1u) << colour.name; // the root is always required
        EXPECT_EQ (colour.required & colour.optional, 0u) << colour.name;
    }
}
} // namespace velmora
