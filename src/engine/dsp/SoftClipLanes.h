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

// softClip (SoftClip.h) on every lane, to the bit: beyond +-3 the input is held at +-3, where the
// rational function gives exactly +-1, the scalar's rails; NaN still comes out NaN (min and max
// return their second operand when one is NaN), and the rails against the last ulp stay.
inline FloatLanes softClip (FloatLanes x) noexcept
{
    const auto held = FloatLanes::min (FloatLanes::expand (3.0f), FloatLanes::max (FloatLanes::expand (-3.0f), x));
    const auto y = dividedLanes (held * (held * held + 27.0f), FloatLanes::expand (9.0f) * held * held + 27.0f);
    return FloatLanes::max (FloatLanes::expand (-1.0f), FloatLanes::min (FloatLanes::expand (1.0f), y));
}
} // namespace velmora
