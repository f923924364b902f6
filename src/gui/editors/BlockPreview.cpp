#include "gui/editors/BlockPreview.h"

void BlockPreview::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void BlockPreview::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void BlockPreview::mouseDrag (const juce::MouseEvent& e)
{
    if (e.getDistanceFromDragStart() <= kDragThreshold)
        return;
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
    if (container == nullptr || container->isDragAndDropActive())
        return;
    // No image of its own: the framework shows a snapshot of the preview.
    container->startDragging ("newblock", this, juce::ScaledImage(), false);
}
