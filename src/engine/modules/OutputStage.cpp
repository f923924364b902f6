/*
 * Processes a stereo buffer in place through optional low and high shelves, then a limiter. The
 * limiter's gain falls fast and recovers slowly toward ceiling / peak, and a hard clamp catches
 * what the lagging gain lets through. Shelf coefficients are rebuilt only when a gain changes, and
 * the limiter gain carries across calls.
 */
#include "engine/modules/OutputStage.h"

#include "engine/dsp/Sanitize.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace velmora
{
namespace
{
inline float runBiquad (const OutputStage::Biquad& c, std::array<float, 2>& s, float x) noexcept
{
    const float y = c.b0 * x + s[0];
    s[0] = c.b1 * x - c.a1 * y + s[1];
    s[1] = c.b2 * x - c.a2 * y;
    flushState (s[0]);
    flushState (s[1]);
    return y;
}
} // namespace

OutputStage::Biquad OutputStage::shelf (bool isHigh, double sampleRate, float gainDb) noexcept
{
    const float db = std::isfinite (gainDb) ? std::clamp (gainDb, -60.0f, 60.0f) : 0.0f;
    // Half the dB as amplitude, squared into gainFactor: 6 dB gives a ≈ 1.413 and gainFactor ≈
    // 1.995.
    const float a = std::pow (10.0f, db / 40.0f);
    // Shelf slope 0.8 written as the Q the library's shelves take.
    const float q = 1.0f / std::sqrt ((a + 1.0f / a) * 0.25f + 2.0f);
    const float gainFactor = a * a;
    const auto hz = isHigh ? kHighShelfHz : kLowShelfHz;
    const auto k = isHigh ? juce::dsp::IIR::ArrayCoefficients<float>::makeHighShelf (sampleRate, hz, q, gainFactor)
                          : juce::dsp::IIR::ArrayCoefficients<float>::makeLowShelf (sampleRate, hz, q, gainFactor);
    // The array holds b0, b1, b2, a0, a1, a2; dividing by a0 lets runBiquad leave it out.
    const float a0 = k[3];
    return { k[0] / a0, k[1] / a0, k[2] / a0, k[4] / a0, k[5] / a0 };
}

void OutputStage::prepare (double rate) noexcept
{
    sampleRate = rate > 1.0 ? rate : 48000.0;
    reset();
}

void OutputStage::reset() noexcept
{
    lowStates = {};
    highStates = {};
    gain = 1.0f;
    // No real gain equals 1e9, so the next process rebuilds both shelves.
    lastLow = lastHigh = 1.0e9f;
}

void OutputStage::process (float* left, float* right, int n, bool on, float lowDb, float highDb, float ceilingDb) noexcept
{
    if (! on)
    {
        // Off leaves the buffer untouched and restarts the limiter at unity for when it comes back
        // on.
        gain = 1.0f;
        return;
    }
    // A broken gain counts as flat: coefficients from it would poison the shelves' states.
    const float lowGain = std::isfinite (lowDb) ? lowDb : 0.0f;
    const float highGain = std::isfinite (highDb) ? highDb : 0.0f;
    if (lowGain != lastLow)
    {
        low = shelf (false, sampleRate, lowGain);
        lastLow = lowGain;
    }
    if (highGain != lastHigh)
    {
        high = shelf (true, sampleRate, highGain);
        lastHigh = highGain;
    }
    // Near-flat shelves are skipped, and their states are left as they are.
    const bool useLow = std::abs (lowGain) > 0.05f;
    const bool useHigh = std::abs (highGain) > 0.05f;

    const float ceiling = std::pow (10.0f, clampFinite (ceilingDb, -120.0f, 0.0f) / 20.0f);
    // Attack 0.3 ms and release 80 ms: at 48000 Hz these give about 0.067 and 0.00026 per sample.
    const auto falling = (float) (1.0 - std::exp (-1.0 / (sampleRate * 0.0003)));
    const auto rising = (float) (1.0 - std::exp (-1.0 / (sampleRate * 0.08)));
    if (! std::isfinite (gain))
        gain = 1.0f;

    for (int i = 0; i < n; ++i)
    {
        float l = left[i], r = right[i];
        if (useLow)
        {
            l = runBiquad (low, lowStates[0], l);
            r = runBiquad (low, lowStates[1], r);
        }
        if (useHigh)
        {
            l = runBiquad (high, highStates[0], l);
            r = runBiquad (high, highStates[1], r);
        }
        const float peak = std::max (std::abs (l), std::abs (r));
        // A peak of 1.0 against a -6 dB ceiling (0.501) wants a gain of about 0.501.
        const float wanted = peak > ceiling ? ceiling / peak : 1.0f;
        gain += (wanted - gain) * (wanted < gain ? falling : rising);
        const float outL = std::clamp (l * gain, -ceiling, ceiling);
        const float outR = std::clamp (r * gain, -ceiling, ceiling);
        // The clamp passes NaN through, so NaN is zeroed here.
        left[i] = std::isnan (outL) ? 0.0f : outL;
        right[i] = std::isnan (outR) ? 0.0f : outR;
    }
    if (! std::isfinite (gain))
        gain = 1.0f;
}
} // namespace velmora
