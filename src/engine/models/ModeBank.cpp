#include "engine/models/ModeBank.h"

#include "engine/dsp/CosineOscillator.h"
#include "engine/dsp/Interpolation.h"
#include "engine/models/ResonatorTables.h"

#include <algorithm>

namespace velmora
{
void ModeBank::init() noexcept { *this = ModeBank(); }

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
        modes[static_cast<std::size_t> (i)].setCoefficients (tanPiAccurate (fc), 1.0f / (1.0f + fc * q));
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
    const float step = (position - previousPosition) / static_cast<float> (size);
    float p = previousPosition;
    for (std::size_t i = 0; i < size; ++i)
    {
        p += step;
        // The amplitude of each mode where the body is struck: the pattern of a cosine at p.
        CosineOscillator amplitudes;
        amplitudes.init (p);
        float a = amplitudes.value();
        const float x = in[i] * 0.125f;
        float sum = 0.0f;
        float total = 0.0f;
        for (std::int32_t j = 0; j < inUse; j += 2)
        {
            sum += a * modes[static_cast<std::size_t> (j)].process (x).bandPass;
            a = amplitudes.next();
            total += a * modes[static_cast<std::size_t> (j + 1)].process (x).bandPass;
            a = amplitudes.next();
        }
        out[i] = sum;
        aux[i] = total;
    }
    previousPosition = p;
}
} // namespace velmora
