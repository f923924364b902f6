/*
 * Records undoable steps for a document's parameters, stream and mods, and replays them backward
 * or forward. Edits are compared with snapshots of the last known state. Stream and mods edits of
 * one kind made within mergeWindowMs merge, a parameter drag becomes one gesture step, and
 * everything between beginBatch and endBatch folds into one step. The mutex guards lists,
 * snapshots, depth and restoring, while canUndo and canRedo read atomics published under it.
 */
#include "processor/UndoHistory.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>

namespace velmora
{
namespace
{
// Parameter values closer than this are treated as equal, for gestures and for batches.
constexpr float unchangedTolerance = 1.0e-5f;

bool onMessageThread()
{
    return juce::MessageManager::existsAndIsCurrentThread();
}

// == is identity of the shared tree, so two invalid trees count as equal here, while one invalid
// tree against a valid one always differs.
bool routesDiffer (const juce::ValueTree& a, const juce::ValueTree& b)
{
    if (a == b)
        return false;
    return !a.isValid() || !b.isValid() || !a.isEquivalentTo (b);
}
} // namespace

UndoHistory::UndoHistory (Document& d, MillisecondClock c) : document (d), clock (std::move (c))
{
}

void UndoHistory::reset()
{
    // The copies are taken before locking, so the document is not called under the mutex.
    auto stream = std::make_shared<const Stream> (document.workingStream());
    auto mods = document.currentMods();
    const std::lock_guard lock (mutex);
    undoList.clear();
    redoList.clear();
    gestureStarts.clear();
    streamSnapshot = std::move (stream);
    modsSnapshot = std::move (mods);
    publishListsLocked();
}

void UndoHistory::streamPublished()
{
    // Off the message thread the edit is not recorded, but the snapshot below still follows it.
    const bool mayRecord = onMessageThread();
    auto current = std::make_shared<const Stream> (document.workingStream());
    const double now = clock();

    const std::lock_guard lock (mutex);
    if (mayRecord && !restoring && depth == 0 && streamSnapshot != nullptr && !(*current == *streamSnapshot))
    {
        if (canMerge (UndoStep::streamEdit, now))
        {
            // Merging keeps the oldest streamBefore and replaces only the after state and the
            // time.
            undoList.back().streamAfter = current;
            undoList.back().time = now;
        }
        else
        {
            UndoStep step;
            step.kind = UndoStep::streamEdit;
            step.time = now;
            step.streamBefore = streamSnapshot;
            step.streamAfter = current;
            pushLocked (std::move (step));
        }
    }
    // Inside a batch the snapshot stays at its pre-batch state until endBatch replaces it.
    if (depth == 0)
        streamSnapshot = std::move (current);
}

void UndoHistory::modsEdited()
{
    auto mods = document.currentMods();
    const double now = clock();

    const std::lock_guard lock (mutex);
    if (restoring || depth > 0)
    {
        // Restores and batches move the baseline without recording; applyStep and endBatch account
        // for those changes.
        modsSnapshot = mods;
        return;
    }
    if (modsSnapshot.isValid() && modsSnapshot.isEquivalentTo (mods))
        return;

    if (canMerge (UndoStep::modsEdit, now))
    {
        undoList.back().modsAfter = mods;
        undoList.back().time = now;
    }
    else
    {
        UndoStep step;
        step.kind = UndoStep::modsEdit;
        step.time = now;
        step.modsBefore = modsSnapshot;
        step.modsAfter = mods;
        pushLocked (std::move (step));
    }
    modsSnapshot = std::move (mods);
}

void UndoHistory::gestureBegan (int index)
{
    if (!onMessageThread() || index < 0 || index >= document.parameterCount())
        return;
    const float value = document.parameterValue (index);

    const std::lock_guard lock (mutex);
    if (restoring || depth > 0)
        return;
    auto entry = std::find_if (gestureStarts.begin(), gestureStarts.end(),
                               [index] (const auto& start) { return start.first == index; });
    // A repeated begin for the same index restarts the gesture from the current value.
    if (entry != gestureStarts.end())
        entry->second = value;
    else
        gestureStarts.emplace_back (index, value);
}

void UndoHistory::gestureEnded (int index)
{
    if (!onMessageThread())
        return;

    float startValue = 0.0f;
    {
        const std::lock_guard lock (mutex);
        if (restoring || depth > 0)
            return;
        auto entry = std::find_if (gestureStarts.begin(), gestureStarts.end(),
                                   [index] (const auto& start) { return start.first == index; });
        if (entry == gestureStarts.end())
            return;
        startValue = entry->second;
        // Once found, the start is erased even when the checks below drop the step.
        gestureStarts.erase (entry);
    }

    if (index < 0 || index >= document.parameterCount() || document.isUndoExcluded (index))
        return;
    const float value = document.parameterValue (index);
    if (std::abs (value - startValue) < unchangedTolerance)
        return;

    UndoStep step;
    step.kind = UndoStep::gesture;
    step.time = clock();
    step.params.push_back ({index, startValue, value});
    push (std::move (step));
}

void UndoHistory::beginBatch()
{
    const std::lock_guard lock (mutex);
    // Nested batches only count depth; the outermost begin alone captures the before state.
    if (++depth != 1)
        return;
    const int count = document.parameterCount();
    batchValues.resize ((size_t)count);
    for (int i = 0; i < count; ++i)
        batchValues[(size_t)i] = document.parameterValue (i);
    batchStream = std::make_shared<const Stream> (document.workingStream());
    batchMods = document.currentMods();
}

void UndoHistory::endBatch()
{
    const std::lock_guard lock (mutex);
    // An end without a begin is ignored, and inner ends only lower depth.
    if (depth < 1 || --depth > 0)
        return;

    UndoStep step;
    step.kind = UndoStep::batch;
    step.time = clock();

    const int count = std::min (document.parameterCount(), (int)batchValues.size());
    for (int i = 0; i < count; ++i)
    {
        const float value = document.parameterValue (i);
        const float before = batchValues[(size_t)i];
        if (std::abs (value - before) > unchangedTolerance && !document.isUndoExcluded (i))
            step.params.push_back ({i, before, value});
    }

    auto current = std::make_shared<const Stream> (document.workingStream());
    if (batchStream != nullptr && !(*batchStream == *current))
    {
        step.streamBefore = batchStream;
        step.streamAfter = current;
    }

    auto mods = document.currentMods();
    if (routesDiffer (batchMods, mods))
    {
        step.modsBefore = batchMods;
        step.modsAfter = mods;
    }

    // Moving the snapshots to the batch's end state keeps later streamPublished or modsEdited
    // calls from recording the batch's changes a second time.
    streamSnapshot = std::move (current);
    modsSnapshot = std::move (mods);
    batchValues.clear();
    batchStream.reset();
    batchMods = {};

    const bool changed =
        !step.params.empty() || step.streamAfter != nullptr || step.modsAfter.isValid() || step.modsBefore.isValid();
    if (changed && !restoring)
        pushLocked (std::move (step));
}

void UndoHistory::undo()
{
    UndoStep step;
    {
        const std::lock_guard lock (mutex);
        if (undoList.empty())
            return;
        // restoring stays set until the step sits on the other list, so edits the document reports
        // meanwhile only move snapshots.
        restoring = true;
        step = std::move (undoList.back());
        undoList.pop_back();
        publishListsLocked();
    }
    // applyStep takes the mutex itself, so it runs after the lock is released.
    applyStep (step, false);

    const std::lock_guard lock (mutex);
    redoList.push_back (std::move (step));
    restoring = false;
    publishListsLocked();
}

void UndoHistory::redo()
{
    UndoStep step;
    {
        const std::lock_guard lock (mutex);
        if (redoList.empty())
            return;
        restoring = true;
        step = std::move (redoList.back());
        redoList.pop_back();
        publishListsLocked();
    }
    applyStep (step, true);

    // Straight back onto the undo list: the remaining redo steps stay available.
    const std::lock_guard lock (mutex);
    undoList.push_back (std::move (step));
    restoring = false;
    publishListsLocked();
}

void UndoHistory::applyStep (const UndoStep& step, bool forward)
{
    const int count = document.parameterCount();
    const auto applyChange = [&] (const ParamChange& change)
    {
        if (change.index >= 0 && change.index < count)
            document.setParameterValue (change.index, forward ? change.after : change.before);
    };
    // Undo applies the changes in reverse, so for a repeated index the first-recorded before value
    // is the one left.
    if (forward)
        std::for_each (step.params.begin(), step.params.end(), applyChange);
    else
        std::for_each (step.params.rbegin(), step.params.rend(), applyChange);

    const auto& mods = forward ? step.modsAfter : step.modsBefore;
    if (mods.isValid())
    {
        // Mods are restored before the stream, and each snapshot is set to the restored state so
        // the change is not taken for a new edit.
        document.restoreMods (mods);
        const std::lock_guard lock (mutex);
        modsSnapshot = mods;
    }

    const auto& stream = forward ? step.streamAfter : step.streamBefore;
    if (stream != nullptr)
    {
        document.restoreStream (*stream);
        // The snapshot is read back from the document after restoring, so later comparisons use
        // exactly what it holds.
        auto restored = std::make_shared<const Stream> (document.workingStream());
        const std::lock_guard lock (mutex);
        streamSnapshot = std::move (restored);
        restoredStreams.fetch_add (1, std::memory_order_relaxed);
    }
}

void UndoHistory::push (UndoStep&& step)
{
    const std::lock_guard lock (mutex);
    pushLocked (std::move (step));
}

void UndoHistory::pushLocked (UndoStep&& step)
{
    undoList.push_back (std::move (step));
    // Trimming keeps the newest maxSteps: if maxSteps were 100, a list of 101 would lose only its
    // oldest step.
    if (undoList.size() > (size_t)maxSteps)
        undoList.erase (undoList.begin(), undoList.end() - maxSteps);
    // A new step makes the redo list unreachable, so it is cleared.
    redoList.clear();
    publishListsLocked();
}

void UndoHistory::publishListsLocked()
{
    // Relaxed atomics let canUndo and canRedo answer without the mutex; they are written only
    // while it is held.
    undoAvailable.store (!undoList.empty(), std::memory_order_relaxed);
    redoAvailable.store (!redoList.empty(), std::memory_order_relaxed);
}

bool UndoHistory::canMerge (int kind, double now) const
{
    // A non-empty redo list blocks merging, so an edit right after an undo starts its own step
    // instead of altering the one before the undone step. If mergeWindowMs were 500, edits 300 ms
    // apart would merge and 600 ms apart would not.
    return !undoList.empty() && undoList.back().kind == kind && redoList.empty() &&
           now - undoList.back().time < mergeWindowMs;
}

bool UndoHistory::canUndo() const
{
    return undoAvailable.load (std::memory_order_relaxed);
}

bool UndoHistory::canRedo() const
{
    return redoAvailable.load (std::memory_order_relaxed);
}

std::vector<UndoStep> UndoHistory::undoSteps() const
{
    const std::lock_guard lock (mutex);
    return undoList;
}

std::vector<UndoStep> UndoHistory::redoSteps() const
{
    const std::lock_guard lock (mutex);
    return redoList;
}

int UndoHistory::batchDepth() const
{
    const std::lock_guard lock (mutex);
    return depth;
}

bool UndoHistory::isRestoring() const
{
    const std::lock_guard lock (mutex);
    return restoring;
}

int UndoHistory::streamRestoreCount() const
{
    return restoredStreams.load (std::memory_order_relaxed);
}
} // namespace velmora
