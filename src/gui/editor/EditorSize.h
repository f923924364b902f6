#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

class VelmoraProcessor;

namespace velmora
{
// The size an editor window opens at, from the canvas height (835 or 1551 design units), the
// saved "uiW" and "uiH" (absent when not stored or not a finite number) and the height of the
// primary display's user area (absent when no display is known). Any value, however hostile,
// gives a size within the limits at the canvas's aspect: values are clamped before rounding.
juce::Point<int> firstEditorSize (int canvasHeight, std::optional<double> savedWidth, std::optional<double> savedHeight,
                                  std::optional<int> displayUserHeight);

// The same for this processor's saved size and the desktop's primary display.
juce::Point<int> firstEditorSizeFor (const VelmoraProcessor& processor, int canvasHeight);
} // namespace velmora
