/*
 * Sizes and places the NERD window. The constrainer first applies the base class's limits, then
 * derives one side from the dragged side through the content ratio, adding the measured frame so
 * that the ratio holds for the content alone. The window reports its place and content size to the
 * editor on every move and resize while tracking is set. firstNerdPlacement gives the starting
 * place from the editor's screen bounds.
 */
#include "gui/editor/NerdWindow.h"

#include "gui/editor/EditorCanvas.h"
#include "gui/editor/VelmoraEditor.h"
#include "gui/look/Palette.h"

#include <algorithm>
#include <cmath>

using namespace velmora::editor;

namespace nerdwindow
{
// Rounds to the nearest integer in the current rounding mode; in the default mode a tie such as
// 2.5 goes to 2.
int nearestEven (double v)
{
    return (int) std::nearbyint (v);
}
} // namespace nerdwindow
using namespace nerdwindow;

ContentRatioConstrainer::~ContentRatioConstrainer() = default;

void ContentRatioConstrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                                           const juce::Rectangle<int>& limits, bool stretchingTop, bool stretchingLeft,
                                           bool stretchingBottom, bool stretchingRight)
{
    juce::ComponentBoundsConstrainer::checkBounds (bounds, previous, limits, stretchingTop, stretchingLeft, stretchingBottom,
                                                   stretchingRight);
    // A ratio of zero, a negative ratio or NaN leaves the base class's result as it is.
    if (!(ratio > 0.0))
        return;

    if (window != nullptr)
    {
        // Reset before measuring so that a peer without a frame counts as zero rather than keeping
        // an earlier frame.
        horizontalFrame = verticalFrame = 0;
        if (auto* peer = window->getPeer())
            if (const auto frame = peer->getFrameSizeIfPresent())
            {
                horizontalFrame = frame->getLeftAndRight();
                verticalFrame = frame->getTopAndBottom();
            }
    }

    int width = bounds.getWidth(), height = bounds.getHeight();
    // A purely vertical drag drives the width; every other drag, corners included, drives the
    // height from the width. Example: ratio 2, no frame, width 801 gives height nearbyint (400.5)
    // = 400.
    if ((stretchingTop || stretchingBottom) && !(stretchingLeft || stretchingRight))
        width = horizontalFrame + nearestEven ((height - verticalFrame) * ratio);
    else
    {
        height = verticalFrame + nearestEven ((width - horizontalFrame) / ratio);
        // When the left or top edge is dragged, the opposite edge stays where it was.
        if (stretchingLeft)
            bounds.setX (previous.getRight() - width);
    }
    if (stretchingTop)
        bounds.setY (previous.getBottom() - height);
    bounds.setSize (width, height);
}

juce::Rectangle<int> firstNerdPlacement (juce::Rectangle<int> editorOnScreen)
{
    // Width and height follow the constrainer's limits, so the first placement is already a size
    // the window accepts; the vertical offset scales with the editor's width relative to the
    // canvas.
    const int minimumWidth = kNerdWidth * 2 / 5, maximumWidth = kNerdWidth * 3;
    const int w = std::clamp (editorOnScreen.getWidth(), minimumWidth, maximumWidth);
    const int h = nearestEven ((double) w * kNerdHeight / kNerdWidth);
    const double s = editorOnScreen.getWidth() / (double) kCanvasWidth;
    return {editorOnScreen.getX(), editorOnScreen.getY() + nearestEven (80.0 * s), w, h};
}

NerdWindow::NerdWindow (VelmoraEditor& owner, juce::Component& content)
    : juce::DocumentWindow ("NERD", velmora::scheme::Palette::window,
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, true),
      editor (owner)
{
    setUsingNativeTitleBar (true);
    setResizable (true, false);
    ratioConstrainer.ratio = (double) kNerdWidth / (double) kNerdHeight;
    ratioConstrainer.setSizeLimits (kNerdWidth * 2 / 5, kNerdHeight * 2 / 5, kNerdWidth * 3, kNerdHeight * 3);
    ratioConstrainer.window = this;
    setConstrainer (&ratioConstrainer);
    setContentNonOwned (&content, true);
}

NerdWindow::~NerdWindow()
{
    // The panel's host belongs to the editor and outlives this window.
    clearContentComponent();
    // Detached before the member constrainer is destroyed, because the window still holds a
    // pointer to it.
    setConstrainer (nullptr);
}

void NerdWindow::resized()
{
    juce::DocumentWindow::resized();
    rememberBounds();
}

void NerdWindow::moved()
{
    juce::DocumentWindow::moved();
    rememberBounds();
}

void NerdWindow::closeButtonPressed()
{
    editor.closeNerdWindow();
}

void NerdWindow::rememberBounds()
{
    auto* content = getContentComponent();
    // Skipped while not tracking, hidden or minimised, so that a passing or collapsed size never
    // becomes the remembered place; the size stored is the content's, not the window's.
    if (!tracking || !isVisible() || isMinimised() || content == nullptr)
        return;
    editor.nerdPlacement = {getX(), getY(), std::max (content->getWidth(), 0), std::max (content->getHeight(), 0)};
}
