/*
 * Undo and redo are forwarded to undoHistory, which reaches back into the processor through
 * UndoDocument for parameter values by index, the editor's stream and the modulation routes. A
 * stream restored through the document is published, so the audio thread and the saved state
 * follow it, and restored routes flag a macro resync. The gesture callbacks tell the history which
 * parameter index a drag began or ended on.
 */
#include "processor/VelmoraProcessor.h"

#include <algorithm>

void VelmoraProcessor::undo()
{
    undoHistory.undo();
}

void VelmoraProcessor::redo()
{
    undoHistory.redo();
}

int VelmoraProcessor::streamRestoreCount() const
{
    // A state restore's finishing step adds one to loadedStreams, so the count grows with undo
    // restores and loaded states alike.
    return undoHistory.streamRestoreCount() + loadedStreams.load (std::memory_order_relaxed);
}

void VelmoraProcessor::resetUndo()
{
    undoHistory.reset();
}

void VelmoraProcessor::commitModsEdit()
{
    undoHistory.modsEdited();
}

void VelmoraProcessor::beginUndoBatch()
{
    undoHistory.beginBatch();
}

void VelmoraProcessor::endUndoBatch()
{
    undoHistory.endBatch();
}

void VelmoraProcessor::pushUndoStep (velmora::UndoStep&& step)
{
    undoHistory.push (std::move (step));
}

bool VelmoraProcessor::isUndoExcluded (int parameterIndex) const
{
    // A negative index is never excluded; the rest is a linear search of the list.
    return parameterIndex >= 0 && std::find (undoExcludedIndices.begin(), undoExcludedIndices.end(), parameterIndex) !=
                                      undoExcludedIndices.end();
}

void VelmoraProcessor::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex)
{
    undoHistory.gestureBegan (parameterIndex);
}

void VelmoraProcessor::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex)
{
    undoHistory.gestureEnded (parameterIndex);
}

int VelmoraProcessor::UndoDocument::parameterCount() const
{
    return processor.getParameters().size();
}

float VelmoraProcessor::UndoDocument::parameterValue (int index) const
{
    // The index is not checked here and must lie in 0 to parameterCount() - 1.
    return processor.getParameters()[index]->getValue();
}

void VelmoraProcessor::UndoDocument::setParameterValue (int index, float value)
{
    // Notifying the host makes an undone value show as an ordinary parameter change.
    processor.getParameters()[index]->setValueNotifyingHost (value);
}

bool VelmoraProcessor::UndoDocument::isUndoExcluded (int index) const
{
    return processor.isUndoExcluded (index);
}

const velmora::Stream& VelmoraProcessor::UndoDocument::workingStream() const
{
    return processor.editorStream;
}

void VelmoraProcessor::UndoDocument::restoreStream (const velmora::Stream& stream)
{
    processor.editorStream = stream;
    // Publishing hands the stream to the audio thread, writes it into the state and tells the
    // history a stream was published.
    processor.publishStream();
}

juce::ValueTree VelmoraProcessor::UndoDocument::currentMods() const
{
    return processor.modulation.writeMods();
}

void VelmoraProcessor::UndoDocument::restoreMods (const juce::ValueTree& mods)
{
    processor.modulation.readMods (mods);
    // The restored targets stand: the macros' next tick adopts their values without moving them.
    processor.macroEngine.resyncPending = true;
}
