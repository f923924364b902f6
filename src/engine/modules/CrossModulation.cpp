#include "engine/modules/CrossModulation.h"

#include "engine/dsp/PolyBlep.h"
#include "engine/dsp/SoftClip.h"

#include <algorithm>
#include <array>
#include <cmath>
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
// The per-sample pass with the carrier's shape and the algorithm fixed, so its loop holds no switch.
template <int Shape, int Algorithm>
void modulateAs (float& phase, float* io, int n, float step, float g, float h, float normaliser, float dry, float wet) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        phase += step;
        if (phase >= 1.0f)
            phase -= 1.0f;
        float a;
        if constexpr (Shape == 0)
            a = polySine (phase);
        else if constexpr (Shape == 1)
            a = std::abs (phase - 0.5f) * 4.0f - 1.0f;
        else if constexpr (Shape == 2)
            a = blepSaw (phase, step);
        else
            a = blepSquare (phase, step);
        const float c = softClip (io[i] * h) * normaliser;
        io[i] = io[i] * dry + combine (Algorithm, g, a, c) * wet;
    }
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
