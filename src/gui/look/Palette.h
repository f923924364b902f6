#pragma once

#include "parameters/ModRoute.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>

namespace velmora::scheme
{
static constexpr int kSchemeCount = 6;
static constexpr int kPaletteSlots = 27;

// The colours of the active scheme, read by every view when it paints. Process-wide (one per
// loaded module), written only by resetPalette and applyScheme, on the message thread. The order
// of the members is the slot order of currentPalette.
struct Palette
{
    static juce::Colour window;
    static juce::Colour shadow;
    static juce::Colour screen;
    static juce::Colour panel;
    static juce::Colour panelAlt;
    static juce::Colour panelAlt2;
    static juce::Colour control;
    static juce::Colour controlRaised;
    static juce::Colour knobFace;
    static juce::Colour outline;
    static juce::Colour bevelLight;
    static juce::Colour purple;
    static juce::Colour purpleLight;
    static juce::Colour purpleDim;
    static juce::Colour lime;
    static juce::Colour limeMid;
    static juce::Colour limeDim;
    static juce::Colour amber;
    static juce::Colour amberDim;
    static juce::Colour text;
    static juce::Colour textDim;
    static juce::Colour olive;
    static juce::Colour screenText;
    static juce::Colour black;
    static juce::Colour headerPurple;
    static juce::Colour headerPurpleDark;
    static juce::Colour headerPurpleLight;
};

// Scheme state beside the palette, message thread only.
inline int currentIndex = 0;
inline bool nonDefault = false; // the index is not 0
inline bool isLight = false;    // schemes 4 and 5, whose LCD screens stay dark under dark text

// Menu order is the index.
inline constexpr std::array<const char*, kSchemeCount> SchemeNames{
    "Velmora (lime + purple)", "Black Panel", "Midnight", "High Contrast (colorblind-safe)", "Light", "Tweed"};

// The colour of each modulation source in schemes 1 to 5 (row 0 unused: scheme 0 follows the palette).
extern const std::array<std::array<std::uint32_t, kModulationSourceCount>, kSchemeCount> SourceColourTables;

// Writes the scheme 0 colours; leaves the index and the flags alone.
void resetPalette();

// Sets the scheme state and rewrites the palette. Below 0 gives scheme 0, above 5 gives 5.
void applyScheme (int index);

// Copies the palette's ARGB values into out in slot order and returns out.
std::array<int, kPaletteSlots>& currentPalette (std::array<int, kPaletteSlots>& out);

// The colour of a modulation source (clamped to 0..8) in the active scheme.
juce::Colour sourceColour (int source);
} // namespace velmora::scheme
