#pragma once

#include "gui/look/GestureAttachment.h"
#include "gui/look/LcdBase.h"

#include <array>
#include <memory>

namespace velmora::lcd
{
// Both envelope screens draw a level v (0..1) at this height of the plot.
float envelopeLevelY (float v, juce::Rectangle<float> plot);
// The level a height on the plot stands for, clamped to 0..1; the plot has height.
float envelopeLevelAt (float y, juce::Rectangle<float> plot);

// Times in ms of everything the amp/filter screen draws.
struct EnvelopeTimes
{
    float attack, decay, release;
    float filterAttack, filterDecay, filterRelease;
    float env1Attack, env1Decay, env2Attack, env2Decay;
};
inline constexpr float kEnvelopeHoldMs = 400.0f;
// The time axis: 5 % more than the longest envelope, the 400 ms hold counted in every one.
float envelopeTimeSpan (const EnvelopeTimes& times);

// What dragging a node of an ADSR to (mx, my) writes, from the envelope's plain attack and decay:
// node 0 the attack, node 1 the decay and sustain (0..100), node 2 the release. Fields a node
// does not set stay NaN; so does everything when the plot has no area.
struct AdsrEdit
{
    float attack, decay, sustain, release;
};
AdsrEdit envelopeDrag (int node, juce::Point<float> mouse, juce::Rectangle<float> plot, float timeSpan, float attack, float decay);

// The amp and filter envelopes on one linear time axis, with ENV 1 and ENV 2 dashed beside them;
// the six ADSR nodes drag.
class EnvLcd : public LcdBase
{
public:
    explicit EnvLcd (juce::AudioProcessorValueTreeState& state);
    ~EnvLcd() override;

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    ParameterPairMenuHandler onNodeMenu;

    float timeSpanForTesting() const { return timeSpan; }
    juce::Rectangle<float> nodeForTesting (int envelope, int node) const { return nodes[(size_t) envelope][(size_t) node]; }

private:
    // (envelope, node) under the point, or (-1, -1).
    std::pair<int, int> hit (juce::Point<float> point) const;
    const juce::String& envelopeId (int envelope, int slot) const;

    std::array<juce::RangedAudioParameter*, 8> envParameters{};
    std::array<std::unique_ptr<GestureAttachment>, 8> envAttachments;
    juce::Rectangle<float> plot;
    std::array<std::array<juce::Rectangle<float>, 3>, 2> nodes{};
    float timeSpan = 1000.0f;
    float holdTime = kEnvelopeHoldMs;
    std::pair<int, int> dragTarget{-1, -1};
    std::pair<int, int> hoverTarget{-1, -1};
};
} // namespace velmora::lcd
