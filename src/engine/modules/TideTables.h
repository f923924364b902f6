#pragma once

#include <cstdint>

namespace velmora
{
static constexpr int kTideCurveCount = 7;
static constexpr int kTideCurvePoints = 1025;
static constexpr int kTideFoldPoints = 1028;

// Seven whole-cycle curves, each rising to its peak at point 512 and falling back; a point is
// value / 32768. The tide generator reads them by phase and crossfades between neighbours.
extern const std::int16_t kTideCurveBank[kTideCurveCount][kTideCurvePoints];

// A folding curve of the input i / 512 - 1, odd about point 512, with three guard points past
// the end so the interpolation never reads outside.
extern const float kTideFoldBipolar[kTideFoldPoints];
} // namespace velmora
