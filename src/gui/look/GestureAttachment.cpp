/*
 * Wraps a parameter attachment with a flag that pairs each begin with exactly one end. Repeated
 * begins or ends do nothing, non-finite values never reach the attachment, and the destructor
 * closes a gesture still open. Because the destructor body runs before members are destroyed, the
 * attachment is still alive when it ends that gesture.
 */
#include "gui/look/GestureAttachment.h"

#include <cmath>

namespace velmora
{
GestureAttachment::GestureAttachment (juce::RangedAudioParameter& p, std::function<void (float)> onChange,
                                      juce::UndoManager* undoManager)
    : parameter (p), attachment (p, std::move (onChange), undoManager)
{
}

GestureAttachment::~GestureAttachment()
{
    endGesture();
}

void GestureAttachment::beginGesture()
{
    if (open)
        return;
    // The flag is set before the call, so a begin re-entered from inside the attachment returns at
    // once.
    open = true;
    attachment.beginGesture();
}

void GestureAttachment::setValueAsPartOfGesture (float plainValue)
{
    if (std::isfinite (plainValue))
        attachment.setValueAsPartOfGesture (plainValue);
}

void GestureAttachment::endGesture()
{
    if (!open)
        return;
    open = false;
    attachment.endGesture();
}

void GestureAttachment::setValueAsCompleteGesture (float plainValue)
{
    if (std::isfinite (plainValue))
        attachment.setValueAsCompleteGesture (plainValue);
}
} // namespace velmora
