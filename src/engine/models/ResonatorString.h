#pragma once

#include "engine/dsp/Filters.h"

#include <array>
#include <cstddef>

namespace velmora
{
/** A waveguide string of the resonator at 48 kHz: a 2048-sample delay line closed through a
    brightness filter, a decay gain and a two-pole low-pass, tuned by a fractional read position,
    with a second output taken at a pickup point. The dispersive variant adds a stretch allpass for
    inharmonicity, noise in the loop and a curved-bridge nonlinearity. Strings whose period would
    exceed the line compute new loop samples less often than once per sample and interpolate
    between them. */
class ResonatorString
{
public:
    static constexpr int kLineSize = 2048;
    static constexpr int kStretchSize = 1024;
    static constexpr float kMinPeriod = 4.0f;
    static constexpr float kMaxPeriod = 2044.0f;

    struct Timing
    {
        float period; // loop samples per cycle, 4..2044
        float rate;   // loop samples per host sample, 1 unless the period was clamped at 2044
    };
    static Timing timingFor (float frequency) noexcept;

    void init (bool dispersive) noexcept;

    // Adds the string's output to out[0..size) and its pickup output to aux[0..size).
    void process (const float* in, float* out, float* aux, std::size_t size) noexcept;

    // Written by the owner before every block.
    float frequency = 220.0f / 48000.0f; // cycles per sample
    float dispersion = 0.25f;            // -1..1: below 0 a curved bridge, above 0 stretched partials
    float brightness = 0.5f;
    float damping = 0.3f;
    float position = 0.8f;

private:
    struct BlockSetup
    {
        float period;
        float rate;
        float delayIncrement;
        float pickupIncrement;
        float dispersionIncrement;
        float noiseCoefficient;
    };
    BlockSetup setUpBlock (std::size_t size) noexcept;
    void processPlain (const BlockSetup& setup, const float* in, float* out, float* aux, std::size_t size) noexcept;
    void processDispersive (const BlockSetup& setup, const float* in, float* out, float* aux, std::size_t size) noexcept;
    template <typename LoopSample>
    void runBlock (float rate, float* out, float* aux, std::size_t size, LoopSample&& loopSample) noexcept;
    float readLine (float position) const noexcept;
    float closeLoop (float x) noexcept;
    void writeAndTap (float s) noexcept;

    float delay = 48000.0f / 220.0f;
    float pickup = 0.0f;
    float smoothedDispersion = 0.0f;
    float delayCompensation = 0.0f;
    float delayCompensationIncrement = 0.0f;
    bool dispersive = false;
    float noise = 0.0f;
    float ratePhase = 0.0f;
    float output = 0.0f;
    float previousOutput = 0.0f;
    float auxOutput = 0.0f;
    float previousAuxOutput = 0.0f;
    float curvedBridge = 0.0f;

    int writeIndex = 0;
    std::array<float, kLineSize> line {};
    int stretchIndex = 0;
    std::array<float, kStretchSize> stretch {};

    float x1 = 0.0f;
    float x2 = 0.0f;
    float brightnessCoefficient = 0.0f;
    float brightnessIncrement = 0.0f;
    float decayCoefficient = 0.0f;
    float decayIncrement = 0.0f;
    Svf lowPass;

    static constexpr float kDcPole = 1.0f - 20.0f / 48000.0f;
    float dcX1 = 0.0f;
    float dcY1 = 0.0f;
};
} // namespace velmora
