#pragma once

#include "gui/look/LcdBase.h"

#include <functional>

namespace velmora::lcd
{
// The oscilloscope's arithmetic: 1536 samples are fetched, the trace starts at the first rising
// zero crossing among the first 636 and shows 900 of them.
inline constexpr int kScopeSamples = 1536;
inline constexpr int kScopeTraceLength = 900;
inline constexpr int kScopeLastTrigger = 635;

// The first i in 1..635 where the signal rises through zero; 0 when there is none.
int scopeTrigger (const float* samples);
// The vertical gain of the trace from its 900 samples: 0.9 over the peak, the peak taken as at
// least 0.25 so quiet signals are magnified at most 3.6 times.
float scopeScale (const float* trace);
// Height of an operator bar: carriers show their level, modulators their level raised by the
// brightness (0..1); never below 2 px.
float fmBarHeight (float level, float brightness, bool carrier, float height);

// The engine screen: the six FM operator levels as bars, or a live oscilloscope of the SUPER
// engine's output with the model name. Takes no mouse clicks.
class EngineLcd : public LcdBase
{
public:
    explicit EngineLcd (juce::AudioProcessorValueTreeState& state);
    ~EngineLcd() override;

    void paint (juce::Graphics& g) override;
    void onTick() override;

    // Fills the buffer with the count newest output samples, oldest first.
    std::function<void (float* buffer, int count)> waveformSource;
    // Bit i set when operator i + 1 is a carrier of the current algorithm.
    int carrierMask = 1;

private:
    // The mask as the last tick saw it.
    int shownCarrierMask = 1;

    bool showsScope() const;
    void paintScope (juce::Graphics& g, juce::Rectangle<float> content);
    void paintOperators (juce::Graphics& g, juce::Rectangle<float> content);
};
} // namespace velmora::lcd
