#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace velmora
{
/** tanh for the per-sample saturators, several times cheaper than the library's and within a few
    float ulps of it (relative error under 5e-7 over the whole float range, which
    tests/engine/dsp/FastTanhTest.cpp holds it to). Built on expm1(2|x|) so small arguments keep
    their full relative precision: tanh = e / (e + 2) with e = expm1(2|x|). The exponential is a
    range reduction to |r| <= ln2 / 2 and the degree-7 Taylor polynomial of expm1 there, whose
    truncation error is below 2e-8. Branch-free; odd; never past +-1; NaN stays NaN. */
inline float fastTanh (float x) noexcept
{
    // Past 9, tanh rounds to 1 in float; the clamp keeps 2^k inside the exponent range. NaN passes
    // the min (the comparison fails), and the max below turns it into k = 0 for the conversion.
    const float a = std::min (std::abs (x), 9.0f);
    const float y = 2.0f * a;
    const int k = static_cast<int> (std::max (0.0f, y * 1.44269504f + 0.5f));
    const float kf = static_cast<float> (k);
    // ln 2 in two parts: the first has few enough bits that k times it is exact.
    const float r = (y - kf * 0.693145751953125f) - kf * 1.42860677e-6f;
    const float p = r + r * r * (0.5f + r * (1.0f / 6.0f + r * (1.0f / 24.0f + r * (1.0f / 120.0f + r * (1.0f / 720.0f + r * (1.0f / 5040.0f))))));
    const float scale = std::bit_cast<float> ((k + 127) << 23);
    const float e = scale * p + (scale - 1.0f);
    return std::copysign (e / (e + 2.0f), x);
}
} // namespace velmora
