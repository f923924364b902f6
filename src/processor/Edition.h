#pragma once

// The build-time edition switch: Velmora MIDI (notes out as MIDI, hosts VST3 instruments) or
// Velmora (the built-in six-string synthesizer). Only the per-edition library defines it.
#ifndef VELMORA_MIDI_EDITION
#error "VELMORA_MIDI_EDITION must be defined by the build (1 = Velmora MIDI, 0 = Velmora)"
#endif

namespace velmora
{
inline constexpr bool isMidiEdition = VELMORA_MIDI_EDITION != 0;
inline constexpr const char* editionName = VELMORA_MIDI_EDITION ? "Velmora MIDI" : "Velmora";
} // namespace velmora
