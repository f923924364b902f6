#pragma once

#include <cstdint>

namespace velmora
{
inline constexpr int kStoredTerrainCount = 3;
inline constexpr int kTerrainRows = 64;
inline constexpr int kTerrainColumns = 132;

// Three smooth terrains, periodic along a row with period 128, stored row by row as running sums:
// the height at (row, column c) is (entry c + 1 - entry c) / 1024, within -1..1. Columns 128..131
// repeat 0..3 so a read near the end of a row needs no wrap. Terrain 5 of the model reads the third
// table, 6 the second and 7 the first.
extern const std::int16_t kTerrainTables[kStoredTerrainCount][kTerrainRows][kTerrainColumns];
} // namespace velmora
