#pragma once

#include <array>
#include <cstdint>

namespace velmora
{
// Output and envelope levels 0..19 on the engine's scale; 20..99 read value + 28.
extern const std::uint8_t kFmLevelCurve[20];
// Keyboard level scaling of the exponential curves, by distance group 0..32.
extern const std::uint8_t kFmExpScaling[33];
// Velocity response, indexed by MIDI velocity / 2.
extern const std::uint8_t kFmVelocityCurve[64];
// Pitch-envelope levels in 32nds of an octave and its rates, by byte value 0..99.
extern const std::int16_t kFmPitchEnvelopeLevels[100];
extern const std::uint8_t kFmPitchEnvelopeRates[100];
// LFO pitch-modulation depth per voice sensitivity 0..7.
extern const std::uint8_t kFmPitchModSensitivity[8];

// How one algorithm wires the six operators. Bit k - 1 of a mask stands for operator k; index 0
// of modulators is operator 1.
struct FmRouting
{
    std::array<std::uint8_t, 6> modulators;
    std::uint8_t carriers;
    std::uint8_t feedbackOperator; // 0 = operator 1
};
extern const FmRouting kFmRoutings[32];
} // namespace velmora
