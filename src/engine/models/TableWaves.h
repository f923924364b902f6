#pragma once

#include <cstdint>

namespace velmora
{
inline constexpr int kTableWaveCount = 192;
inline constexpr int kTableWaveSamples = 128;
inline constexpr int kTableWaveLength = kTableWaveSamples + 4;

// Three 8 x 8 grids of single-cycle waves (harmonic sums, pulses, formants), wave (grid * 8 + row)
// * 8 + column. Each holds 128 samples of the running integral of one cycle and four guard samples
// repeating the first four, so a cubic read never wraps.
extern const std::int16_t kTableWaves[kTableWaveCount][kTableWaveLength];
} // namespace velmora
