#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace velmora
{
// Milliseconds of the high-resolution counter. Whatever measures time takes one of these, so a
// test can move time by hand instead of sleeping.
using MillisecondClock = std::function<double()>;

inline double highResolutionMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}
} // namespace velmora
