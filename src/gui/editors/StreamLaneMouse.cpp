/*
 * Handles the lane's mouse and drag-and-drop input. A plain press selects, and shift extends a
 * range from the primary block. A control press is held in ctrlPressIndex until release toggles
 * the block in the multi-selection, or until a longer drag starts a copy drag. A plain horizontal
 * drag sets moveSource and tracks dropGap, and mouseUp commits the move through onMove. Handlers
 * lay out afresh before hit-testing, since the stream or size may have changed since the last
 * paint.
 */
#include "gui/editors/StreamLane.h"

#include <algorithm>
#include <cmath>

StreamLane::StreamLane() = default;
StreamLane::~StreamLane() = default;

void StreamLane::setStream (velmora::Stream* newStream)
{
    stream = newStream;
    repaint();
}

void StreamLane::mouseDown (const juce::MouseEvent& e)
{
    if (stream == nullptr)
        return;
    layoutBlocks();
    const auto pos = e.getPosition();
    const bool rightButton = e.mods.isRightButtonDown();

    if (! rightButton && layout.leftArrow.contains (pos))
    {
        scrollBy (-1);
        return;
    }
    if (! rightButton && layout.rightArrow.contains (pos))
    {
        scrollBy (1);
        return;
    }

    const int i = blockAt (pos);
    if (rightButton)
    {
        if (i >= 0)
        {
            const auto targets = targetIndicesFor (i);
            // The menu call returns at once, so the callback holds a SafePointer and skips the
            // result if the lane is gone. It also copies i and targets; id 0 means the menu was
            // dismissed.
            juce::Component::SafePointer<StreamLane> safe (this);
            buildBlockMenu (*stream, i, targets)
                .showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(),
                                [safe, i, targets] (int id)
                                {
                                    if (safe != nullptr && id != 0)
                                        safe->handleBlockMenuResult (id, i, targets);
                                });
        }
        return;
    }

    if (layout.addBox.contains (pos))
    {
        // The add box always appends at the end.
        if (onInsertNew)
            onInsertNew (stream->count);
        return;
    }

    if (i >= 0 && xBoxOf (layout.cards[(size_t)i]).contains (pos))
    {
        hoverIndex = -1;
        hoverOnXBox = false;
        if (onDelete)
            onDelete (i);
        return;
    }

    if (i >= 0 && e.mods.isCtrlDown())
    {
        // Selection waits for mouseUp so that a drag can become a copy instead. The grab offset is
        // kept for the drag image, and pressedIndex is cleared so mouseDrag starts no move.
        ctrlPressIndex = i;
        ctrlGrabOffset = pos - layout.cards[(size_t)i].getPosition();
        pressedIndex = -1;
        return;
    }

    if (i >= 0 && e.mods.isShiftDown() && primarySelection >= 0)
    {
        // Selects the range between the clicked block and the primary, leaving the primary as it
        // is: with primary 2, clicking 5 gives multi {3,4,5}.
        multiSelection.clear();
        for (int k = std::min (i, primarySelection); k <= std::max (i, primarySelection); ++k)
            if (k != primarySelection)
                multiSelection.push_back (k);
        if (onSelectionChanged)
            onSelectionChanged();
        pressedIndex = -1;
        repaint();
        return;
    }

    pressedIndex = i;
    moveGrabOffset = i >= 0 ? pos.x - layout.cards[(size_t)i].getX() : 0;
    const bool hadMulti = ! multiSelection.empty();
    multiSelection.clear();
    // Pressing the primary again keeps it and reports a change only if a multi-selection was
    // dropped. A press on empty space selects -1.
    if (i == primarySelection)
    {
        if (hadMulti)
        {
            if (onSelectionChanged)
                onSelectionChanged();
            repaint();
        }
        return;
    }
    primarySelection = i;
    if (onSelect)
        onSelect (i);
    repaint();
}

void StreamLane::mouseDrag (const juce::MouseEvent& e)
{
    if (stream == nullptr)
        return;
    // A copy drag starts on distance in any direction, but a move needs horizontal travel past the
    // threshold.
    if (ctrlPressIndex >= 0 && e.getDistanceFromDragStart() > kDragThreshold)
    {
        startCopyDrag (ctrlPressIndex);
        return;
    }
    if (pressedIndex < 0)
        return;
    if (moveSource < 0 && std::abs (juce::roundToInt (e.position.x - e.mouseDownPosition.x)) > kDragThreshold)
        moveSource = pressedIndex;
    if (moveSource >= 0)
    {
        layoutBlocks();
        dragX = e.getPosition().x;
        // The source card is skipped so its own midpoint does not shift the gap.
        dropGap = insertIndexAt (dragX, moveSource);
        repaint();
    }
}

StreamLane::CopyDrag StreamLane::makeCopyDrag (int pressed) const
{
    CopyDrag drag;
    if (stream == nullptr || pressed < 0 || pressed >= layout.count)
        return drag;
    // Copies the selection only when it is a touching run, otherwise just the pressed block; the
    // pressed block is always among the indices.
    drag.indices = targetIndicesFor (pressed);
    if (! isContiguousRun (drag.indices))
        drag.indices = {pressed};
    // A selection can outlive blocks that the editor has since removed.
    std::erase_if (drag.indices, [this] (int k) { return k < 0 || k >= layout.count; });
    drag.description = copyBlocksDescription (drag.indices);

    // The image lays the cards side by side, so the grab point moves right by each earlier card
    // and its gap. Copying {2,3,4} grabbed on 4 adds the widths of cards 2 and 3 plus two gaps.
    drag.grab = ctrlGrabOffset;
    int width = 0, height = 1;
    for (int k : drag.indices)
    {
        const auto& card = layout.cards[(size_t)k];
        if (k < pressed)
            drag.grab.x += card.getWidth() + kGap;
        width += card.getWidth() + (width > 0 ? kGap : 0);
        height = std::max (height, card.getHeight());
    }
    // At least one pixel wide, so the image is never empty.
    width = std::max (width, 1);

    // Drawn at twice the card size so the image stays sharp on high-density screens.
    drag.image = juce::Image (juce::Image::ARGB, width * 2, height * 2, true);
    juce::Graphics g (drag.image);
    g.addTransform (juce::AffineTransform::scale (2.0f));
    int x = 0;
    for (int k : drag.indices)
    {
        const auto& card = layout.cards[(size_t)k];
        drawBlock (g, {x, 0, card.getWidth(), std::max (card.getHeight(), 1)}, stream->blocks[(size_t)k], true, false, lefty);
        x += card.getWidth() + kGap;
    }
    return drag;
}

void StreamLane::startCopyDrag (int pressed)
{
    // Cleared first so that mouseUp does not also treat the press as a control-click.
    ctrlPressIndex = -1;
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
    if (container == nullptr || container->isDragAndDropActive())
        return;
    const auto drag = makeCopyDrag (pressed);
    if (drag.indices.empty())
        return;
    // The negated grab is passed as the image's offset from the pointer, and the 2.0 scale matches
    // the double-size image.
    const juce::Point<int> offset (-drag.grab.x, -drag.grab.y);
    container->startDragging (drag.description, this, juce::ScaledImage (drag.image, 2.0), false, &offset);
}

void StreamLane::mouseUp (const juce::MouseEvent&)
{
    pressedIndex = -1;
    if (ctrlPressIndex >= 0 && stream != nullptr)
    {
        const int c = ctrlPressIndex;
        ctrlPressIndex = -1;
        // A control-click without a drag makes the block primary when there is none, and otherwise
        // toggles it in the multi-selection. Clicking the primary itself toggles nothing.
        if (primarySelection < 0)
        {
            primarySelection = c;
            if (onSelect)
                onSelect (c);
        }
        else if (c != primarySelection)
        {
            const auto found = std::find (multiSelection.begin(), multiSelection.end(), c);
            if (found != multiSelection.end())
                multiSelection.erase (found);
            else
                multiSelection.push_back (c);
        }
        if (onSelectionChanged)
            onSelectionChanged();
        repaint();
    }
    ctrlPressIndex = -1;

    if (moveSource >= 0 || dropGap >= 0)
    {
        const int from = moveSource, gap = dropGap;
        moveSource = -1;
        dropGap = -1;
        if (from >= 0 && gap >= 0 && onMove)
        {
            // The gap counts positions in the old order, which shift by one once the source is
            // taken out ahead of them. From 1, gap 3 moves the block to index 2, while gaps 1 or 2
            // leave it in place.
            const int to = gap > from ? gap - 1 : gap;
            if (to != from)
                onMove (from, to);
        }
        repaint();
    }
}

void StreamLane::mouseMove (const juce::MouseEvent& e)
{
    if (stream == nullptr)
        return;
    layoutBlocks();
    const auto pos = e.getPosition();
    const int hover = blockAt (pos);
    const bool onXBox = hover >= 0 && xBoxOf (layout.cards[(size_t)hover]).contains (pos);
    const int arrow = layout.leftArrow.contains (pos) ? -1 : layout.rightArrow.contains (pos) ? 1 : 0;
    // Repaints only when something shown has changed.
    if (hover == hoverIndex && onXBox == hoverOnXBox && arrow == arrowHover)
        return;
    hoverIndex = hover;
    hoverOnXBox = onXBox;
    arrowHover = arrow;
    repaint();
}

void StreamLane::mouseExit (const juce::MouseEvent&)
{
    const bool wasShown = hoverIndex >= 0 || arrowHover != 0;
    hoverIndex = -1;
    hoverOnXBox = false;
    arrowHover = 0;
    if (wasShown)
        repaint();
}

void StreamLane::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (stream == nullptr)
        return;
    layoutBlocks();
    // Horizontal wheel motion wins over vertical, and a positive delta scrolls toward the start.
    const float delta = wheel.deltaX != 0.0f ? wheel.deltaX : wheel.deltaY;
    if (! std::isfinite (delta))
        return;
    scrollOffset -= (int)std::lround (delta * kWheelPixels);
    clampScroll();
    repaint();
}

bool StreamLane::isInterestedInDragSource (const SourceDetails& details)
{
    const auto text = details.description.toString();
    return text == kNewBlockDescription || text.startsWith (kCopyBlocksPrefix);
}

void StreamLane::itemDragMove (const SourceDetails& details)
{
    layoutBlocks();
    dropGap = insertIndexAt (details.localPosition.x, -1);
    repaint();
}

void StreamLane::itemDragExit (const SourceDetails&)
{
    dropGap = -1;
    repaint();
}

void StreamLane::itemDropped (const SourceDetails& details)
{
    layoutBlocks();
    const int gap = insertIndexAt (details.localPosition.x, -1);
    dropGap = -1;
    if (stream != nullptr)
    {
        const auto text = details.description.toString();
        // isInterestedInDragSource admits only the new-block and copy descriptions, so anything
        // without the copy prefix is a new block.
        if (! text.startsWith (kCopyBlocksPrefix))
        {
            if (onInsertNew)
                onInsertNew (gap);
        }
        else
        {
            // Indices are checked against the current block count, so stale ones are dropped.
            const auto indices = parseCopyBlocks (text, stream->count);
            if (! indices.empty() && onCopyBlocks)
                onCopyBlocks (indices, gap);
        }
    }
    repaint();
}
