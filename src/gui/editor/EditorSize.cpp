/*
 * Works out the size an editor window opens at. firstEditorSizeFor gathers the processor's saved
 * width and height and the primary display's user-area height, and passes them to firstEditorSize.
 * That function picks a height from the saved values, derives the width at the canvas aspect and
 * clamps it to the width limits. It then shrinks the width to fit the display and derives the
 * final height from that width.
 */
#include "gui/editor/EditorSize.h"

#include "gui/editor/EditorCanvas.h"
#include "processor/VelmoraProcessor.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
namespace
{
constexpr double kSizeCanvasWidth = velmora::editor::kCanvasWidth;
constexpr double kMinEditorWidth = velmora::editor::kMinimumWidth, kMaxEditorWidth = velmora::editor::kMaximumWidth;
constexpr double kDefaultSavedWidth = 1180.0;
// The primary display's user area less what a window's title bar takes.
constexpr double kTitleBarAllowance = 44.0;

// Nearest integer, an exact half to the even neighbour (the default floating-point rounding).
int nearestEven (double x)
{
    return (int) std::nearbyint (x);
}
} // namespace

juce::Point<int> firstEditorSize (int canvasHeight, std::optional<double> savedWidth, std::optional<double> savedHeight,
                                  std::optional<int> displayUserHeight)
{
    // The canvas height is at least 1, so the divisions below cannot divide by zero.
    const double canvas = std::max (canvasHeight, 1);
    // Wide enough that clamping changes no width within the limits.
    const double heightLimit = kMaxEditorWidth * canvas / kSizeCanvasWidth * 4.0;
    const auto usable = [] (std::optional<double> v) { return v.has_value() && std::isfinite (*v); };

    double height = 0.0;
    if (usable (savedHeight))
        height = std::clamp (*savedHeight, -heightLimit, heightLimit);
    else
    {
        const double width = usable (savedWidth) ? *savedWidth : kDefaultSavedWidth;
        // A saved width alone is scaled as if 1180 meant the full canvas height. With nothing
        // saved, 1180 gives height = canvas, and the line below turns that into width 1390.
        height = nearestEven (std::clamp (width * canvas / kDefaultSavedWidth, -heightLimit, heightLimit));
    }
    int width = nearestEven (std::clamp (height * kSizeCanvasWidth / canvas, kMinEditorWidth, kMaxEditorWidth));

    if (displayUserHeight.has_value())
    {
        // The width that fits the display height less a title bar. For example, a user area of
        // 1040 with canvas 1551 gives 996·1390/1551 ≈ 892.6, rounded to 893.
        const double fitting = ((double) *displayUserHeight - kTitleBarAllowance) * kSizeCanvasWidth / canvas;
        width = std::min (width, nearestEven (std::clamp (fitting, kMinEditorWidth, kMaxEditorWidth)));
    }
    // The height is rederived from the final width so the pair keeps the aspect: 893 →
    // 893·1551/1390 ≈ 996.4 → 996.
    return {width, nearestEven ((double) width * canvas / kSizeCanvasWidth)};
}

juce::Point<int> firstEditorSizeFor (const VelmoraProcessor& processor, int canvasHeight)
{
    std::optional<int> userHeight;
    // With no primary display, userHeight stays empty and no display cap applies.
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        userHeight = display->userArea.getHeight();
    const auto saved = processor.savedEditorSize();
    return firstEditorSize (canvasHeight, saved.width, saved.height, userHeight);
}
} // namespace velmora
