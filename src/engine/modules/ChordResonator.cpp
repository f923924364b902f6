#include "engine/modules/ChordResonator.h"

#include "engine/dsp/Sanitize.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
namespace
{
constexpr std::array<float, ChordResonator::kPartials> kPartialGains { 0.8f, 1.0f, 0.7f };
constexpr float kDamping = 1.0f / 42.0f; // 1/Q: narrow enough to sing, wide enough to glide
} // namespace

void ChordResonator::prepare (double rate) noexcept
{
    sampleRate = rate > 1.0 ? (float) rate : 48000.0f;
    init();
}

void ChordResonator::init() noexcept
{
    for (auto& r : resonators)
        r = Resonator {};
    inputPower = outputPower = 0.0f;
    makeUp = 8.0f;
    active = false;
}

void ChordResonator::process (float* left, float* right, int n, float tuneAmount) noexcept
{
    const float tune = clampFinite (tuneAmount, 0.0f, 1.0f);
    if (n < 1 || (tune <= 0.0f && ! active))
        return;

    const float glide = std::exp (-(float) n / (sampleRate * 0.04f));
    const float fade = std::exp (-(float) n / (sampleRate * 0.06f));
    const float ceilingHz = 0.42f * sampleRate;
    for (int t = 0; t < kTones; ++t)
    {
        const float tone = chordTones[(std::size_t) t];
        const bool sounds = std::isfinite (tone) && tone >= 0.0f;
        for (int p = 0; p < kPartials; ++p)
        {
            auto& r = resonators[(std::size_t) (t * kPartials + p)];
            if (sounds)
            {
                const float target = tone + 12.0f * (float) p;
                if (r.pitch < 0.0f)
                    r.pitch = target;
                else
                    r.pitch += (target - r.pitch) * (1.0f - glide);
            }
            float hz = 440.0f * std::exp2 ((r.pitch - 69.0f) / 12.0f);
            const bool valid = r.pitch >= 0.0f && hz > 30.0f && hz < ceilingHz;
            if (! valid)
                hz = ceilingHz;
            const float gainTarget = sounds && valid ? kPartialGains[(std::size_t) p] : 0.0f;
            r.gain += (gainTarget - r.gain) * (1.0f - fade);
            r.hz = hz;
            r.g = std::tan (3.14159265f * hz / sampleRate);
            r.a1 = 1.0f / (1.0f + r.g * (r.g + kDamping));
            r.a2 = r.a1 * r.g;
        }
    }

    const float c = std::exp (-1.0f / (0.3f * sampleRate));
    float* io[2] = { left, right };
    for (int i = 0; i < n; ++i)
    {
        float sums[2] = { 0.0f, 0.0f };
        for (auto& r : resonators)
        {
            if (r.gain < 0.0001f)
            {
                r.states = {};
                continue;
            }
            for (std::size_t ch = 0; ch < 2; ++ch)
            {
                auto& s = r.states[ch];
                const float bp = (io[ch][i] - s[1]) * r.a2 + s[0] * r.a1;
                s[0] = 2.0f * bp - s[0];
                s[1] = 2.0f * (bp * r.g + s[1]) - s[1];
                if (std::abs (s[0]) < 1.0e-20f)
                    s[0] = 0.0f;
                if (std::abs (s[1]) < 1.0e-20f)
                    s[1] = 0.0f;
                sums[ch] += r.gain * bp * kDamping;
            }
        }

        const float l = left[i], rr = right[i];
        inputPower += ((l * l + rr * rr) * 0.5f - inputPower) * (1.0f - c);
        outputPower += ((sums[0] * sums[0] + sums[1] * sums[1]) * 0.5f - outputPower) * (1.0f - c);
        if (! std::isfinite (inputPower) || ! std::isfinite (outputPower))
            inputPower = outputPower = 0.0f;
        if (inputPower > 1.0e-9f && outputPower > 1.0e-12f)
            makeUp += (std::clamp (std::sqrt (inputPower / outputPower), 1.0f, 100.0f) - makeUp) * (1.0f - c);

        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            const float out = (1.0f - tune) * io[ch][i] + tune * std::clamp (sums[ch] * makeUp, -4.0f, 4.0f);
            io[ch][i] = std::isfinite (out) ? out : 0.0f;
        }
    }

    // A broken input must not leave the bank ringing NaN for good.
    for (auto& r : resonators)
        for (auto& s : r.states)
            for (auto& v : s)
                flushState (v);
    active = tune > 0.0f;
}
} // namespace velmora
