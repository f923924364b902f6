#pragma once

#include <cstdint>

namespace velmora
{
/** A float sample as a 16-bit integer, limited in float before the conversion: converting NaN or a
    value beyond the integer's range is undefined, so NaN gives 0 and the rest saturate. Truncates
    toward zero like every other float-to-integer conversion of the engines. */
inline std::int16_t toInt16Saturating (float x) noexcept
{
    if (! (x == x))
        return 0;
    if (x >= 32767.0f)
        return 32767;
    if (x <= -32768.0f)
        return -32768;
    return static_cast<std::int16_t> (x);
}
} // namespace velmora
