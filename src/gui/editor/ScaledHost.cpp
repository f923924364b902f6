/*
 * Fits one child, kept at its design size, into the host by transform alone: resized recomputes
 * the uniform centred scale, and paint fills the margins the child leaves.
 */
#include "gui/editor/ScaledHost.h"

#include "gui/look/Palette.h"

#include <algorithm>

ScaledHost::ScaledHost (juce::Component& c, int w, int h) : child (c), designWidth (w), designHeight (h)
{
    setOpaque (true);
    child.setVisible (true);
    addAndMakeVisible (child);
    setSize (designWidth, designHeight);
}

juce::AffineTransform ScaledHost::childTransform (int designWidth, int designHeight, int width, int height)
{
    if (designWidth <= 0 || designHeight <= 0)
        return {};
    // Design 400x300 in an 800x450 host: s = min(1.5, 2) = 1.5, so the child covers 600x450 at
    // offset (100, 0).
    const float s = std::max (std::min ((float) height / (float) designHeight, (float) width / (float) designWidth), 0.05f);
    return juce::AffineTransform::scale (s).translated ((width - designWidth * s) / 2.0f, (height - designHeight * s) / 2.0f);
}

void ScaledHost::resized()
{
    // The child keeps its design size; only its transform follows the host, uniformly, centred.
    child.setBounds (0, 0, designWidth, designHeight);
    child.setTransform (childTransform (designWidth, designHeight, getWidth(), getHeight()));
}

void ScaledHost::paint (juce::Graphics& g)
{
    g.fillAll (velmora::scheme::Palette::window);
}
