#pragma once

#include "gui/look/GestureAttachment.h"
#include "gui/look/LcdBase.h"

#include <array>
#include <memory>

namespace velmora::lcd
{
// The oscillator envelope's square-root time axis: attack, decay and release each take at most a
// quarter of the width (at 5, 8 and 10 s), the sustain three quarters of a quarter.
struct OscEnvelopeXs
{
    float attackX, decayX, sustainEndX, releaseX;
};
OscEnvelopeXs oscEnvelopeXs (float attack, float decay, float release, juce::Rectangle<float> plot);

// What dragging a node to (mx, my) writes, from the plain attack and decay; fields the node does
// not set, and all of them on a plot without area, stay NaN.
struct OscEnvelopeEdit
{
    float attack, decay, sustain, release;
};
OscEnvelopeEdit oscEnvelopeDrag (int node, juce::Point<float> mouse, juce::Rectangle<float> plot, float attack, float decay);

// One oscillator envelope with three draggable nodes, and faint envelopes of other strings behind
// it. The editor re-targets it to a string's parameters with setParameters.
class OscEnvLcd : public LcdBase
{
public:
    struct GhostEnvelope
    {
        juce::String attackId, decayId, sustainId, releaseId;
        juce::Colour colour;
    };

    OscEnvLcd (juce::AudioProcessorValueTreeState& state, const juce::String& title, const juce::String& attackId,
               const juce::String& decayId, const juce::String& sustainId, const juce::String& releaseId, juce::Colour accent);
    ~OscEnvLcd() override;

    // Binds the screen to four other parameters. A drag in progress ends its gestures on the old
    // parameters and goes on with gestures on the new ones.
    void setParameters (const juce::String& attackId, const juce::String& decayId, const juce::String& sustainId,
                        const juce::String& releaseId, juce::Colour accent, const juce::String& title);

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    ParameterPairMenuHandler onNodeMenu;
    juce::Array<GhostEnvelope> ghostEnvelopes;

    juce::Rectangle<float> nodeForTesting (int node) const { return nodes[(size_t) node]; }

private:
    juce::Path envelopePath (float attack, float decay, float sustain, float release) const;

    juce::String title;
    juce::Colour accentColour;
    std::array<juce::String, 4> ids;
    std::array<juce::RangedAudioParameter*, 4> parameters{};
    std::array<std::unique_ptr<GestureAttachment>, 4> attachments;
    juce::Rectangle<float> plot;
    std::array<juce::Rectangle<float>, 3> nodes{};
    int dragNode = -1;
    int hoverNode = -1;
};
} // namespace velmora::lcd
