#pragma once

namespace velmora
{
inline constexpr int kFmRatioTableSize = 129;
inline constexpr int kDecimatorTapCount = 4;

// The modulator's offset from the carrier in semitones, read at harmonics * 128 (entry 128 is
// harmonics 1): plateaus on the useful ratios (0.5, 1, sqrt 2, 2, 3, pi, 4, 8 ...) joined by
// straight lines. Read it with the guarded linear read.
extern const float kFmRatioTable[kFmRatioTableSize];

// Half of the symmetric 8-tap low-pass that brings four oversampled steps down to one sample.
extern const float kDecimatorTaps[kDecimatorTapCount];
} // namespace velmora
