#pragma once

#include "gui/look/GestureAttachment.h"
#include "gui/look/LcdBase.h"

#include <array>
#include <memory>

namespace velmora::lcd
{
// The drawn spectrum of the noise in dB at frequency f: the colour's tilt (about 1 kHz; Brown
// flat below 300 Hz) on a resonant band at the tone fc whose focus (0..1) turns a second-order
// low-pass into a narrow band-pass.
float noiseCurveDb (int type, float f, float fc, float focus);

// The plot's axes: 30 Hz .. 20 kHz logarithmic; -54 dB at the bottom to +12 dB at the top.
float noiseFrequencyAt (float x, juce::Rectangle<float> plot);
float noiseLevelY (float db, juce::Rectangle<float> plot);
// Segments of the drawn spectrum: one per 2 px, at least 8.
int noiseSegments (float plotWidth);

// Tone (Hz, clamped to toneRange) and level (0..100, clamped to levelRange) that put the curve
// through the node at (nx, ny), on a plot of any size.
struct ToneAndLevel
{
    float toneHz, level;
};
ToneAndLevel noiseToneLevelAt (juce::Point<float> node, juce::Rectangle<float> plot, int type, float focus,
                               juce::Range<float> toneRange, juce::Range<float> levelRange);
// Normalised decay and focus of the second node at (nx, ny).
struct DecayAndFocus
{
    float decay, focus;
};
DecayAndFocus noiseDecayFocusAt (juce::Point<float> node, juce::Rectangle<float> plot);

// The noise spectrum (colour, tone band, level) and its decay, with a tone/level crosshair on the
// curve and a decay/focus crosshair over the plot. Shift moves a node at a fifth of the mouse
// speed; a double click resets a node's two parameters.
class NoiseLcd : public LcdBase
{
public:
    NoiseLcd (juce::AudioProcessorValueTreeState& state, const juce::String& typeId, const juce::String& levelId,
              const juce::String& toneId, const juce::String& focusId, const juce::String& decayId, const juce::String& onId);
    ~NoiseLcd() override;

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    ParameterPairMenuHandler onNodeMenu;

    juce::Point<float> nodeCentreForTesting (int node) const { return centres[(size_t) node]; }

private:
    enum Slot
    {
        tone,
        level,
        decay,
        focus
    };

    int type() const;
    int hit (juce::Point<float> point) const;
    void updateNodeCentres();
    void setFromNode();
    void paintNode (juce::Graphics& g, int node, bool active) const;
    void paintReadout (juce::Graphics& g, int node) const;
    GestureAttachment* attachment (Slot slot) const { return attachments[(size_t) slot].get(); }
    std::array<Slot, 2> slotsOf (int node) const;

    juce::String typeId, onId;
    std::array<juce::String, 4> ids;
    std::array<juce::RangedAudioParameter*, 4> parameters{};
    std::array<std::unique_ptr<GestureAttachment>, 4> attachments;
    juce::Rectangle<float> plot;
    std::array<juce::Point<float>, 2> centres{};
    juce::Point<float> nodePosition, lastMouse;
    int dragNode = -1;
    int hoverNode = -1;
};
} // namespace velmora::lcd
