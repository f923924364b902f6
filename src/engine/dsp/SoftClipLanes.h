#pragma once

#include <juce_dsp/juce_dsp.h>

namespace velmora
{
using FloatLanes = juce::dsp::SIMDRegister<float>;

// Lane by lane a / b. The framework's register has no division of its own.
inline FloatLanes dividedLanes (FloatLanes a, FloatLanes b) noexcept
{
#if JUCE_USE_SSE_INTRINSICS
    return FloatLanes::fromNative (_mm_div_ps (a.value, b.value));
#else
    FloatLanes q;
    for (size_t i = 0; i < FloatLanes::size(); ++i)
        q.set (i, a.get (i) / b.get (i));
    return q;
#endif
}

// softClip (SoftClip.h) on every lane, with the same operations in the same order, so each lane
// gives the scalar's number to the bit: its branches become a selection, NaN still comes out NaN,
// and the rails are exactly +-1.
inline FloatLanes softClip (FloatLanes x) noexcept
{
    using Ops = juce::dsp::SIMDNativeOps<float>;
    const auto one = FloatLanes::expand (1.0f);
    const auto y = dividedLanes (x * (x * x + 27.0f), FloatLanes::expand (9.0f) * x * x + 27.0f);
    // min and max return their second operand when one is NaN, which keeps a NaN y.
    const auto railed = FloatLanes::max (FloatLanes::expand (-1.0f), FloatLanes::min (one, y));
    const auto above = Ops::greaterThan (x.value, Ops::expand (3.0f));
    const auto below = Ops::greaterThan (Ops::expand (-3.0f), x.value);
    const auto rail = Ops::bit_or (Ops::bit_and (above, one.value), Ops::bit_and (below, Ops::expand (-1.0f)));
    return FloatLanes::fromNative (Ops::bit_or (rail, Ops::bit_notand (Ops::bit_or (above, below), railed.value)));
}
} // namespace velmora
