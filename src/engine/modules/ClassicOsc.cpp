#include "engine/modules/ClassicOsc.h"

#include "engine/dsp/PolyBlep.h"
#include "engine/dsp/Random.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmora
{
namespace
{
// A phase that became NaN (a non-finite frequency) would silence the oscillator for good.
float keptPhase (float t) noexcept
{
    return std::isfinite (t) ? t : 0.0f;
}

float advance (float t, float dt) noexcept
{
    t += dt;
    if (t >= 1.0f || t < 0.0f)
        t -= std::floor (t);
    return t;
}
} // namespace

void ClassicOsc::reset (std::uint32_t seed, float waveformPhase, float startPwmPhase) noexcept
{
    random = seed;
    phase = waveformPhase;
    subPhase = 0.0f;
    pwmPhase = startPwmPhase;
}

void ClassicOsc::render (float* out, int n, float frequency, float harmonics, float timbre, float morph) noexcept
{
    const float dt = frequency / rate;
    const float pwmStep = kPwmHz / rate;
    const float depth = (0.06f + 0.36f * timbre) * 0.45f;
    const float centre = 0.5f + 0.42f * timbre;
    const float subGain = 0.42f * std::min (1.0f, morph / 0.7f);
    const float noiseGain = morph > 0.7f ? (morph - 0.7f) / 0.3f * 0.35f : 0.0f;

    for (int i = 0; i < n; ++i)
    {
        pwmPhase = advance (pwmPhase, pwmStep);
        const float tri = std::abs (pwmPhase - 0.5f) * 4.0f - 1.0f;
        const float width = std::clamp (centre + depth * tri, 0.05f, 0.95f);

        const float saw = blepSaw (phase, dt);
        const float pulse = blepPulse (phase, dt, width);
        const float sub = blepSquare (subPhase, 0.5f * dt);
        const float noise = noiseGain > 0.0f ? nextBipolar (random) * noiseGain : 0.0f;

        out[i] = 0.5f * (harmonics * pulse + (1.0f - harmonics) * saw) + subGain * sub + noise;

        phase = advance (phase, dt);
        subPhase = advance (subPhase, 0.5f * dt);
    }
    phase = keptPhase (phase);
    subPhase = keptPhase (subPhase);
    pwmPhase = keptPhase (pwmPhase);
}

void OscB::reset (std::uint32_t seed, float startPhase) noexcept
{
    random = seed;
    phase = startPhase;
}

void OscB::render (float* out, int n, int wave, float frequency, float level, float width) noexcept
{
    if (!(level > 0.0f))
        return;
    const float w = std::clamp (width, 0.05f, 0.95f);
    const float gain = 0.5f * level;
    const float dt = frequency / rate;

    for (int i = 0; i < n; ++i)
    {
        float value;
        switch (wave)
        {
            case 0: value = blepSaw (phase, dt); break;
            case 1: value = blepSquare (phase, dt); break;
            case 2: value = std::abs (phase - 0.5f) * 4.0f - 1.0f; break;
            case 3: value = std::sin ((2.0f * std::numbers::pi_v<float>) * phase); break;
            case 4: value = blepPulse (phase, dt, w); break;
            default: value = nextBipolar (random) * 0.6f; break;
        }
        out[i] += value * gain;
        phase = advance (phase, dt);
    }
    phase = keptPhase (phase);
}
} // namespace velmora
