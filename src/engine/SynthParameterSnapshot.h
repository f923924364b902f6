#pragma once

#include "parameters/FmVoiceData.h"
#include "parameters/FmVoiceSlots.h"
#include "parameters/ModulationState.h"
#include "parameters/SoundPatch.h"
#include "processor/ParameterCache.h"

namespace velmora
{
// Fills `out` with every synth value the string voices read, once per sub-block: modulated by
// the route amounts of the sub-block, converted to engine units (fractions 0..1 for the
// percentages, Hz, ms, cents) and kept in range. Every plain value is read within its
// parameter's range, and one that is no finite number counts as the parameter's default.
//
// The engine-side meaning of the sound's resonator fields: bodyOn is the body resonator running
// (string section on and a body amount above 0.002), bodyModel the "reso_model" choice,
// bodyAmount the body's mix, and resonatorOn the string section's switch.
//
// workingVoice is the audio thread's copy of the current FM voice, with the "dx_algo", "dx_fb" and
// operator level overrides applied; out.fmVoice points at it. When the message thread rewrote the
// voice during the copy, the previous working voice is kept for this sub-block.
void readSynthParams (const ParameterCache& cache, const ModulationState& modulation, const FmVoiceSlots& fmSlots,
                      FmVoiceData& workingVoice, SoundPatch& out, double bpm) noexcept;
} // namespace velmora
