#include "engine/modules/CrossModulation.h"

#include "engine/dsp/PolyBlep.h"
#include "engine/dsp/SoftClip.h"
#include "engine/dsp/Float4.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

namespace velmora
{
namespace
{
constexpr float kRatios[] = {0.5f, 1.0f, 1.5f, 2.0f, 3.0f};

// A sine from an odd polynomial on the phase folded into a quarter wave.
float polySine (float phase) noexcept
{
    float q = 4.0f * phase;
    if (phase >= 0.75f)
        q -= 4.0f;
    else if (phase >= 0.25f)
        q = 2.0f - q;
    const float q2 = q * q;
    return q * (1.5707963f + q2 * (-0.6459641f + 0.0796926f * q2));
}

// Truncation toward zero for the XOR algorithm; a value no int can hold counts as 0, so a
// damaged input cannot reach an undefined conversion.
int truncated (float x) noexcept
{
    return std::isfinite (x) && std::abs (x) < 2.0e9f ? static_cast<int> (x) : 0;
}

float combine (int algorithm, float g, float a, float c) noexcept
{
    switch (algorithm)
    {
        case 0: return 0.7f * g * a + (1.0f - g) * c;
        case 1:
        {
            float u = 2.0f * g * a + (4.0f * g + 1.0f) * c;
            for (int i = 0; i < 3; ++i)
            {
                if (u > 1.0f)
                    u = 2.0f - u;
                else if (u < -1.0f)
                    u = -2.0f - u;
            }
            return u;
        }
        case 2: return (g * a + 1.0f - g) * c;
        case 3: return a > 0.0f ? c : (1.0f - 2.0f * g) * c;
        case 4: return static_cast<float> (truncated (g * a * 32767.0f) ^ truncated (c * 32767.0f)) / 32768.0f;
        default: return g * a < c ? std::abs (c) : -std::abs (c);
    }
}

// The same steps on four samples at once, one lane each, with the same operations in the same
// order, so every lane gives the scalar's number to the bit: branches become selections.
constexpr int kCrossWidth = (int) kFloat4Width;

Float4 crossPolySine (Float4 phase) noexcept
{
    const Float4 four = splat4 (4.0f);
    const Float4 q0 = four * phase;
    const Int4 high = phase >= splat4 (0.75f);
    const Int4 middle = phase >= splat4 (0.25f);
    const Float4 q = select4 (high, q0 - four, select4 (middle, splat4 (2.0f) - q0, q0));
    const Float4 q2 = q * q;
    return q * (splat4 (1.5707963f) + q2 * (splat4 (-0.6459641f) + splat4 (0.0796926f) * q2));
}

// truncated (above) of every lane, XORed lane by lane and read back as a float.
Float4 crossXor (Float4 x, Float4 y) noexcept
{
    const auto inRange = [] (Float4 v) {
        // False for NaN and the infinities as well.
        return (Uint4) (splat4 (2.0e9f) > magnitude4 (v));
    };
    // Lanes out of range are zeroed before the conversion, which is defined only for whole
    // numbers that fit, and truncate to the scalar's 0.
    const Int4 a = __builtin_convertvector ((Float4) ((Uint4) x & inRange (x)), Int4);
    const Int4 b = __builtin_convertvector ((Float4) ((Uint4) y & inRange (y)), Int4);
    return __builtin_convertvector (a ^ b, Float4);
}

template <int Algorithm>
Float4 crossCombine (Float4 g, Float4 a, Float4 c) noexcept
{
    const Float4 one = splat4 (1.0f);
    if constexpr (Algorithm == 0)
        return splat4 (0.7f) * g * a + (one - g) * c;
    else if constexpr (Algorithm == 1)
    {
        const Float4 two = splat4 (2.0f);
        Float4 u = two * g * a + (splat4 (4.0f) * g + one) * c;
        for (int i = 0; i < 3; ++i)
        {
            const Int4 above = u > one;
            const Int4 below = splat4 (-1.0f) > u;
            u = select4 (above, two - u, select4 (below, splat4 (-2.0f) - u, u));
        }
        return u;
    }
    else if constexpr (Algorithm == 2)
        return (g * a + one - g) * c;
    else if constexpr (Algorithm == 3)
        return select4 (a > splat4 (0.0f), c, (one - splat4 (2.0f) * g) * c);
    else if constexpr (Algorithm == 4)
        // A power of two: the product is the quotient exactly.
        return crossXor (g * a * splat4 (32767.0f), c * splat4 (32767.0f)) * splat4 (1.0f / 32768.0f);
    else
    {
        const Float4 m = magnitude4 (c);
        return select4 (c > g * a, m, -m);
    }
}

template <int Shape>
float carrier (float phase, float step) noexcept
{
    if constexpr (Shape == 0)
        return polySine (phase);
    else if constexpr (Shape == 1)
        return std::abs (phase - 0.5f) * 4.0f - 1.0f;
    else if constexpr (Shape == 2)
        return blepSaw (phase, step);
    else
        return blepSquare (phase, step);
}

// The carrier's phase after each of count samples, into out; returns the last. A function of its
// own: inlined into the pass, the compiler ran this chain through the integer registers for want
// of float ones, which tripled its latency.
[[gnu::noinline]] float carrierPhases (float phase, float step, float* out, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        phase += step;
        if (phase >= 1.0f)
            phase -= 1.0f;
        out[i] = phase;
    }
    return phase;
}

// The per-sample pass with the carrier's shape and the algorithm fixed, so its loop holds no switch.
// The carrier's phase is the only chain from sample to sample: it runs first over a stretch of
// samples, then the rest runs over four samples at a time.
template <int Shape, int Algorithm>
void modulateAs (float& phaseRef, float* io, int n, float step, float g, float h, float normaliser, float dry, float wet) noexcept
{
    constexpr int kStretch = 64;
    // The sine and the triangle are computed in the lanes from the phase; the band-limited shapes
    // keep their per-sample branches and hand over the carrier itself.
    constexpr bool kLanesCarrier = Shape < 2;
    alignas (16) float carriers[kStretch];
    float phase = phaseRef;
    const Float4 gs = splat4 (g), hs = splat4 (h), norm = splat4 (normaliser);
    const Float4 drys = splat4 (dry), wets = splat4 (wet);
    for (int start = 0; start < n; start += kStretch)
    {
        const int count = std::min (kStretch, n - start);
        if constexpr (kLanesCarrier)
            phase = carrierPhases (phase, step, carriers, count);
        else
            for (int i = 0; i < count; ++i)
            {
                phase += step;
                if (phase >= 1.0f)
                    phase -= 1.0f;
                carriers[i] = carrier<Shape> (phase, step);
            }
        float* const x = io + start;
        int i = 0;
        for (; i + kCrossWidth <= count; i += kCrossWidth)
        {
            const Float4 t = load4 (carriers + i);
            Float4 a;
            if constexpr (Shape == 0)
                a = crossPolySine (t);
            else if constexpr (Shape == 1)
                a = magnitude4 (t - splat4 (0.5f)) * splat4 (4.0f) - splat4 (1.0f);
            else
                a = t;
            const Float4 v = load4 (x + i);
            const Float4 c = softClip (v * hs) * norm;
            store4 (v * drys + crossCombine<Algorithm> (gs, a, c) * wets, x + i);
        }
        for (; i < count; ++i)
        {
            const float a = kLanesCarrier ? carrier<Shape> (carriers[i], step) : carriers[i];
            const float c = softClip (x[i] * h) * normaliser;
            x[i] = x[i] * dry + combine (Algorithm, g, a, c) * wet;
        }
    }
    phaseRef = phase;
}

using Pass = void (*) (float&, float*, int, float, float, float, float, float, float) noexcept;

template <int Shape, int... Algorithms>
constexpr std::array<Pass, sizeof...(Algorithms)> passesOfShape (std::integer_sequence<int, Algorithms...>)
{
    return { &modulateAs<Shape, Algorithms>... };
}

// By shape, then by algorithm.
constexpr std::array<std::array<Pass, 6>, 4> kPasses { passesOfShape<0> (std::make_integer_sequence<int, 6>()),
                                                       passesOfShape<1> (std::make_integer_sequence<int, 6>()),
                                                       passesOfShape<2> (std::make_integer_sequence<int, 6>()),
                                                       passesOfShape<3> (std::make_integer_sequence<int, 6>()) };
} // namespace

void crossModulate (float& phase, float* io, int n, const StringFmSettings& s, float frequency, float rate) noexcept
{
    const float ratio = kRatios[std::clamp (s.ratio, 0, 4)];
    const float step = std::exp2 (s.tune / 12.0f) * frequency * ratio / rate;
    const float g = std::clamp (s.amount, 0.0f, 1.0f);
    const float h = 1.0f + 6.0f * std::clamp (s.drive, 0.0f, 1.0f);
    const float normaliser = 1.0f / softClip (h);
    const double angle = std::clamp (s.mix, 0.0f, 1.0f) * 1.5707963267948966;
    const auto dry = static_cast<float> (std::cos (angle));
    const auto wet = static_cast<float> (std::sin (angle));
    const int shape = std::clamp (s.shape, 0, 3);
    const int algorithm = std::clamp (s.algorithm, 0, 5);
    if (wet == 0.0f)
    {
        // No mix leaves the signal exactly as it was; only the carrier's phase moves on.
        for (int i = 0; i < n; ++i)
        {
            phase += step;
            if (phase >= 1.0f)
                phase -= 1.0f;
        }
    }
    else
    {
        kPasses[(std::size_t) shape][(std::size_t) algorithm] (phase, io, n, step, g, h, normaliser, dry, wet);
    }
    if (!std::isfinite (phase) || phase < 0.0f || phase >= 1.0f)
        phase = std::isfinite (phase) ? phase - std::floor (phase) : 0.0f;
}
} // namespace velmora
