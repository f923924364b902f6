#include "gui/editor/ScaledHost.h"

ScaledHost::ScaledHost (juce::Component& c, int w, int h) : child (c), designWidth (w), designHeight (h)
{
    setOpaque (true);
    child.setVisible (true);
    addAndMakeVisible (child);
    setSize (designWidth, designHeight);
}

void ScaledHost::resized()
{
    // The child keeps its design size; only its transform follows the host.
    child.setBounds (0, 0, designWidth, designHeight);
    if (designWidth > 0 && getWidth() > 0)
        child.setTransform (juce::AffineTransform::scale ((float) getWidth() / (float) designWidth));
}
