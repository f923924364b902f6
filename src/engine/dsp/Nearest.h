#pragma once

#include <cmath>

namespace velmora
{
// The integer nearest to x, halves away from zero: how the engine reads every choice and integer
// parameter. A value that is no finite number gives 0 and a huge one the int limit, so a damaged
// state or broken automation can never reach an undefined float-to-int conversion.
inline int nearest (float x) noexcept
{
    if (!std::isfinite (x))
        return 0;
    constexpr float kLimit = 2147483520.0f; // the largest float below 2^31
    if (x >= kLimit)
        return 2147483520;
    if (x <= -kLimit)
        return -2147483520;
    return static_cast<int> (std::round (x));
}
} // namespace velmora
