#pragma once

#include <array>
#include <cstdint>

namespace velmora
{
/** The string resonator's settings as the instrument engine hands them to a voice, copied whole. */
struct ResonatorSettings
{
    bool on;
    std::int32_t model; // 0..4 in the order of kResonatorModelNames; clamped when used
    float structure;
    float brightness;
    float damping;
    float position;
    float mix; // wet share
};

inline constexpr ResonatorSettings kResonatorOff { false, 0, 0.25f, 0.5f, 0.5f, 0.3f, 0.5f };

inline constexpr int kResonatorSettingModels = 5;

// The resonator part's own model for each setting model.
inline constexpr std::array<std::int32_t, kResonatorSettingModels> kResonatorModelMap { 0, 1, 4, 2, 5 };

inline constexpr std::array<const char*, kResonatorSettingModels> kResonatorModelNames { "Modal", "Sympathetic", "Sympathetic Q",
                                                                                        "String", "String + Verb" };
} // namespace velmora
