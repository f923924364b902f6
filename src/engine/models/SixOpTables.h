#pragma once

#include <array>

namespace velmora
{
// (i / 16)^(1/3) for i = 0..16: velocity in sixteenths to its cube root.
extern const float kVelocityCubeRoot[17];
// Semitones of each coarse frequency value: -12 for 0, then 12 log2(c).
extern const float kCoarseRatioSemitones[32];

// Depth of the LFO's amplitude modulation per operator sensitivity 0..3.
inline constexpr std::array<float, 4> kAmpModSensitivity { 0.0f, 0.2588f, 0.4274f, 1.0f };
// Depth of the LFO's pitch modulation in octaves per voice sensitivity 0..7.
inline constexpr std::array<float, 8> kPitchModSensitivity {
    0.0f, 0.078125f, 0.15625f, 0.2578125f, 0.4296875f, 0.71875f, 1.1953125f, 2.0f,
};
} // namespace velmora
