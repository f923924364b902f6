#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace velmora
{
static constexpr int kMaxModRoutes = 48;
static constexpr int kModulationSourceCount = 9;

// The names the GUI shows for the modulation sources, by source index.
inline constexpr std::array<const char*, kModulationSourceCount> ModulationSourceNames{
    "LFO 1", "LFO 2", "ENV 1", "ENV 2", "TIDE", "DICE", "OSC A", "OSC B", "VELO"};

// One modulation route: a source moving one parameter by a signed depth.
struct ModRoute
{
    juce::RangedAudioParameter* target = nullptr; // not owned
    // The parameter's raw plain value; the audio side matches routes to parameters by it.
    std::atomic<float>* rawValue = nullptr;
    std::int32_t source = 0; // 0..8
    float depth = 0.0f;      // -1..1, magnitude at least kMinDepth
    std::int32_t slot = 0;   // 0..47: which pair of live values belongs to this route
    float amount = 0.0f;     // source value x depth in normalised units, written by the audio side

    // A smaller depth removes the route.
    static constexpr float kMinDepth = 1.0e-4f;
};
} // namespace velmora
