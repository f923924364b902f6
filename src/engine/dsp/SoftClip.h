#pragma once

namespace velmora
{

/** The rational soft clipper every saturating stage of the instrument shares: odd, unity slope at
    zero, exactly +-1 from +-3 on, and continuous there. Stateless, so it is safe anywhere. */
inline float softClip (float x) noexcept
{
    if (x > 3.0f)
        return 1.0f;
    if (x < -3.0f)
        return -1.0f;
    // NaN falls through both comparisons and stays NaN: callers that must recover flush their
    // states, and a clipper that hid NaN would hide the fault that produced it.
    const float y = x * (x * x + 27.0f) / (9.0f * x * x + 27.0f);
    // Just below 3 the rounding lands an ulp above 1; the rails are a promise callers rely on.
    return y > 1.0f ? 1.0f : (y < -1.0f ? -1.0f : y);
}

} // namespace velmora
