/*
 * Makes formant grains. window shapes an envelope from the carrier phase, and grain multiplies it
 * by a formant sine. GrainOscillator steps a carrier phase and a formant phase, computing each
 * sample one ahead and band-limiting the jump where the carrier wraps. GrainEngine runs two
 * oscillators on the note's period with different formants. out gets their sum through a one-pole
 * high-pass; aux keeps the second train unfiltered.
 */
#include "engine/models/GrainEngine.h"

#include "engine/dsp/BandLimitedSteps.h"
#include "engine/dsp/Pitch.h"
#include "engine/dsp/Sine.h"

#include <algorithm>

namespace velmora
{
namespace
{
float window (float phase, float width) noexcept
{
    // width picks one of three shapes by thirds, and u falls from 1 to 0 across each third.
    const float x = 3.0f * width;
    const int i = static_cast<int> (x);
    const float u = 1.0f - (x - static_cast<float> (i));
    float p = 0.0f;
    if (i <= 0)
    {
        // With width 0, u is 1, so p sweeps 0.75 to 1.75 within the first 1/16 of the period and
        // then holds.
        p = std::min (1.0f, (15.0f * u * u * u + 1.0f) * phase) + 0.75f;
    }
    else if (i == 1)
    {
        const float k = 0.499f * u * u * u + 0.001f;
        // The first half of p's sweep is covered before phase k and the second half after it, so a
        // small k gives a sharp attack and a long fall.
        p = phase < k ? 0.5f * phase / k + 0.75f : 0.5f * (phase - k) / (1.0f - k) + 1.25f;
    }
    else
    {
        const float v = 1.0f - u;
        // With width 1, v is 0, so p runs from 0.25 to 0.75 evenly over the whole period.
        p = std::min (0.75f, (14.5f * v * v * v + 0.5f) * phase + 0.25f);
    }
    return (sineAt (p) + 1.0f) * 0.25f;
}
} // namespace

float GrainOscillator::grain (float phase, float formantPhase, float width, float bleed) noexcept
{
    // Dividing by bleed + 1 keeps the peak level when bleed lifts the sine.
    return window (phase, width) * (sineAt (formantPhase) + bleed) / (bleed + 1.0f);
}

void GrainOscillator::render (float newCarrier, float newFormant, float newWidth, float newBleed, float* out, std::size_t size) noexcept
{
    newCarrier = std::min (newCarrier, 0.125f);
    newFormant = std::min (newFormant, 0.25f);
    // With a size of 0 the steps are zero and nothing is rendered.
    const float scale = size > 0 ? 1.0f / static_cast<float> (size) : 0.0f;
    const float carrierStep = (newCarrier - carrierFrequency) * scale;
    const float formantStep = (newFormant - formantFrequency) * scale;
    const float widthStep = (newWidth - width) * scale;
    const float bleedStep = (newBleed - bleed) * scale;

    for (std::size_t i = 0; i < size; ++i)
    {
        carrierFrequency += carrierStep;
        formantFrequency += formantStep;
        float thisSample = nextSample;
        float next = 0.0f;

        carrierPhase += carrierFrequency;
        if (carrierPhase < 1.0f)
        {
            // The formant only advances here. On a wrap it restarts from the wrap point, so each
            // grain begins at formant phase 0.
            formantPhase += formantFrequency;
            if (formantPhase >= 1.0f)
                formantPhase -= 1.0f;
        }
        else
        {
            // The grain restarts inside this sample: the jump from the end of the old grain to the
            // start of the new one, both read at the moment of the wrap, is band-limited.
            carrierPhase -= 1.0f;
            // d is the part of this sample that comes after the wrap, between 0 and 1.
            const float d = carrierPhase / carrierFrequency;
            const float before = 1.0f - d;
            const float end = grain (1.0f, formantPhase + before * formantFrequency, width + before * widthStep, bleed + before * bleedStep);
            const float start = grain (0.0f, 0.0f, width + widthStep, bleed + bleedStep);
            const float step = start - end;
            thisSample += step * blepThisSample (d);
            next = step * blepNextSample (d);
            formantPhase = formantFrequency * d;
        }

        width += widthStep;
        bleed += bleedStep;
        out[i] = thisSample;
        // The next sample is the carried-over step correction plus the grain at the new phases.
        nextSample = next + grain (carrierPhase, formantPhase, width, bleed);
    }
}

void GrainEngine::init (EngineArena& arena)
{
    noOp (arena); // the grains need no working memory
    first = {};
    second = {};
    highPass = {};
}

void GrainEngine::render (const ModelParams& params, float* out, float* aux, std::size_t size, bool*)
{
    const float f0 = noteToFrequency (params.note);
    const float formant1 = noteToFrequency (24.0f + 84.0f * params.timbre);
    // HARMONICS moves the second formant from two octaves below the first (0) to two above (1),
    // meeting it at 0.5.
    const float formant2 = formant1 * semitonesToRatio (48.0f * params.harmonics - 24.0f);
    // Below the middle of HARMONICS the windows bleed through the formants.
    const float g = params.harmonics < 0.5f ? 1.0f - 2.0f * params.harmonics : 0.0f;
    // HARMONICS 0 gives a bleed of 1, 0.25 gives 0.75, and 0.5 or above gives 0.
    const float bleed = (2.0f - g) * g;
    // Short periods leave no room for shaped windows: high notes fall back to the middle shape.
    const float width = (params.morph - 0.33f) * std::max (0.0f, 1.0f - 24.0f * f0) + 0.33f;

    first.render (f0, formant1, width, bleed, out, size);
    second.render (f0, formant2, width, bleed, aux, size);
    highPass.setCoefficient (tanPiFast (0.3f * f0));
    for (std::size_t i = 0; i < size; ++i)
        out[i] = highPass.processHighPass (out[i] + aux[i]);
}
} // namespace velmora
