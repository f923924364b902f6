#include "engine/models/ModeBank.h"

#include "engine/dsp/CosineOscillator.h"
#include "engine/dsp/Float4.h"
#include "engine/dsp/Interpolation.h"
#include "engine/models/ResonatorTables.h"

#include <algorithm>
#include <cstring>

namespace velmora
{
namespace
{
static_assert (ModeBank::kMaxModes % kFloat4Width == 0);
} // namespace

void ModeBank::init() noexcept
{
    const bool allowed = avxAllowed;
    *this = ModeBank();
    avxAllowed = allowed;
    const Svf start;
    modes.g.fill (start.g);
    modes.r.fill (start.r);
    modes.h.fill (start.h);
}

std::int32_t ModeBank::computeFilters() noexcept
{
    if (resolution < 1)
        return 0;
    // The filters depend on these settings alone, which rest while a note rings: the same
    // settings give the same filters, so they are set up again only when one moved.
    const Settings now = settingsOf (frequency, structure, brightness, damping, resolution);
    if (now == filtersFor)
        return filtersInUse;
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
    filtersFor = now;
    filtersInUse = inUse;
    return inUse;
}

namespace
{
// One sample's step of the modes in use, with their band-pass outputs weighted and summed: even
// modes into sum, odd ones into total.
struct ModeStep
{
    float* g;
    float* r;
    float* h;
    float* state1;
    float* state2;
    const float* weights;
    std::int32_t running; // even
};

// The last pair when the count is not a multiple of four.
inline void stepLastPairs (ModeStep m, float x, std::int32_t j, float& sum, float& total) noexcept
{
    for (; j < m.running; j += 2)
    {
        const auto even = static_cast<std::size_t> (j), odd = even + 1;
        sum += m.weights[even] * Svf::step (x, m.g[even], m.r[even], m.h[even], m.state1[even], m.state2[even]).bandPass;
        total += m.weights[odd] * Svf::step (x, m.g[odd], m.r[odd], m.h[odd], m.state1[odd], m.state2[odd]).bandPass;
    }
}

// Four modes to a register; lanes 0 and 2 hold even modes, 1 and 3 odd ones. Two sums, so that
// each waits on only every other group's addition: groups 0, 2, 4 ... go to the first, 1, 3, 5
// ... to the second.
void stepModesFourWide (ModeStep m, float x, float& out, float& aux) noexcept
{
    const Float4 input = splat4 (x);
    Float4 sums[2] = { splat4 (0.0f), splat4 (0.0f) };
    const auto group = [&] (std::size_t k, Float4& into) {
        const Float4 g = load4 (m.g + k);
        Float4 s1 = load4 (m.state1 + k);
        Float4 s2 = load4 (m.state2 + k);
        const Float4 hp = (input - load4 (m.r + k) * s1 - g * s1 - s2) * load4 (m.h + k);
        const Float4 bp = g * hp + s1;
        s1 = g * hp + bp;
        const Float4 lp = g * bp + s2;
        s2 = g * bp + lp;
        store4 (s1, m.state1 + k);
        store4 (s2, m.state2 + k);
        into += load4 (m.weights + k) * bp;
    };
    std::int32_t j = 0;
    for (; j + 8 <= m.running; j += 8)
    {
        group (static_cast<std::size_t> (j), sums[0]);
        group (static_cast<std::size_t> (j + 4), sums[1]);
    }
    if (j + 4 <= m.running)
    {
        group (static_cast<std::size_t> (j), sums[0]);
        j += 4;
    }
    const Float4 both = sums[0] + sums[1];
    float sum = both[0] + both[2];
    float total = both[1] + both[3];
    stepLastPairs (m, x, j, sum, total);
    out = sum;
    aux = total;
}

using StepModes = void (*) (ModeStep, float, float&, float&) noexcept;
// A block's steps while the weights rest: one call for the block, not one for every sample.
using StepBlock = void (*) (ModeStep, const float*, float*, float*, std::size_t) noexcept;

void stepBlockFourWide (ModeStep m, const float* in, float* out, float* aux, std::size_t size) noexcept
{
    for (std::size_t i = 0; i < size; ++i)
        stepModesFourWide (m, in[i] * 0.125f, out[i], aux[i]);
}

#if defined(__GNUC__) && defined(__x86_64__)
// Eight modes to a register where the processor has AVX (checked at run time): the low half of
// the one sum is the narrow step's first sum and the high half its second, so every addition
// happens in the same order and the outputs are the same to the bit. Without FMA in the target
// nothing is contracted.
template <typename V>
__attribute__ ((target ("avx"))) inline V loadModes (const float* p) noexcept
{
    V v;
    std::memcpy (&v, p, sizeof (V));
    return v;
}

template <typename V>
__attribute__ ((target ("avx"))) inline V stepGroup (const ModeStep& m, std::size_t k, V input) noexcept
{
    const V g = loadModes<V> (m.g + k);
    V s1 = loadModes<V> (m.state1 + k);
    V s2 = loadModes<V> (m.state2 + k);
    const V hp = (input - loadModes<V> (m.r + k) * s1 - g * s1 - s2) * loadModes<V> (m.h + k);
    const V bp = g * hp + s1;
    s1 = g * hp + bp;
    const V lp = g * bp + s2;
    s2 = g * bp + lp;
    std::memcpy (m.state1 + k, &s1, sizeof (V));
    std::memcpy (m.state2 + k, &s2, sizeof (V));
    return loadModes<V> (m.weights + k) * bp;
}

__attribute__ ((target ("avx"), always_inline)) inline void stepEightWide (ModeStep m, float x, float& out, float& aux) noexcept
{
    const Float8 input8 = Float8 {} + x;
    Float8 sums {};
    std::int32_t j = 0;
    for (; j + 8 <= m.running; j += 8)
        sums += stepGroup<Float8> (m, static_cast<std::size_t> (j), input8);
    Float4 low = { sums[0], sums[1], sums[2], sums[3] };
    const Float4 high = { sums[4], sums[5], sums[6], sums[7] };
    if (j + 4 <= m.running)
    {
        low += stepGroup<Float4> (m, static_cast<std::size_t> (j), Float4 {} + x);
        j += 4;
    }
    const Float4 both = low + high;
    float sum = both[0] + both[2];
    float total = both[1] + both[3];
    stepLastPairs (m, x, j, sum, total);
    out = sum;
    aux = total;
}

__attribute__ ((target ("avx"))) void stepModesEightWide (ModeStep m, float x, float& out, float& aux) noexcept
{
    stepEightWide (m, x, out, aux);
}

__attribute__ ((target ("avx"))) void stepBlockEightWide (ModeStep m, const float* in, float* out, float* aux,
                                                           std::size_t size) noexcept
{
    for (std::size_t i = 0; i < size; ++i)
        stepEightWide (m, in[i] * 0.125f, out[i], aux[i]);
}

#endif

StepModes stepModesFor (bool avxAllowed) noexcept
{
#if defined(__GNUC__) && defined(__x86_64__)
    if (avxAllowed && processorHasAvx())
        return &stepModesEightWide;
#endif
    (void) avxAllowed;
    return &stepModesFourWide;
}

StepBlock stepBlockFor (bool avxAllowed) noexcept
{
#if defined(__GNUC__) && defined(__x86_64__)
    if (avxAllowed && processorHasAvx())
        return &stepBlockEightWide;
#endif
    (void) avxAllowed;
    return &stepBlockFourWide;
}
} // namespace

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
    const ModeStep modeStep { modes.g.data(), modes.r.data(), modes.h.data(), modes.state1.data(), modes.state2.data(),
                              weights.data(), running };
    // A position at rest, or one whose step is too small to move it (as above), weighs every sample
    // of the block alike: the whole block goes in one call.
    if (step == 0.0f || p + step == p)
    {
        weigh (p);
        stepBlockFor (avxAllowed) (modeStep, in, out, aux, size);
        return;
    }
    const StepModes stepModes = stepModesFor (avxAllowed);
    for (std::size_t i = 0; i < size; ++i)
    {
        p += step;
        weigh (p);
        stepModes (modeStep, in[i] * 0.125f, out[i], aux[i]);
    }
    previousPosition = p;
}
} // namespace velmora
