/*
 * A granular memory playback with wow and flutter would be too broad; instead: Delays interleaved
 * stereo pairs through a short ring per channel whose read offset is moved by a slowly wandering
 * wow and two flutters. The modulation is stepped once per block: process advances all three
 * phases by a whole block at once, works out a target offset, then ramps the read point linearly
 * from the last block's offset to it. The channels share the offset, the ramp and the smoothing
 * coefficient; each keeps its own ring, write point and smoothed output.
 */
#include "engine/modules/TapeWobble.h"

#include "engine/dsp/Random.h"
#include "engine/dsp/Sanitize.h"
#include "engine/dsp/Sine.h"

#include <cmath>

namespace velmora
{
void TapeWobble::prepare (double sampleRate) noexcept
{
    // A rate of 1 or below, or NaN, falls back to 48 kHz; the wow starts at 0.125 Hz until its
    // first quarter-cycle pick.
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
    // NaN or infinite phases fail this test and restart at 0, so a bad increment cannot poison
    // later blocks.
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

    // The slow flutter's rate follows the wow: c from 0 to 1 gives 0.115 to 0.46 Hz.
    lastSlowStep = (1.5 * c * c + 0.5) * 0.23 * n * inverseRate;
    const float slow = phaseStep (slowPhase, lastSlowStep);
    lastFastStep = 1.99 * n * inverseRate;
    const float fast = phaseStep (fastPhase, lastFastStep);

    // At c = 0 with both flutters at 1 and amount 1 this is 123 samples; amount 0 gives a fixed
    // offset of 1.
    const float target = (1.0f - 0.4f * c) * amount * (17.0f * fast + 105.0f * slow) + 1.0f;
    const float step = (target - offset) / static_cast<float> (n);

    // The offset, write points and outputs in locals over the block: as members, every write to
    // the pairs had them stored and loaded again around it.
    float where0 = offset;
    float* const ringL = channels[0].ring.data();
    float* const ringR = channels[1].ring.data();
    int writeL = channels[0].write, writeR = channels[1].write;
    float outL = channels[0].output, outR = channels[1].output;
    const float follow = smoothing;
    const auto tap = [&] (float* ring, int& write, float& output, float& sample, int whole, float frac) {
        ring[write] = std::isfinite (sample) ? sample : 0.0f;
        // The ring runs backwards, so after the step write + 1 is the sample just written and a
        // larger whole reads older samples.
        write = (write - 1) & (kRingSize - 1);
        const float a = ring[(write + whole) & (kRingSize - 1)];
        const float b = ring[(write + whole + 1) & (kRingSize - 1)];
        output += (a + (b - a) * frac - output) * follow;
        sample = output;
    };
    for (int i = 0; i < n; ++i)
    {
        where0 += step;
        // Capped at kRingSize - 2 so the second interpolation point stays inside the ring.
        const float where = clampFinite (where0, 0.0f, static_cast<float> (kRingSize - 2));
        const int whole = static_cast<int> (where);
        const float frac = where - static_cast<float> (whole);
        tap (ringL, writeL, outL, pairs[2 * i], whole, frac);
        tap (ringR, writeR, outR, pairs[2 * i + 1], whole, frac);
    }
    channels[0].write = writeL;
    channels[1].write = writeR;
    channels[0].output = outL;
    channels[1].output = outR;
    offset = target;

    for (auto& line : channels)
        flushState (line.output);
}
} // namespace velmora
