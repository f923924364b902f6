#pragma once

#include "engine/FmRoutings.h"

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
} // namespace velmora
