#pragma once

#include "engine/modules/TideGenerator.h"
#include "parameters/ModulationState.h"
#include "parameters/SyncDivisions.h"
#include "processor/ParameterCache.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace velmora
{
// The source settings: plain parameter values, built once per host block; beat, playing and
// velocity are set again for every sub-block.
struct ModSourceSettings
{
    struct Lfo
    {
        float rate = 1.0f; // Hz
        std::int32_t shape = 0; // 0 sine, 1 triangle, 2 saw, 3 square, 4 sample-and-hold
        float syncBeats = 0.0f; // 0 runs free at rate
    };
    struct Dice
    {
        float rate = 1.0f;
        float syncBeats = 0.0f;
        float spread = 0.5f;
        float bias = 0.0f;
        float smooth = 0.3f;
    };
    struct Adsr
    {
        float attack = 1.0f; // ms
        float decay = 300.0f; // ms
        float sustain = 1.0f;
        float release = 8000.0f; // ms
    };

    Lfo lfo1, lfo2;
    float env1Attack = 10.0f, env2Attack = 200.0f, env1Decay = 400.0f, env2Decay = 1200.0f;
    TideParams tide;
    float tideSyncBeats = 0.0f;
    Dice dice;
    double beat = 0.0;
    bool playing = false;
    float velocity = 0.0f;
    Adsr oscA, oscB;
};

// The rate of a synced or free source: bpm / 60 per cycle length of the sync choice, or the free
// rate for "Free". Choices past the table use its last entry.
float syncedRate (int syncIndex, float freeRate, double bpm) noexcept;

// The settings of the block from the cached parameters at the block's tempo; every value is read
// within its parameter's range.
ModSourceSettings readModSourceSettings (const ParameterCache& cache, double bpm) noexcept;

// The nine modulation sources, advanced once per sub-block on the state the modulation matrix
// keeps for them.
struct ModulationSources
{
    // One sub-block of count host samples: takes a newly published route table, advances every
    // source, copies the values for the editor and sets every route's amount.
    static void process (ModulationState& state, int count, bool noteOn, const ModSourceSettings& settings,
                         bool release) noexcept;

    // Empties the per-chunk history at the start of a host block.
    static void clearHistory (ModulationState& state) noexcept;
    // Records the source values of the sub-block that starts at host sample startSample.
    static void writeHistoryRow (ModulationState& state, int startSample) noexcept;
};

// The plain value of the parameter in 64-sample chunk `chunk` of the current block, with the
// routes applied from that chunk's recorded source values.
float modulatedValueAt (const ModulationState& state, const std::atomic<float>* rawValue, int chunk) noexcept;
} // namespace velmora
