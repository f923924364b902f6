#pragma once

#include <array>

namespace velmora
{
// The tempo-sync choices of the modulation sources, by choice index: index 0 is "Free" (its
// length is never used), the rest are cycle lengths in beats. Parameters, sources, screens and
// tiles all index these same two tables.
inline constexpr int kSyncDivisionCount = 11;

inline constexpr std::array<const char*, kSyncDivisionCount> kSyncDivisionNames{
    "Free", "1/1", "1/2", "1/4", "1/8", "1/16", "1/4T", "1/8T", "2/1", "4/1", "8/1"};

inline constexpr std::array<float, kSyncDivisionCount> kSyncBeats{0.0f,        4.0f,        2.0f, 1.0f,  0.5f,  0.25f,
                                                                  2.0f / 3.0f, 1.0f / 3.0f, 8.0f, 16.0f, 32.0f};
} // namespace velmora
