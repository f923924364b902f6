/*
 * Tests rollCellLetter's mapping from finger masks to letters, and packRoll's copying of a RollRow
 * into a Roll. Letters missing from the row's text are derived from the masks.
 */
#include "processor/Roll.h"

#include <gtest/gtest.h>

namespace velmora
{
TEST (Roll, CellLetters)
{
    // Single bits 1, 2 and 4 give 'T', 8 'I', 16 'M', and any mix of them 'P'. 32 and 224 give a
    // space and 40 gives 'I', so bits above the low five are ignored.
    const std::pair<int, char> cases[]{
        {0, ' '}, {32, ' '}, {224, ' '}, {1, 'T'}, {2, 'T'},  {4, 'T'},
        {8, 'I'}, {16, 'M'}, {17, 'P'},  {3, 'P'}, {40, 'I'}, {31, 'P'},
    };
    for (const auto& [mask, letter] : cases)
        EXPECT_EQ (rollCellLetter (static_cast<std::uint8_t> (mask)), letter) << mask;
}

TEST (Roll, PackTakesTheRowsLettersAndLength)
{
    // A row length of 0 packs as the full 8 steps.
    const RollRow forward{"Forward Roll", {4, 8, 16, 1, 8, 16, 2, 16}, "TIMTIMTM", 0};
    const Roll roll = packRoll (forward);
    EXPECT_EQ (roll.steps, forward.steps);
    EXPECT_EQ (std::string (roll.fingers.begin(), roll.fingers.end()), "TIMTIMTM");
    EXPECT_EQ (roll.len, 8);

    Roll six;
    packRoll ({"six", {1, 8, 16, 1, 8, 16, 0, 0}, "XYZXYZXY", 6}, six);
    EXPECT_EQ (six.len, 6);
    EXPECT_EQ (std::string (six.fingers.begin(), six.fingers.end()), "XYZXYZXY");
}

TEST (Roll, PackDerivesLettersMissingFromTheRow)
{
    const std::array<std::uint8_t, maxRollSteps> steps{17, 4, 2, 8, 1, 0, 16, 24};

    const Roll none = packRoll ({"none", steps, nullptr, 8});
    EXPECT_EQ (std::string (none.fingers.begin(), none.fingers.end()), "PTTIT MP");

    // The two letters of "ab" cover the first two steps. The rest are derived from the masks as in
    // the "none" case.
    const Roll shortText = packRoll ({"short", steps, "ab", 8});
    EXPECT_EQ (std::string (shortText.fingers.begin(), shortText.fingers.end()), "abTIT MP");
}
} // namespace velmora
