#pragma once

#include <array>
#include <cstdint>

namespace velmora
{
inline constexpr int kShaperCurveCount = 5;
inline constexpr int kShaperCurvePoints = 257;
inline constexpr int kFoldTableSize = 516;

// Five odd transfer curves for inputs -1..1 (points 0..256, point 128 is 0), a point being
// value / 32768: two S-curves, the identity, a bump and a sine of three quarter turns.
extern const std::int16_t kShaperCurveData[kShaperCurveCount][kShaperCurvePoints];

// The curves as the Shaper's shape control reaches them: the last is listed twice, so the
// crossfade from the top curve reads a neighbour.
inline constexpr std::array<const std::int16_t*, kShaperCurveCount + 1> kShaperCurves {
    kShaperCurveData[0], kShaperCurveData[1], kShaperCurveData[2], kShaperCurveData[3], kShaperCurveData[4], kShaperCurveData[4],
};

// The wavefolder: odd about entry 256, from -0.998 at entry 0 to 0.998 at entry 512, with three
// guard entries after it for the cubic read.
extern const float kFoldTable[kFoldTableSize];
} // namespace velmora
