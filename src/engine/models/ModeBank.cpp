#include "engine/models/ModeBank.h"

#include "engine/dsp/CosineOscillator.h"
#include "engine/dsp/Interpolation.h"
#include "engine/models/ResonatorTables.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>

namespace velmora
{
namespace
{
using Lanes = juce::dsp::SIMDRegister<float>;
static_assert (ModeBank::kMaxModes % 4 == 0);
} // namespace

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
    // The amplitude of each mode where the body is struck: the pattern of a cosine at p. The
    // pattern depends on p alone, so it is drawn again only when p moved. That matters beyond a
    // sweep of the position: a glide's steps summed in single precision can end an ulp short of
    // its target, and the remaining step, below half an ulp of p, then never moves it again.
    const auto weigh = [&] (float at) {
        if (at == weighedAt && running <= weighedCount)
            return;
        CosineOscillator amplitudes;
        amplitudes.init (at);
        weights[0] = amplitudes.value();
        for (std::int32_t j = 1; j < running; ++j)
            weights[static_cast<std::size_t> (j)] = amplitudes.next();
        weighedAt = at;
        weighedCount = running;
    };
    if (step == 0.0f)
        weigh (p);

    float* const g0 = modes.g.data();
    float* const r0 = modes.r.data();
    float* const h0 = modes.h.data();
    float* const s10 = modes.state1.data();
    float* const s20 = modes.state2.data();
    float* const w0 = weights.data();
    for (std::size_t i = 0; i < size; ++i)
    {
        if (step != 0.0f)
        {
            p += step;
            weigh (p);
        }
        const float x = in[i] * 0.125f;
        // Four modes side by side; lanes 0 and 2 hold even modes, 1 and 3 odd ones.
        const Lanes input = Lanes::expand (x);
        // Two sums, so that each waits on only every other group's addition: groups 0, 2, 4 ...
        // go to the first, 1, 3, 5 ... to the second. Both live in registers through the loop.
        Lanes sums[2] = { Lanes::expand (0.0f), Lanes::expand (0.0f) };
        const auto group = [&] (std::size_t k, Lanes& sum) {
            const Lanes g = Lanes::fromRawArray (g0 + k);
            Lanes s1 = Lanes::fromRawArray (s10 + k);
            Lanes s2 = Lanes::fromRawArray (s20 + k);
            const Lanes hp = (input - Lanes::fromRawArray (r0 + k) * s1 - g * s1 - s2) * Lanes::fromRawArray (h0 + k);
            const Lanes bp = g * hp + s1;
            s1 = g * hp + bp;
            const Lanes lp = g * bp + s2;
            s2 = g * bp + lp;
            s1.copyToRawArray (s10 + k);
            s2.copyToRawArray (s20 + k);
            sum += Lanes::fromRawArray (w0 + k) * bp;
        };
        std::int32_t j = 0;
        for (; j + 8 <= running; j += 8)
        {
            group (static_cast<std::size_t> (j), sums[0]);
            group (static_cast<std::size_t> (j + 4), sums[1]);
        }
        if (j + 4 <= running)
        {
            group (static_cast<std::size_t> (j), sums[0]);
            j += 4;
        }
        const Lanes both = sums[0] + sums[1];
        float sum = both.get (0) + both.get (2);
        float total = both.get (1) + both.get (3);
        // The last pair when the count is not a multiple of four.
        for (; j < running; j += 2)
        {
            const auto even = static_cast<std::size_t> (j);
            sum += weights[even] * Svf::step (x, modes.g[even], modes.r[even], modes.h[even], modes.state1[even], modes.state2[even]).bandPass;
            total += weights[even + 1] * Svf::step (x, modes.g[even + 1], modes.r[even + 1], modes.h[even + 1], modes.state1[even + 1], modes.state2[even + 1]).bandPass;
        }
        out[i] = sum;
        aux[i] = total;
    }
    previousPosition = p;
}
} // namespace velmora
