#pragma once

namespace velmora
{
// Corrections that turn a naive waveform's jump (blep) or change of slope (blamp) into a
// band-limited one, spread over the sample it falls in and the next. d in [0, 1) is the share of
// the sample period that lies after the discontinuity.
inline float blepThisSample (float d) noexcept { return 0.5f * d * d; }
inline float blepNextSample (float d) noexcept
{
    const float e = 1.0f - d;
    return -0.5f * e * e;
}

namespace detail
{
inline float blampPolynomial (float x) noexcept
{
    const float x2 = x * x;
    return 0.1875f - x + 1.5f * x2 - x2 * x2;
}
} // namespace detail

inline float blampThisSample (float d) noexcept { return detail::blampPolynomial ((1.0f - d) * 0.5f); }
inline float blampNextSample (float d) noexcept { return detail::blampPolynomial (d * 0.5f); }
} // namespace velmora
