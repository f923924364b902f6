#pragma once

#include "parameters/ParameterLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmora::test
{
// The least processor that owns a parameter state, so a layout can be inspected as a host sees it.
class LayoutHost : public juce::AudioProcessor
{
public:
    // Building the state adds the layout's parameters to this processor, and the null argument
    // leaves it without an undo manager.
    explicit LayoutHost (juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : state (*this, nullptr, "PARAMETERS", std::move (layout))
    {
    }
    // The edition's full layout, as createParameterLayout builds it.
    explicit LayoutHost (Edition edition) : LayoutHost (createParameterLayout (edition)) {}

    const juce::String getName() const override { return "LayoutHost"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    // Looks the id up in the state and asserts in debug builds that the layout has it.
    juce::RangedAudioParameter& parameter (const juce::String& id) const
    {
        auto* found = state.getParameter (id);
        jassert (found != nullptr);
        return *found;
    }

    juce::AudioProcessorValueTreeState state;
};
} // namespace velmora::test
