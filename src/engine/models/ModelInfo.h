#pragma once

#include <array>

namespace velmora
{
// One model of the "SUPER" engine. The parameter layout takes its choice texts from the names,
// so the order of the table is part of every saved state.
struct ModelInfo
{
    const char* name;
    const char* description;
    float gain;
    bool percussive;
};

static constexpr int kModelCount = 18;

// Models 0 to 16 are rendered by the macro-oscillator voice; the string voice plays 17 itself.
inline constexpr std::array<ModelInfo, kModelCount> kModelTable{{
    {"Analog", "two oscillators: detune / shape / sub", 0.57f, false},
    {"Analog LP", "two oscillators into their own ladder", 1.27f, false},
    {"Shaper", "a wave folded and shaped", 0.64f, false},
    {"Phase", "phase distortion", 0.5f, false},
    {"2-op FM", "ratio / index / feedback", 0.5f, false},
    {"Grain", "formant grains", 0.52f, false},
    {"Additive", "a bank of harmonics", 0.54f, false},
    // The engine writes about full scale, like the others: a typical stored wave then peaks where
    // the other tonal models do. The 16-bit integrals cannot carry more level themselves.
    {"Table", "wavetables, four banks", 0.5f, false},
    {"Terrain", "a path across a wave terrain", 0.5f, false},
    {"Strings", "divide-down organ into an ensemble", 1.0f, false},
    {"Chip", "square / triangle chip voice", 0.5f, false},
    {"Swarm", "a cloud of detuned saws", 1.3f, false},
    {"Air", "filtered noise", 0.1f, false},
    {"Particles", "filtered dust", 1.35f, false},
    {"Pluck", "a plucked string (struck)", 2.2f, true},
    {"Bar", "a struck bar (struck)", 0.19f, true},
    {"6-op", "six-operator FM over the loaded bank: HARMONICS picks the voice, TIMBRE = brightness, MORPH = envelope",
     1.0f, true},
    {"Classic",
     "one oscillator: saw / PWM pulse (HARMONICS), width and PWM (TIMBRE), sub then noise (MORPH) - the chorus makes "
     "it wide",
     1.0f, false},
}};
} // namespace velmora
