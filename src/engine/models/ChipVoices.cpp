/*
 * SyncSquareVoice passes the note and a slave frequency from syncRatio to the oscillator's
 * restarting render, capping both at 0.25. StepTriangle integrates a ramped frequency into its
 * phase and builds each output one sample ahead in nextSample. Staircase edges get band-limited
 * steps and the triangle's corners get band-limited ramps, each split between this sample and the
 * next.
 */
#include "engine/models/ChipVoices.h"

#include "engine/dsp/BandLimitedSteps.h"
#include "engine/dsp/BlockRamp.h"

#include <algorithm>

namespace velmora
{
float SyncSquareVoice::syncRatio (float shape) noexcept
{
    const float d = shape - 0.5f;
    // Examples: shape 0 gives 0.51, shape 0.5 gives 1, and shape 0.995 (the chip engine's top)
    // gives about 4.92.
    return shape < 0.5f ? 0.98f * shape + 0.51f : 1.0f + 16.0f * d * d;
}

void SyncSquareVoice::render (float f, float shape, float* out, std::size_t n) noexcept
{
    oscillator.renderRestarting (std::min (f, 0.25f), std::min (syncRatio (shape) * f, 0.25f), 0.5f, 1.0f, out, n);
}

void StepTriangle::render (float f, float* out, std::size_t n) noexcept
{
    BlockRamp frequencyRamp (frequency, std::min (f, 0.25f), n);
    for (std::size_t i = 0; i < n; ++i)
    {
        const float step = frequencyRamp.next();
        phase += step;
        // The blend is 0 (pure staircase) up to 1/64 cycle per sample and 1 (smooth triangle) from
        // 1/32.
        const float blend = std::clamp (64.0f * (step - 1.0f / 64.0f), 0.0f, 1.0f);
        const float level = 15.0f * blend;
        // The triangle at height level changes slope by 4 x step x level at each corner.
        const float m = 4.0f * step * level;

        float following = 0.0f;
        if (rising && phase >= 0.5f)
        {
            rising = false;
            if (m != 0.0f)
            {
                // d is how far past the peak, as a fraction of a sample, the phase has run.
                const float d = (phase - 0.5f) / step;
                nextSample -= m * blampThisSample (d);
                following -= m * blampNextSample (d);
            }
        }

        // Compared in float first, so a broken phase never reaches the integer conversion.
        const float scaled = 32.0f * phase;
        // s counts 32 steps per cycle; values 32 to 63 mean the phase has passed 1.
        int s = scaled >= 0.0f && scaled < 64.0f ? static_cast<int> (scaled) : 0;
        if (s != previousStep)
        {
            bool wrapped = false;
            if (s >= 32)
            {
                phase -= 1.0f;
                s -= 32;
                wrapped = true;
            }
            // Steps 1 to 15 climb by one level and 17 to 31 fall by one, while steps 0 and 16
            // hold. This matches stepped: 15 for both s 15 and s 16.
            const float stepHeight = (s >= 1 && s <= 15 ? 1.0f : (s >= 17 ? -1.0f : 0.0f)) * (1.0f - blend);
            if (stepHeight != 0.0f)
            {
                const float u = (32.0f * phase - static_cast<float> (s)) / (32.0f * step);
                nextSample += stepHeight * blepThisSample (u);
                following += stepHeight * blepNextSample (u);
            }
            if (wrapped)
            {
                rising = true;
                if (m != 0.0f)
                {
                    const float d = phase / step;
                    nextSample += m * blampThisSample (d);
                    following += m * blampNextSample (d);
                }
            }
        }
        previousStep = s;
        // nextSample spans 0 to 15, and 15 x 0.13333334 is 2, so the output spans -1 to 1.
        out[i] = nextSample * 0.13333334f - 1.0f;
        const float stepped = static_cast<float> (s < 16 ? s : 31 - s);
        // The staircase and a 0 to 15 triangle are crossfaded by blend, plus the corrections
        // carried over from this sample.
        nextSample = stepped * (1.0f - blend) + level * (phase < 0.5f ? 2.0f * phase : 2.0f - 2.0f * phase) + following;
    }
}
} // namespace velmora
