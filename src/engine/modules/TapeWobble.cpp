#include "engine/modules/TapeWobble.h"

#include "engine/dsp/Random.h"
#include "engine/dsp/Sanitize.h"
#include "engine/dsp/Sine.h"

#include <cmath>

namespace velmora
{
void TapeWobble::prepare (double sampleRate) noexcept
{
    const double rate = sampleRate > 1.0 ? sampleRate : 48000.0;
    inverseRate = 1.0 / rate;
    wowIncrement = 0.125 * inverseRate;
    amount = 1.0f;
    smoothing = 0.6f;
    offset = 0.0f;
    wowPhase = slowPhase = fastPhase = 0.0;
    lastWowStep = lastSlowStep = lastFastStep = 0.0;
    channels = {};
}

void TapeWobble::setAmount (float newAmount) noexcept
{
    amount = clampFinite (newAmount, 0.0f, 1.0f);
}

float TapeWobble::phaseStep (double& phase, double increment) noexcept
{
    phase += increment;
    phase -= std::floor (phase);
    if (! (phase >= 0.0 && phase < 1.0))
        phase = 0.0;
    return 0.5f + 0.5f * sineAt (static_cast<float> (phase));
}

void TapeWobble::process (float* pairs, int n) noexcept
{
    if (n <= 0)
        return;

    const double before = wowPhase;
    lastWowStep = n * wowIncrement;
    const float c = phaseStep (wowPhase, lastWowStep);
    // Each time the wow passes a quarter cycle it picks a new speed between 0.05 and 0.25 Hz.
    if (std::floor (before + lastWowStep - 0.25) > std::floor (before - 0.25))
        wowIncrement = (0.05 + 0.2 * Random::nextFloat()) * inverseRate;

    lastSlowStep = (1.5 * c * c + 0.5) * 0.23 * n * inverseRate;
    const float slow = phaseStep (slowPhase, lastSlowStep);
    lastFastStep = 1.99 * n * inverseRate;
    const float fast = phaseStep (fastPhase, lastFastStep);

    const float target = (1.0f - 0.4f * c) * amount * (17.0f * fast + 105.0f * slow) + 1.0f;
    const float step = (target - offset) / static_cast<float> (n);

    for (int i = 0; i < n; ++i)
    {
        offset += step;
        const float where = clampFinite (offset, 0.0f, static_cast<float> (kRingSize - 2));
        const int whole = static_cast<int> (where);
        const float frac = where - static_cast<float> (whole);
        for (int ch = 0; ch < 2; ++ch)
        {
            auto& line = channels[(size_t) ch];
            float& sample = pairs[2 * i + ch];
            line.ring[(size_t) line.write] = std::isfinite (sample) ? sample : 0.0f;
            line.write = (line.write - 1) & (kRingSize - 1);
            const float a = line.ring[(size_t) ((line.write + whole) & (kRingSize - 1))];
            const float b = line.ring[(size_t) ((line.write + whole + 1) & (kRingSize - 1))];
            line.output += (a + (b - a) * frac - line.output) * smoothing;
            sample = line.output;
        }
    }
    offset = target;

    for (auto& line : channels)
        flushState (line.output);
}
} // namespace velmora
