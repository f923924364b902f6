#pragma once

#include <array>
#include <cstdint>

namespace velmora
{
inline constexpr int maxRollSteps = 8;

// The finger-picking roll that replaces the blocks' patterns while the roll is on.
struct Roll
{
    // Finger bits of a step mask; Block::stringForFinger turns each into a string.
    enum Finger : std::uint8_t
    {
        thumbLowest = 1,
        thumbSecond = 2,
        thumbMiddle = 4,
        index = 8,
        middle = 16
    };

    std::array<std::uint8_t, maxRollSteps> steps{}; // finger mask per step, 0 = rest
    std::array<char, maxRollSteps> fingers{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    std::uint8_t len = 8; // 6 or 8; steps 6 and 7 are ignored at 6

    bool operator== (const Roll&) const = default;
};

// A row of the factory roll table.
struct RollRow
{
    const char* name;
    std::array<std::uint8_t, maxRollSteps> steps;
    const char* fingers; // may be null or shorter than eight letters
    std::uint8_t length; // 6, or anything else for 8
};

// ' ' for no finger, 'P' for a pinch of two or more, else 'T', 'I' or 'M'.
char rollCellLetter (std::uint8_t mask);

// Letters missing from the row are derived from the step masks.
void packRoll (const RollRow& row, Roll& roll);
Roll packRoll (const RollRow& row);
} // namespace velmora
