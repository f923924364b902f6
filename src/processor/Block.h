#pragma once

#include "processor/Chord.h"

#include <array>
#include <cstdint>

namespace velmora
{
inline constexpr int numCells = 16;

// One chord block of the stream: a chord and the strum pattern that plays it.
struct Block
{
    enum StrumType : std::uint8_t
    {
        hit = 0,
        down = 1,
        up = 2,
        alternate = 3,
        rake = 4
    };

    enum Cell : std::uint8_t
    {
        rest = 0,
        downStroke = 1,
        upStroke = 2,
        mute = 3
    };

    Chord chord;
    std::uint8_t stype = down;
    float spread = 25.0f; // ms from the first to the last string of a stroke
    float human = 4.0f;   // ms of random per-string delay; also scales velocity randomness
    float accent = 0.5f;  // 0..1, on-beat against off-beat contrast
    float life = 0.4f;    // 0..1, handed to the sound side with every note
    std::uint8_t div = 8; // 16: quarter-beat cells; anything else: half-beat cells
    std::array<std::uint8_t, numCells> cells{1, 0, 1, 2, 0, 2, 1, 2, 1, 0, 1, 2, 0, 2, 1, 2};
    float beats = 4.0f;
    std::uint8_t choke = 0; // 1: strings are released where the next block starts
    std::uint8_t group = 0; // stream lane group id, 0 = not grouped

    // The string (0..5) a roll finger plays on this block's chord, or -1 when no string sounds
    // or the argument is not exactly one finger bit.
    int stringForFinger (std::uint8_t fingerBit) const;

    bool operator== (const Block&) const = default;
};

// "HIT", "DOWN", "UP", "ALT", "RAKE", or "" for anything else; only the low byte counts.
const char* strumTypeName (int stype);

// A row of the factory pattern table: the strum part of a block.
struct PatternRow
{
    const char* name;
    std::uint8_t stype;
    float spread;
    std::uint8_t div;
    const char* cells; // digits '0'..'3', one per cell
    float accent;
    float human;
    float life;
};

// Copies the row's strum part into the block; the chord stays as it is.
void patternFromRow (const PatternRow& row, Block& block);
} // namespace velmora
