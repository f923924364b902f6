#pragma once

#include "parameters/ModulationState.h"
#include "parameters/SoundPatch.h"
#include "processor/ParameterCache.h"

#include <array>

namespace velmora
{
// Division lengths in beats of the Echo sync (entry sync - 1) and Grains division choices
// "1/2", "1/4", "1/4.", "1/4T", "1/8", "1/8.", "1/8T", "1/16".
inline constexpr std::array<float, 8> kEchoDivisionBeats { 2.0f, 1.0f, 1.5f, 2.0f / 3.0f, 0.5f, 0.75f, 1.0f / 3.0f, 0.25f };
// The Wobble and Duck division choices "1/1", "1/2", "1/4", "1/8", "1/16", "1/4T", "1/8T", "1/16T".
inline constexpr std::array<float, 8> kWobbleDivisionBeats { 4.0f, 2.0f, 1.0f, 0.5f, 0.25f, 2.0f / 3.0f, 1.0f / 3.0f, 1.0f / 6.0f };

// What readFxParams reads from and writes to for one host block.
struct FxReadContext
{
    const ParameterCache& cache;
    const ModulationState& modulation;
    FxPatch* patch = nullptr;
    const int* echoSync = nullptr; // the block's Echo sync choice, 0 = free
    const double* bpm = nullptr;
};

// The block's switches and choices, once per host block: `fx_*` switches marked for modulation
// read through the route table, the others as plain values; the Echo sync choice goes beside the
// record. Transport, tempo and chord tones are the caller's.
void readFxSwitches (const ParameterCache& cache, const ModulationState& modulation, FxPatch& patch,
                     int& echoSync) noexcept;

// The continuous effect values of 64-sample chunk `chunk` of the block, modulated by that chunk's
// recorded source values, in engine units and within each parameter's range (a value that is no
// finite number counts as the parameter's default).
void readFxParams (const FxReadContext& context, int chunk) noexcept;
} // namespace velmora
