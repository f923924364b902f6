#pragma once

namespace velmora::macros
{
static constexpr int kMacroCount = 5;
static constexpr int kMacroTargetCount = 6;

// One parameter a macro drives, from lo (macro at 0) to hi (macro at 100); lo may be above hi.
struct MacroTarget
{
    const char* parameterId = nullptr; // null ends the row
    float lo = 0.0f;
    float hi = 0.0f;
};

// What one macro does for one synth engine, and how the editor labels it.
struct MacroDef
{
    const char* name;
    const char* hint;
    MacroTarget targets[kMacroTargetCount];
};

inline constexpr MacroDef kFmMacros[kMacroCount]{
    {"TONE", "the modulators' levels (bright)", {{"dx_bright", -100.0f, 100.0f}}},
    {"BITE", "feedback", {{"dx_fb", 0.0f, 7.0f}}},
    {"ATTACK", "every operator envelope, faster or slower", {{"dx_env_scale", 3.0f, 0.3f}}},
    {"SHINE", "cutoff and LFO depth", {{"cutoff", 2000.0f, 16000.0f}, {"dx_lfo_depth", 0.0f, 150.0f}}},
    {"SPACE", "width and release", {{"width", 20.0f, 100.0f}, {"release", 150.0f, 2500.0f}}},
};

inline constexpr MacroDef kSuperMacros[kMacroCount]{
    {"WARMTH",
     "the ladder closes, saturation and drive come up",
     {{"cutoff", 14000.0f, 650.0f},
      {"sat", 0.0f, 60.0f},
      {"grit", 0.0f, 35.0f},
      {"res", 0.0f, 22.0f},
      {"glue", 20.0f, 45.0f}}},
    {"HARMONICS", "the model's first hand", {{"mi_harm", 0.0f, 100.0f}}},
    {"TIMBRE", "the model's second hand", {{"mi_timbre", 0.0f, 100.0f}}},
    {"MORPH", "the model's third hand", {{"mi_morph", 0.0f, 100.0f}}},
    {"AIR",
     "spread, a softer attack, a long tail, the mud high-passed",
     {{"spread", 0.0f, 70.0f}, {"attack", 2.0f, 120.0f}, {"release", 300.0f, 1800.0f}, {"hpf", 0.0f, 28.0f}}},
};

// The row of macro 0..4 for an engine value: 0 is "FM", every other value "SUPER".
inline const MacroDef& macroDef (int engine, int macro)
{
    return engine == 0 ? kFmMacros[macro] : kSuperMacros[macro];
}
} // namespace velmora::macros
