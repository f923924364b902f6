#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quorin
{
// The painting primitives of the hardware look. Colours come from the palette at the moment they
// draw. An alpha factor multiplies a colour's alpha byte (rounded, at most 255; a non-finite
// factor counts as 0). Nothing is drawn for a non-finite rectangle, radius or path point.

// One-pixel bevel on the rectangle's edge: light above and left when raised, below and right when sunken.
void drawBevel (juce::Graphics& g, juce::Rectangle<float> r, bool raised, float alphaFactor);

// Filled panel with a darker edge and a raised bevel inside it.
void drawPanel (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour fill, juce::Colour edge);

// The dark, sunken background of an LCD screen.
void drawScreen (juce::Graphics& g, juce::Rectangle<float> r);

// A screen with its title row and an optional value text on the right of the title; returns the
// content rectangle left below the title row (and above the footer row when reserveFooter).
juce::Rectangle<float> drawLcdFrame (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& title,
                                     const juce::String& value, bool reserveFooter);

// columns - 1 vertical and rows - 1 horizontal grid lines inside the rectangle.
void drawLcdGrid (juce::Graphics& g, juce::Rectangle<float> r, int columns, int rows);

void drawScanlines (juce::Graphics& g, juce::Rectangle<float> r);

// A row of small text under the rectangle: left text on the left, right text fitted on the right.
void drawLcdFooter (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& left, const juce::String& right);

// A glossy round node (envelope points, pad handles).
void drawNode (juce::Graphics& g, float cx, float cy, float radius, juce::Colour fill, float alphaFactor);

// Strokes the path, with a faint wider stroke under it when glow is set.
void strokeGlow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width, bool glow);

// Whether every coordinate of the rectangle is a number; the primitives draw nothing otherwise.
bool isFinite (juce::Rectangle<float> r);

// The colour with R, G and B multiplied by factor (truncated); alpha kept.
juce::Colour scaledRgb (juce::Colour c, float factor);

// Light text on a screen at the given alpha: the palette's text colour, or a fixed light grey in
// the light schemes, whose screens stay dark.
juce::Colour screenTextColour (juce::uint8 alpha);

// The colour with its alpha byte multiplied by factor.
juce::Colour withAlphaFactor (juce::Colour colour, float factor);
} // namespace quorin
