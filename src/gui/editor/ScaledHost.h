#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Shows one child laid out at a fixed design size, scaled to whatever size the host is given.
class ScaledHost : public juce::Component
{
public:
    ScaledHost (juce::Component& child, int designWidth, int designHeight);

    void resized() override;

    juce::Component& child;
    const int designWidth, designHeight;
};
