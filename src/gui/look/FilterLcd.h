#pragma once

#include "gui/look/GestureAttachment.h"
#include "gui/look/LcdBase.h"

#include <memory>
#include <optional>

namespace velmora::lcd
{
// The drawn response of the synth filter, in dB (clamped to -60..24), for the frequency ratio
// a = f / cutoff, resonance r (0..1) and filter type (0 "LADDER 24" is steeper and louder).
float filterResponseDb (float a, float r, int type);

// The plot's axes: 80 Hz .. 16 kHz logarithmic left to right; 0 dB at 42 % of the height, 48 dB
// per plot height, clamped to the plot.
float filterFrequencyX (float hz, juce::Rectangle<float> plot);
float filterLevelY (float db, juce::Rectangle<float> plot);

// The envelope's reach from the cutoff: x and width of the band, or nothing when the amount
// (0..1) is 0.01 or less. The band stops at 16 kHz and is at least 1 px wide.
std::optional<juce::Range<float>> filterEnvelopeBand (float cutoffHz, float amount, juce::Rectangle<float> plot);

// What a press or drag at (mx, my) sets: cutoff (Hz) from x, resonance (0..100) from y; nothing
// when the plot has no area or the point is not finite.
struct CutoffAndResonance
{
    float cutoffHz;
    float resonance;
};
std::optional<CutoffAndResonance> filterDragValues (float mx, float my, juce::Rectangle<float> plot);

// The filter screen: response, envelope range, the live response while cutoff or resonance is
// modulated, and a drag that sets both.
class FilterLcd : public LcdBase
{
public:
    FilterLcd (juce::AudioProcessorValueTreeState& state, const juce::String& xId, const juce::String& yId);
    ~FilterLcd() override;

    void paint (juce::Graphics& g) override;
    void onTick() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    ParameterMenuHandler onParameterMenu;
    ParameterPairMenuHandler onAxesMenu;

    juce::Rectangle<float> plotForTesting() const { return plot; }

private:
    void dragTo (juce::Point<int> position);
    juce::Path responsePath (float cutoffHz, float r, int type) const;

    const juce::String xId, yId;
    juce::RangedAudioParameter* xParameter = nullptr;
    juce::RangedAudioParameter* yParameter = nullptr;
    std::unique_ptr<GestureAttachment> xAttachment, yAttachment;
    juce::Rectangle<float> plot;
};
} // namespace velmora::lcd
