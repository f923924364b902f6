#include "engine/models/ModeBank.h"

#include "engine/dsp/CosineOscillator.h"
#include "engine/dsp/Interpolation.h"
#include "engine/models/ResonatorTables.h"

#include <algorithm>

namespace velmora
{
void ModeBank::init() noexcept
{
    *this = ModeBank();
    const Svf start;
    modes.g.fill (start.g);
    modes.r.fill (start.r);
    modes.h.fill (start.h);
}

std::int32_t ModeBank::computeFilters() noexcept
{
    if (resolution < 1)
        return 0;
    const int count = std::min<int> (resolution, kMaxModes);
    const float s = structure;
    const float f = frequency;
    constexpr float kLastIndex = static_cast<float> (kResonatorTableSize - 1);
    float stiffness = interpolateLinear (kResonatorStiffness, kResonatorTableSize, s * kLastIndex);
    float q = 500.0f * interpolateLinear (kResonatorDecades, kResonatorTableSize, damping * kLastIndex);

    const float oneMinusS = 1.0f - s;
    const float s2 = oneMinusS * oneMinusS;
    const float s4 = s2 * s2;
    const float b = (1.0f - 0.2f * s4 * s4) * brightness;
    float qualityLoss = (2.0f - b) * b * 0.85f + 0.15f;
    const float lossRate = (2.0f - s) * s * 0.1f;

    float harmonic = f;
    float stretch = 1.0f;
    std::int32_t inUse = 0;
    for (int i = 0; i < count; ++i)
    {
        const float partial = harmonic * stretch;
        if (partial < 0.49f)
            inUse = i + 1;
        const float fc = std::min (partial, 0.49f);
        Svf filter;
        filter.setCoefficients (tanPiAccurate (fc), 1.0f / (1.0f + fc * q));
        const auto k = static_cast<std::size_t> (i);
        modes.g[k] = filter.g;
        modes.r[k] = filter.r;
        modes.h[k] = filter.h;
        stretch += stiffness;
        stiffness *= stiffness < 0.0f ? 0.93f : 0.98f;
        harmonic += f;
        qualityLoss += (1.0f - qualityLoss) * lossRate;
        q *= qualityLoss;
    }
    return inUse;
}

void ModeBank::process (const float* in, float* out, float* aux, std::size_t size) noexcept
{
    const std::int32_t inUse = computeFilters();
    if (size == 0)
        return;
    // An odd count runs one more filter to complete the last pair.
    const std::int32_t running = (inUse + 1) & ~1;
    const float step = (position - previousPosition) / static_cast<float> (size);
    float p = previousPosition;
    // The amplitude of each mode where the body is struck: the pattern of a cosine at p. While
    // the position rests it is the same for every sample of the block.
    const auto weigh = [&] (float at) {
        CosineOscillator amplitudes;
        amplitudes.init (at);
        weights[0] = amplitudes.value();
        for (std::int32_t j = 1; j < running; ++j)
            weights[static_cast<std::size_t> (j)] = amplitudes.next();
    };
    if (step == 0.0f)
        weigh (p);

    for (std::size_t i = 0; i < size; ++i)
    {
        if (step != 0.0f)
        {
            p += step;
            weigh (p);
        }
        const float x = in[i] * 0.125f;
        for (std::int32_t j = 0; j < running; ++j)
        {
            const auto k = static_cast<std::size_t> (j);
            bandPass[k] = Svf::step (x, modes.g[k], modes.r[k], modes.h[k], modes.state1[k], modes.state2[k]).bandPass;
        }
        float sum = 0.0f;
        float total = 0.0f;
        for (std::int32_t j = 0; j < running; j += 2)
        {
            const auto even = static_cast<std::size_t> (j);
            sum += weights[even] * bandPass[even];
            total += weights[even + 1] * bandPass[even + 1];
        }
        out[i] = sum;
        aux[i] = total;
    }
    previousPosition = p;
}
} // namespace velmora
