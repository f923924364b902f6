#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Shows one child laid out at a fixed design size, scaled uniformly to fit whatever size the host
// is given and centred in it.
class ScaledHost : public juce::Component
{
public:
    ScaledHost (juce::Component& child, int designWidth, int designHeight);

    void resized() override;
    void paint (juce::Graphics&) override;

    // Scale by the smaller of the two ratios (at least 0.05), then centre.
    static juce::AffineTransform childTransform (int designWidth, int designHeight, int width, int height);

    juce::Component& child;
    const int designWidth, designHeight;
};
