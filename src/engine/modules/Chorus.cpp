#include "engine/modules/Chorus.h"

#include "engine/dsp/Sanitize.h"
#include "parameters/SoundPatch.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmora
{
namespace
{
constexpr float kRateSpread[Chorus::kTaps] = { 1.0f, 1.09f, 0.91f, 1.16f, 0.85f, 1.05f };

ChorusSettings chorusSettings (float rate, float rateDefault, float depth, float depthDefault)
{
    ChorusSettings s;
    s.rate = clampFinite (finiteOr (rate, rateDefault), 0.01f, 8.0f);
    s.depth = clampFinite (finiteOr (depth, depthDefault), 0.0f, 1.0f);
    s.width = std::clamp (0.7f * s.depth + 0.3f, 0.0f, 1.0f);
    return s;
}
} // namespace

ChorusSettings swirlChorusSettings (const FxPatch& p)
{
    const FxPatch d;
    return chorusSettings (p.swirlRate, d.swirlRate, p.swirlDepth, d.swirlDepth);
}

ChorusSettings ensembleChorusSettings (const FxPatch& p)
{
    const FxPatch d;
    return chorusSettings (p.ensembleRate, d.ensembleRate, p.ensembleDepth, d.ensembleDepth);
}

void Chorus::prepare (double rate_)
{
    sampleRate = static_cast<float> (rate_ > 0.0 ? rate_ : 48000.0);
    length = std::max (8, static_cast<int> (std::ceil (sampleRate * 0.044)) + 4);
    for (auto& c : channels)
    {
        c.buffer.assign ((size_t) length, 0.0f);
        for (int k = 0; k < kTaps; ++k)
            c.baseDelay[(size_t) k] = 0.005f * static_cast<float> (k + 1) * sampleRate;
    }
    rampStep = 1.0f / std::max (1.0f, sampleRate * 0.03f);
    update();
    reset();
}

void Chorus::reset() noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        auto& c = channels[(size_t) ch];
        std::fill (c.buffer.begin(), c.buffer.end(), 0.0f);
        c.write = 0;
        for (auto& a : c.allpasses)
            a.reset();
        c.gains = {};
        c.targets = {};
        for (int k = 0; k < kTaps; ++k)
        {
            const double angle = 2.0 * std::numbers::pi * k / kTaps + (ch == 1 ? width * std::numbers::pi : 0.0);
            c.oscillators[(size_t) k].sine = static_cast<float> (std::sin (angle));
            c.oscillators[(size_t) k].cosine = static_cast<float> (std::cos (angle));
        }
    }
}

void Chorus::setSettings (const ChorusSettings& s) noexcept
{
    rate = clampFinite (s.rate, 0.0f, 8.0f);
    depth = clampFinite (s.depth, 0.0f, 1.0f);
    width = clampFinite (s.width, 0.0f, 1.0f);
}

void Chorus::setTapGainTargets (const std::array<float, kTaps>& targets) noexcept
{
    for (auto& c : channels)
        for (int k = 0; k < kTaps; ++k)
            c.targets[(size_t) k] = clampFinite (targets[(size_t) k], 0.0f, 1.0f);
}

void Chorus::update() noexcept
{
    for (auto& c : channels)
    {
        for (int k = 0; k < kTaps; ++k)
        {
            const float f = std::clamp (rate * kRateSpread[k], 0.0f, 0.49f * sampleRate);
            c.oscillators[(size_t) k].coefficient = static_cast<float> (2.0 * std::sin (std::numbers::pi * f / sampleRate));
        }
        for (int s = 0; s < kAllpasses; ++s)
        {
            const double f = std::clamp (800.0 * (1 << s), 20.0, 0.45 * sampleRate);
            c.allpasses[(size_t) s].setCoefficient (static_cast<float> (std::tan (std::numbers::pi * f / sampleRate)));
        }
    }
}

float Chorus::processChannel (Channel& c, float x) noexcept
{
    // A broken sample would sit in the line for 44 ms, longer than a chunk.
    c.buffer[(size_t) c.write] = (std::isfinite (x) ? x : 0.0f) + 1.0e-20f;
    const float span = depth * 0.007f * sampleRate;
    const float longest = static_cast<float> (length - 2);

    float sum = 0.0f, total = 0.0f;
    for (int k = 0; k < kTaps; ++k)
    {
        float& gain = c.gains[(size_t) k];
        const float target = c.targets[(size_t) k];
        gain = gain < target ? std::min (target, gain + rampStep) : std::max (target, gain - rampStep);
        auto& osc = c.oscillators[(size_t) k];
        osc.advance();
        if (gain > 0.0f)
        {
            const float delay = clampFinite ((osc.sine + 1.0f) * span + c.baseDelay[(size_t) k], 1.0f, longest);
            float position = static_cast<float> (c.write) - delay;
            if (position < 0.0f)
                position += static_cast<float> (length);
            const int whole = std::min (static_cast<int> (position), length - 1);
            const float frac = position - static_cast<float> (whole);
            const int next = whole + 1 < length ? whole + 1 : 0;
            const float a = c.buffer[(size_t) whole];
            sum += gain * (a + (c.buffer[(size_t) next] - a) * frac);
            total += gain;
        }
    }
    if (total > 0.0001f)
        sum /= total;

    float y = sum;
    for (auto& a : c.allpasses)
        y = 2.0f * a.processLowPass (y) - y;

    if (++c.write >= length)
        c.write = 0;
    return 0.6667f * y;
}

void Chorus::widen (float wet1, float wet2, float w, float& out1, float& out2) noexcept
{
    const float mid = (wet1 + wet2) * 0.5f;
    const float side = (wet1 - wet2) * 0.5f * (1.0f + 1.3f * w);
    out1 = mid + side;
    out2 = mid - side;
}

void Chorus::process (float inLeft, float inRight, float& outLeft, float& outRight) noexcept
{
    const float wet1 = processChannel (channels[0], inLeft);
    const float wet2 = processChannel (channels[1], inRight);
    widen (wet1, wet2, width, outLeft, outRight);
}

void Chorus::flush() noexcept
{
    for (auto& c : channels)
    {
        for (auto& a : c.allpasses)
            flushState (a.state);
        for (auto& osc : c.oscillators)
        {
            const float power = osc.sine * osc.sine + osc.cosine * osc.cosine;
            if (! std::isfinite (power) || power < 1.0e-12f)
            {
                osc.sine = 0.0f;
                osc.cosine = 1.0f;
            }
        }
    }
}

void Chorus::processChunk (float* left, float* right, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        if (i % 32 == 0)
            update();
        process (left[i], right[i], left[i], right[i]);
    }
    flush();
}
} // namespace velmora
