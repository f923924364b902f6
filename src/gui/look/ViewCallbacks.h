#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace velmora
{
// What the editor installs on the screens, pads and tiles. A view only calls a callback that is
// set; every one is empty until the editor assigns it.

// The live modulated normalised value (0..1) of a parameter id, or a negative number when no
// route targets the parameter. Exactly 0 is modulated.
using ModulationGetter = std::function<float (const juce::String& parameterId)>;

// Opens the editor's menu of one parameter.
using ParameterMenuHandler = std::function<void (const juce::String& parameterId)>;

// Opens the editor's menu of a pair of parameters (an axis pair, a node's two values); the second
// id is empty when the node has only one.
using ParameterPairMenuHandler = std::function<void (const juce::String& firstId, const juce::String& secondId)>;
} // namespace velmora
