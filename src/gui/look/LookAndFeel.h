#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quorin
{
// The editor's skin. Takes its colours from the palette of the active scheme; call applyPalette
// again after every scheme change.
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    LookAndFeel();

    // Sets the framework colour ids the skin relies on from the palette.
    void applyPalette();

    JUCE_DECLARE_NON_COPYABLE (LookAndFeel)
};

// Moves a hard-coded accent colour onto the active scheme: greens and blues take the first
// accent's hue, purples the second's; greys turn into the main text colour in the light schemes.
// Returns the colour unchanged in scheme 0.
juce::Colour adaptColour (juce::Colour c);
} // namespace quorin
