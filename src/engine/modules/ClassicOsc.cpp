#include "engine/modules/ClassicOsc.h"

#include "engine/dsp/Float4.h"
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

// The phases of a stretch of samples, and the noise when it sounds, ahead of the waveforms: the
// only chains from sample to sample. A function of its own, so the chains keep the float
// registers to themselves.
[[gnu::noinline]] void ClassicOsc::stepPhases (Stretch& s, int n, float dt, float pwmStep, float noiseGain) noexcept
{
    float t = phase, sub = subPhase, pwm = pwmPhase;
    std::uint32_t noiseState = random;
    for (int i = 0; i < n; ++i)
    {
        pwm = advance (pwm, pwmStep);
        s.pwm[(size_t) i] = pwm;
        s.phase[(size_t) i] = t;
        s.sub[(size_t) i] = sub;
        s.noise[(size_t) i] = noiseGain > 0.0f ? nextBipolar (noiseState) * noiseGain : 0.0f;
        t = advance (t, dt);
        sub = advance (sub, 0.5f * dt);
    }
    random = noiseState;
    phase = t;
    subPhase = sub;
    pwmPhase = pwm;
}

namespace
{
// blep (PolyBlep.h) on four phases: one division serves both sides, since the numerator is chosen
// first, and the polynomial of the side the scalar takes is kept.
Float4 blepLanes (Float4 t, Float4 dt) noexcept
{
    const Float4 one = splat4 (1.0f), two = splat4 (2.0f);
    const Int4 rising = dt > t;
    const Int4 falling = t > one - dt;
    const Float4 a = select4 (rising, t, t - one) / dt;
    const Float4 afterWrap = two * a - a * a - one;
    const Float4 beforeWrap = a * a + two * a + one;
    return select4 (rising, afterWrap, select4 (falling, beforeWrap, splat4 (0.0f)));
}

Float4 wrapPhaseLanes (Float4 t) noexcept { return t - floor4 (t); }

Float4 signLanes (Float4 t, Float4 edge) noexcept
{
    return select4 (edge > t, splat4 (1.0f), splat4 (-1.0f));
}
} // namespace

void ClassicOsc::render (float* out, int n, float frequency, float harmonics, float timbre, float morph) noexcept
{
    const float dt = frequency / rate;
    const float pwmStep = kPwmHz / rate;
    const float depth = (0.06f + 0.36f * timbre) * 0.45f;
    const float centre = 0.5f + 0.42f * timbre;
    const float subGain = 0.42f * std::min (1.0f, morph / 0.7f);
    const float noiseGain = morph > 0.7f ? (morph - 0.7f) / 0.3f * 0.35f : 0.0f;

    // The waveforms of four samples at a time, the same operations in the same order as the
    // scalar steps below, which finish a stretch that is not a multiple of four.
    const Float4 dts = splat4 (dt), halfDts = splat4 (0.5f * dt);
    const Float4 half = splat4 (0.5f), one = splat4 (1.0f), two = splat4 (2.0f);
    const Float4 depths = splat4 (depth), centres = splat4 (centre);
    const Float4 harmonicsLanes = splat4 (harmonics), sawShare = splat4 (1.0f - harmonics);
    const Float4 subGains = splat4 (subGain);
    const Float4 narrowest = splat4 (0.05f), widest = splat4 (0.95f);
    for (int start = 0; start < n; start += kStretch)
    {
        const int count = std::min (kStretch, n - start);
        stepPhases (stretch, count, dt, pwmStep, noiseGain);
        float* const o = out + start;
        int i = 0;
        for (; i + (int) kFloat4Width <= count; i += (int) kFloat4Width)
        {
            const auto k = (size_t) i;
            const Float4 pwm = load4 (&stretch.pwm[k]);
            const Float4 t = load4 (&stretch.phase[k]);
            const Float4 sub = load4 (&stretch.sub[k]);
            const Float4 tri = magnitude4 (pwm - half) * splat4 (4.0f) - one;
            const Float4 v = centres + depths * tri;
            // std::clamp: below the low bound the bound, else above the high bound that bound.
            const Float4 width = select4 (narrowest > v, narrowest, select4 (v > widest, widest, v));

            const Float4 saw = two * t - one - blepLanes (t, dts);
            const Float4 pulse = signLanes (t, width) + blepLanes (t, dts) - blepLanes (wrapPhaseLanes (t - width), dts) - (two * width - one);
            const Float4 square = signLanes (sub, half) + blepLanes (sub, halfDts) - blepLanes (wrapPhaseLanes (sub + half), halfDts);
            const Float4 value = half * (harmonicsLanes * pulse + sawShare * saw) + subGains * square + load4 (&stretch.noise[k]);
            store4 (value, o + i);
        }
        for (; i < count; ++i)
        {
            const auto k = (size_t) i;
            const float tri = std::abs (stretch.pwm[k] - 0.5f) * 4.0f - 1.0f;
            const float width = std::clamp (centre + depth * tri, 0.05f, 0.95f);
            const float t = stretch.phase[k];
            const float saw = blepSaw (t, dt);
            const float pulse = blepPulse (t, dt, width);
            const float square = blepSquare (stretch.sub[k], 0.5f * dt);
            o[i] = 0.5f * (harmonics * pulse + (1.0f - harmonics) * saw) + subGain * square + stretch.noise[k];
        }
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

    // In locals for the same reason as in ClassicOsc::render.
    float t = phase;
    std::uint32_t noiseState = random;
    for (int i = 0; i < n; ++i)
    {
        float value;
        switch (wave)
        {
            case 0: value = blepSaw (t, dt); break;
            case 1: value = blepSquare (t, dt); break;
            case 2: value = std::abs (t - 0.5f) * 4.0f - 1.0f; break;
            case 3: value = std::sin ((2.0f * std::numbers::pi_v<float>) * t); break;
            case 4: value = blepPulse (t, dt, w); break;
            default: value = nextBipolar (noiseState) * 0.6f; break;
        }
        out[i] += value * gain;
        t = advance (t, dt);
    }
    random = noiseState;
    phase = keptPhase (t);
}
} // namespace velmora
