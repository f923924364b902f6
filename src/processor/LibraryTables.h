#pragma once

#include "processor/Block.h"
#include "processor/Roll.h"
#include "processor/Stream.h"

#include <array>
#include <cstdint>

namespace velmora
{
// One chord of a factory progression.
struct ProgressionSlot
{
    std::int8_t root;   // pitch class 0..11
    std::int8_t colour; // index into chordColours
    float beats;
    std::uint8_t choke;
};

// A row of the factory progression table. Names are UTF-8.
struct ProgressionRow
{
    const char* category;
    const char* name;
    int pattern; // index into factoryPatterns
    int count;   // chords used, at most 16
    std::array<ProgressionSlot, 16> slots;
};

inline constexpr int numFactoryPatterns = 25;
inline constexpr int numFactoryRolls = 15;
inline constexpr int numFactoryProgressions = 44;

extern const std::array<PatternRow, numFactoryPatterns> factoryPatterns;
extern const std::array<RollRow, numFactoryRolls> factoryRolls;
extern const std::array<ProgressionRow, numFactoryProgressions> factoryProgressions;

// The song a factory progression row stands for: one voiced block per chord, each with the
// row's pattern, looping.
Stream makeFactoryProgression (const ProgressionRow& row);
} // namespace velmora
