#pragma once

#include <cstddef>

namespace velmora
{
// Polynomial approximations of tan(pi f) for the filters' frequency coefficients, from cheapest
// to closest. Callers clamp f below 0.5 first.
inline float tanPiFast (float f) noexcept { return f * (3.14159265f + 11.583945f * f * f); }

inline float tanPiAccurate (float f) noexcept
{
    const float q = f * f;
    return f * (3.14159265f + q * (10.108047f + 55.787388f * q));
}

inline float tanPiPrecise (float f) noexcept
{
    const float q = f * f;
    return f * (3.14159265f + q * (10.335366f + q * (40.820698f + q * (161.2053f + q * (86.462036f + q * 2799.8835f)))));
}

/** Two-pole state-variable filter in topology-preserving form. g comes from one of the tangent
    approximations of the normalised frequency, r is 1/Q. */
struct Svf
{
    float g = 0.031427510f; // tanPiFast (0.01)
    float r = 0.01f;
    float h = 0.99869978f;
    float state1 = 0.0f;
    float state2 = 0.0f;

    void setCoefficients (float frequencyCoefficient, float damping) noexcept
    {
        g = frequencyCoefficient;
        r = damping;
        h = 1.0f / (1.0f + r * g + g * g);
    }

    void reset() noexcept { state1 = state2 = 0.0f; }

    struct Outputs
    {
        float lowPass, bandPass, highPass;
    };

    Outputs process (float x) noexcept { return step (x, g, r, h, state1, state2); }

    /** One step of a filter whose coefficients and states are held elsewhere: banks of filters
        keep each field in an array of its own, so the step runs across many filters at once. */
    static Outputs step (float x, float g, float r, float h, float& state1, float& state2) noexcept
    {
        const float hp = (x - r * state1 - g * state1 - state2) * h;
        const float bp = g * hp + state1;
        state1 = g * hp + bp;
        const float lp = g * bp + state2;
        state2 = g * bp + lp;
        return { lp, bp, hp };
    }

    void processLowPass (const float* in, float* out, std::size_t size) noexcept
    {
        // The states in locals: as members, each store to out could have changed them for all the
        // compiler knew, and every sample went through memory.
        float s1 = state1, s2 = state2;
        const float gain = g, damping = r, normaliser = h;
        for (std::size_t i = 0; i < size; ++i)
            out[i] = step (in[i], gain, damping, normaliser, s1, s2).lowPass;
        state1 = s1;
        state2 = s2;
    }
};

/** One-pole filter in topology-preserving form. */
struct OnePole
{
    float g = 0.031427510f; // tanPiFast (0.01)
    float gain = 0.96953011f;
    float state = 0.0f;

    void setCoefficient (float frequencyCoefficient) noexcept
    {
        g = frequencyCoefficient;
        gain = 1.0f / (1.0f + g);
    }

    void reset() noexcept { state = 0.0f; }

    float processLowPass (float x) noexcept
    {
        const float lp = (g * x + state) * gain;
        state = (x - lp) * g + lp;
        return lp;
    }

    float processHighPass (float x) noexcept { return x - processLowPass (x); }
};
} // namespace velmora
