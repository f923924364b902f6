/*
 * Moves values between plain units and the normalised 0..1 form the parameters hold. Writes go
 * through setValueNotifyingHost, and reads come back through the same range.
 */
#include "parameters/ParameterWrites.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
void setParameterPlain (juce::AudioProcessorValueTreeState& state, const juce::String& id, float value)
{
    auto* parameter = state.getParameter (id);
    if (parameter == nullptr || std::isnan (value))
        return;
    const auto& range = parameter->getNormalisableRange();
    const float snapped = range.snapToLegalValue (std::clamp (value, range.start, range.end));
    parameter->setValueNotifyingHost (range.convertTo0to1 (snapped));
}

float currentPlainValue (const juce::AudioProcessorValueTreeState& state, const juce::String& id, float fallback)
{
    const auto* parameter = state.getParameter (id);
    if (parameter == nullptr)
        return fallback;
    const auto& range = parameter->getNormalisableRange();
    // Clamping the stored value first stops an out-of-range normalised value from converting past
    // either end of the range.
    return range.snapToLegalValue (range.convertFrom0to1 (std::clamp (parameter->getValue(), 0.0f, 1.0f)));
}
} // namespace velmora
