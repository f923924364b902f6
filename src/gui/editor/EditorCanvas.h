#pragma once

#include "processor/Edition.h"

#include <juce_gui_basics/juce_gui_basics.h>


namespace velmora::editor
{
// The editor lays out and paints on a design canvas, scaled uniformly to the window.
inline constexpr int kCanvasWidth = 1390;
inline constexpr int kCanvasHeight = velmora::isMidiEdition ? 835 : 1551;
// The NERD panel's own design size inside its scaled host.
inline constexpr int kNerdWidth = 1180;
inline constexpr int kNerdHeight = 1334;
// Window size limits; the height limits follow from the widths at the canvas aspect.
inline constexpr int kMinimumWidth = 625;
inline constexpr int kMaximumWidth = 2224;
inline constexpr int kMinimumHeight = velmora::isMidiEdition ? 375 : 697;
inline constexpr int kMaximumHeight = velmora::isMidiEdition ? 1336 : 2481;
inline constexpr int kRackSections = 11;

} // namespace velmora::editor
