// The header's click handlers: transport, undo and redo, the tempo source, the logo and the
// double-click that toggles between a full-height and a small window.
#include "gui/editor/VelmoraEditor.h"

#include "app/CheckForUpdates.h"
#include "gui/editor/EditorTransport.h"
#include "processor/VelmoraProcessor.h"

#include <cmath>

using namespace velmora::editor;

namespace
{
// The header band's height; clicks below it are ignored.
constexpr float kHeaderHeight = 80.0f;
} // namespace

void VelmoraEditor::wireContentAndHeader()
{
    openBrowser = velmora::platform::openInBrowser;
    checkForUpdates = [] { velmora::checkForUpdates(); };

    content.onDoubleClick = [this] (const juce::MouseEvent& e) { contentDoubleClicked (e); };
    content.onClick = [this] (const juce::MouseEvent& e) { contentClicked (e); };
    stopButton.onClick = [this] { stopClicked(); };
    undoButton.onClick = [this] { processor.undo(); };
    redoButton.onClick = [this] { processor.redo(); };
    processor.onFillOptionsMenu = [this] (juce::PopupMenu& menu) { fillOptionsMenu (menu); };
    for (size_t i = 0; i < syncButtons.size(); ++i)
        syncButtons[i].onClick = [this, i] { syncClicked ((int) i); };
    clockPortBox.onChange = [this] { onClockPortChosen(); };
}

void VelmoraEditor::stopClicked()
{
    // When nothing is running, STOP also scrolls the lane back to its start.
    if (!processor.shownRunning.load (std::memory_order_relaxed))
    {
        streamLane.scrollOffset = 0;
        streamLane.repaint();
    }
    if (auto* stop = processor.parameters.getParameter ("stop"))
        stop->setValueNotifyingHost (stop->convertTo0to1 (1.0f));
}

void VelmoraEditor::syncClicked (int index)
{
    if (syncAttachment == nullptr)
        return;
    const auto* current = processor.parameters.getRawParameterValue ("sync");
    // Clicking the source that is already chosen sends no gesture.
    if (current != nullptr && std::lround (current->load()) == index)
        return;
    syncAttachment->setValueAsCompleteGesture ((float) index);
}

void VelmoraEditor::contentClicked (const juce::MouseEvent& e)
{
    const auto at = e.getEventRelativeTo (&content).position;
    if (at.y > kHeaderHeight)
        return;
    // The wordmark's area is grown by 4 pixels on every side to give an easier target.
    if (velmora::makeWordmarkLayout().markArea.expanded (4.0f).contains (at))
        showProductMenu();
}

void VelmoraEditor::contentDoubleClicked (const juce::MouseEvent& e)
{
    // Only double-clicks on the content itself, not on its children, and inside the header count.
    if (e.eventComponent != &content || e.position.y > kHeaderHeight)
        return;
    auto* window = getTopLevelComponent();
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (
        window->getScreenBounds().getCentre());
    if (display == nullptr)
        return;
    // The new size is picked from the editor's and window's heights, the display's usable height,
    // and the canvas limits.
    const auto size = headerDoubleClickSize (getHeight(), window->getHeight(), display->userArea.getHeight(),
                                             kCanvasHeight, kMinimumHeight, kMaximumHeight);
    setSize (size.x, size.y);
    // The window keeps its x position and moves to the top of the display's usable area.
    if (auto* resizable = dynamic_cast<juce::ResizableWindow*> (window))
        resizable->setTopLeftPosition (resizable->getX(), display->userArea.getY());
}
