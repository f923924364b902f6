/*
 * Plays clocked noise through a state-variable filter tuned to the note. ClockedNoise draws from
 * the shared generator, holds a level per clock cycle and band-limits each change with a
 * correction split over two samples. render writes that noise into aux, then filters it sample by
 * sample while cutoff, resonance and mode ramp from their last values over the block.
 */
#include "engine/models/AirEngine.h"

#include "engine/dsp/BandLimitedSteps.h"
#include "engine/dsp/BlockRamp.h"
#include "engine/dsp/Pitch.h"
#include "engine/dsp/Random.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
void ClockedNoise::render (float target, float* out, std::size_t size) noexcept
{
    BlockRamp ramp (frequency, std::clamp (target, 0.0f, 1.0f), size);
    for (std::size_t i = 0; i < size; ++i)
    {
        const float f = ramp.next();
        // A value is drawn every sample: used directly as fast clocks blend into white noise, and
        // latched only at a wrap.
        const float r = Random::nextBipolar();
        float thisSample = nextSample;
        float next = 0.0f;
        // 0 up to a quarter cycle per sample, 1 from a half on: at f = 0.375 the output is half
        // held step, half fresh noise.
        const float blend = std::clamp (4.0f * (f - 0.25f), 0.0f, 1.0f);
        phase += f;
        if (phase >= 1.0f)
        {
            phase -= 1.0f;
            // How far past the wrap this sample lies, as a fraction of a sample; the step is then
            // split between this sample and the next.
            const float d = phase / f;
            const float step = r - held;
            thisSample += step * blepThisSample (d);
            next = step * blepNextSample (d);
            held = r;
        }
        out[i] = thisSample + (r - thisSample) * blend;
        // The next sample starts from the new held level plus the correction still owed.
        nextSample = next + held;
    }
}

void AirEngine::init (EngineArena& arena)
{
    noOp (arena); // no working memory
    noise = {};
    filter = {};
    f1 = resonance = mode = 0.0f;
}

void AirEngine::render (const ModelParams& params, float* out, float* aux, std::size_t size, bool*)
{
    noise.render (noteToFrequency (128.0f * params.timbre), aux, size);

    BlockRamp f1Ramp (f1, noteToFrequency (params.note), size);
    // q runs from 0.5 at MORPH 0 to 0.5 × 2^10 = 512 at MORPH 1; the filter takes its reciprocal.
    BlockRamp resonanceRamp (resonance, 0.5f * semitonesToRatio (120.0f * params.morph), size);
    BlockRamp modeRamp (mode, params.harmonics, size);
    for (std::size_t i = 0; i < size; ++i)
    {
        const float f = f1Ramp.next();
        const float q = resonanceRamp.next();
        const float m = modeRamp.next();
        // Keeps the level of the filtered noise about the same at every resonance and pitch.
        const float norm = 1.0f / std::sqrt ((q + 0.5f) * 40.0f * f);
        filter.setCoefficients (tanPiPrecise (f), 1.0f / q);
        const auto y = filter.process (aux[i] * norm);
        // HARMONICS 0 gives low-pass only, 0.5 band-pass only, 1 the high-pass with weight −1.
        out[i] = y.bandPass * (1.0f - 2.0f * std::abs (m - 0.5f)) + y.highPass * std::min (0.0f, 1.0f - 2.0f * m)
                 + y.lowPass * std::max (0.0f, 1.0f - 2.0f * m);
    }
}
} // namespace velmora
