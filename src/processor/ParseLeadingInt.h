#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <climits>

namespace velmora
{
// Reads like the C library's atoi (leading blanks, a sign, then digits; 0 when no number leads),
// but saturates at the int range instead of overflowing or wrapping on hostile text.
inline int parseLeadingInt (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = std::min (value * 10 + (*p - '0'), (long long)INT_MAX + 1);
    return (int)std::clamp (negative ? -value : value, (long long)INT_MIN, (long long)INT_MAX);
}
} // namespace velmora
