/*
 * Exercises Chord's fret arithmetic. baseFret() derives the lowest fret to show, moveToFret()
 * transposes the fretted strings to a new position and clamps at maxFret, and shiftAlongNeck()
 * moves a whole voicing or refuses when the move would leave the neck. chordWithFrets builds a
 * chord from frets and an optional stored position.
 */
#include "processor/Chord.h"

#include <gtest/gtest.h>

namespace velmora
{
namespace chordTest
{
namespace
{
using Frets = std::array<std::int8_t, numStrings>;

Chord chordWithFrets (Frets frets, int pos = 0)
{
    Chord chord;
    chord.frets = frets;
    chord.pos = static_cast<std::int8_t> (pos);
    return chord;
}
} // namespace

TEST (Chord, BaseFret)
{
    EXPECT_EQ (chordWithFrets ({-1, 3, 2, 0, 1, 0}).baseFret(), 1);
    EXPECT_EQ (chordWithFrets ({8, 10, 10, 9, 8, 8}).baseFret(), 8);
    // A nonzero pos overrides the value derived from the frets.
    EXPECT_EQ (chordWithFrets ({8, 10, 10, 9, 8, 8}, 5).baseFret(), 5);
    // With nothing fretted the base fret is 1.
    EXPECT_EQ (chordWithFrets ({-1, -1, -1, -1, -1, -1}).baseFret(), 1);
    // Frets 3 and 10 span too far to show together, so the base becomes the highest fret minus
    // four: 10 - 4 = 6.
    EXPECT_EQ (chordWithFrets ({3, -1, -1, -1, -1, 10}).baseFret(), 6); // too wide: highest - 4
    // Open strings are ignored, so the lowest fretted string, at 7, sets the base.
    EXPECT_EQ (chordWithFrets ({0, 7, 9, 0, 0, 0}).baseFret(), 7);
}

TEST (Chord, MoveToFretMovesOnlyFrettedStrings)
{
    auto chord = chordWithFrets ({8, 10, 10, 9, 8, 8});
    chord.root = 0;
    // Base fret 8 moved to 3 subtracts 5 from every fretted string; the chord becomes custom and
    // the root is kept.
    chord.moveToFret (3);
    EXPECT_EQ (chord.frets, (Frets{3, 5, 5, 4, 3, 3}));
    EXPECT_EQ (chord.pos, 3);
    EXPECT_EQ (chord.custom, 1);
    EXPECT_EQ (chord.root, 0);

    chord = chordWithFrets ({-1, 3, 2, 0, 1, 0});
    chord.moveToFret (5);
    // Open strings stay 0 and muted ones stay -1; only fretted strings move, by 5 - 1 = 4 (3 to 7,
    // 2 to 6, 1 to 5).
    EXPECT_EQ (chord.frets, (Frets{-1, 7, 6, 0, 5, 0}));
    EXPECT_EQ (chord.pos, 5);

    chord.moveToFret (0); // back to the first fret, base fret derived again
    EXPECT_EQ (chord.frets, (Frets{-1, 3, 2, 0, 1, 0}));
    EXPECT_EQ (chord.pos, 0);

    chord = chordWithFrets ({1, 3, 3, 2, 1, 1});
    chord.moveToFret (15);
    EXPECT_EQ (chord.frets, (Frets{15, 17, 17, 16, 15, 15}));
    // Past the neck the position is held at maxFret, and no string may end above it.
    chord.moveToFret (40); // past the neck: held at the last fret
    EXPECT_EQ (chord.pos, maxFret);
    for (const auto fret : chord.frets)
        EXPECT_LE (fret, maxFret);
}

TEST (Chord, ShiftAlongNeckStopsAtTheEndsOfTheNeck)
{
    auto chord = chordWithFrets ({-1, 14, 16, 16, 15, 14});
    const Chord high = chord;
    // The highest fret, 16, plus 2 would leave the neck, so the call fails and changes nothing.
    EXPECT_FALSE (chord.shiftAlongNeck (2));
    EXPECT_EQ (chord, high);

    chord = chordWithFrets ({-1, 3, 2, 0, 1, 0});
    const Chord open = chord;
    // Open strings at 0 cannot go lower, so the shift is refused.
    EXPECT_FALSE (chord.shiftAlongNeck (-1));
    EXPECT_EQ (chord, open);

    chord = chordWithFrets ({-1, -1, -1, -1, -1, -1}, 4);
    const Chord silent = chord;
    // A silent chord reports success yet stays exactly as it was, pos included.
    EXPECT_TRUE (chord.shiftAlongNeck (5));
    EXPECT_EQ (chord, silent);
}

TEST (Chord, ShiftAlongNeckMovesEverySoundingStringAndTheBaseFret)
{
    auto chord = chordWithFrets ({-1, 3, 2, 0, 1, 0}, 3);
    chord.root = 0;
    EXPECT_TRUE (chord.shiftAlongNeck (2));
    // Unlike moveToFret, open strings move too (0 to 2), pos goes from 3 to 5, and custom stays 0.
    EXPECT_EQ (chord.frets, (Frets{-1, 5, 4, 2, 3, 2}));
    EXPECT_EQ (chord.pos, 5);
    EXPECT_EQ (chord.root, 0);
    EXPECT_EQ (chord.custom, 0);

    chord = chordWithFrets ({-1, 3, 2, 0, 1, 0}, 16);
    EXPECT_TRUE (chord.shiftAlongNeck (4));
    // 16 + 4 goes past the neck, so pos is clamped to maxFret instead of being refused.
    EXPECT_EQ (chord.pos, maxFret);
}
} // namespace chordTest
} // namespace velmora
