#pragma once

#include "processor/MillisecondClock.h"
#include "processor/Stream.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace velmora
{
// One parameter moved by a step; values are normalised 0..1.
struct ParamChange
{
    int32_t index = 0;
    float before = 0.0f;
    float after = 0.0f;
};

// One entry of the history. Stored streams are never changed after they are stored, so steps
// may share them.
struct UndoStep
{
    enum Kind : int32_t
    {
        gesture = 0,
        streamEdit = 1,
        modsEdit = 2,
        batch = 3
    };

    std::vector<ParamChange> params;
    std::shared_ptr<const Stream> streamBefore, streamAfter;
    juce::ValueTree modsBefore, modsAfter;
    int32_t kind = gesture;
    double time = 0.0;
};

// The processor's own undo history: parameter gestures, stream edits and route edits, with
// compound actions bracketed as batches. Parameters, stream and routes stay with the owner,
// which the history reads and restores through a Document.
//
// Every operation is meant for the message thread, but a state restore on a host thread
// publishes a stream and resets the history; the history's members are therefore kept under a
// lock that is never held while the Document is asked to change anything.
class UndoHistory
{
public:
    static constexpr int maxSteps = 200;
    static constexpr double mergeWindowMs = 500.0;

    // What the history edits. The getters only read; the setters may call back into the
    // history (a restored stream is published again).
    struct Document
    {
        virtual ~Document() = default;
        virtual int parameterCount() const = 0;
        virtual float parameterValue (int index) const = 0;
        // Sets a normalised value and tells the host and the listeners.
        virtual void setParameterValue (int index, float value) = 0;
        virtual bool isUndoExcluded (int index) const = 0;
        virtual const Stream& workingStream() const = 0;
        // Copies the stream into the working stream and publishes it.
        virtual void restoreStream (const Stream&) = 0;
        virtual juce::ValueTree currentMods() const = 0;
        virtual void restoreMods (const juce::ValueTree&) = 0;
    };

    UndoHistory (Document&, MillisecondClock);

    // Empties both lists and the open gestures and takes fresh snapshots of stream and routes.
    void reset();
    // Called after every stream publish: records or merges a stream edit on the message thread.
    void streamPublished();
    // Called after every change of the modulation routes.
    void modsEdited();
    void gestureBegan (int parameterIndex);
    void gestureEnded (int parameterIndex);
    void beginBatch();
    void endBatch();
    void undo();
    void redo();
    void push (UndoStep&&);

    // Cheap questions for the editor's timer, asked many times a second: published values read
    // without the lock, so a tick never waits for a thread that holds it.
    bool canUndo() const;
    bool canRedo() const;
    std::vector<UndoStep> undoSteps() const;
    std::vector<UndoStep> redoSteps() const;
    int batchDepth() const;
    bool isRestoring() const;
    // Raised each time undo or redo restores a stream; the editor rebuilds its stream views on a change.
    int streamRestoreCount() const;

private:
    void pushLocked (UndoStep&&);
    // Publishes whether each list holds a step; called under the lock after every change of them.
    void publishListsLocked();
    bool canMerge (int kind, double now) const;
    void applyStep (const UndoStep&, bool forward);

    Document& document;
    MillisecondClock clock;

    mutable std::mutex mutex;
    std::vector<UndoStep> undoList, redoList;
    std::shared_ptr<const Stream> streamSnapshot;
    juce::ValueTree modsSnapshot;
    std::vector<std::pair<int32_t, float>> gestureStarts;
    int32_t depth = 0;
    std::vector<float> batchValues;
    std::shared_ptr<const Stream> batchStream;
    juce::ValueTree batchMods;
    bool restoring = false;
    std::atomic<bool> undoAvailable{false}, redoAvailable{false};
    std::atomic<int32_t> restoredStreams{0};
};
} // namespace velmora
