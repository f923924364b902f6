#pragma once

#include <array>
#include <cstdint>

namespace velmora
{
// The string's Classic sound: a band-limited saw and pulse blended by harmonics, the pulse width
// set by timbre and swept slowly, with a square sub-octave and noise brought in by morph.
class ClassicOsc
{
public:
    void prepare (float sampleRate) noexcept { rate = sampleRate > 1.0f ? sampleRate : 48000.0f; }
    void reset (std::uint32_t seed, float waveformPhase, float pwmPhase) noexcept;

    // Overwrites n samples of out.
    void render (float* out, int n, float frequency, float harmonics, float timbre, float morph) noexcept;

    float rate = 48000.0f;
    float phase = 0.0f;
    float subPhase = 0.0f;
    float pwmPhase = 0.0f;
    std::uint32_t random = 0;

    static constexpr float kPwmHz = 0.55f;

private:
    static constexpr int kStretch = 64;
    struct Stretch
    {
        alignas (16) std::array<float, kStretch> pwm, phase, sub, noise;
    };
    void stepPhases (Stretch& s, int n, float dt, float pwmStep, float noiseGain) noexcept;
    Stretch stretch {};
};

// Osc B: a second oscillator that adds saw, square, triangle, sine, pulse or noise into a buffer.
class OscB
{
public:
    void prepare (float sampleRate) noexcept { rate = sampleRate > 1.0f ? sampleRate : 48000.0f; }
    void reset (std::uint32_t seed, float startPhase) noexcept;

    // Adds n samples of the wave at level into out; nothing for a level of 0 or below.
    void render (float* out, int n, int wave, float frequency, float level, float width) noexcept;

    float rate = 48000.0f;
    float phase = 0.0f;
    std::uint32_t random = 0;
};
} // namespace velmora
