#include "processor/VelmoraProcessor.h"

#include "platform/ScopedSpinLock.h"

namespace
{
// The framework's strings share their text between copies through a reference count. Names that
// cross between threads are copied as fresh text under the state lock, so no text is ever shared
// by two threads and only its owner frees it.
juce::String ownCopy (const juce::String& text)
{
    return juce::String::fromUTF8 (text.toRawUTF8());
}

velmora::NamedRoll ownCopy (const velmora::NamedRoll& named)
{
    return {named.roll, ownCopy (named.name), named.user};
}

VelmoraProcessor::UiMemory ownCopy (const VelmoraProcessor::UiMemory& memory)
{
    return {ownCopy (memory.progName), memory.progUser, ownCopy (memory.soundName), memory.soundUser};
}
} // namespace

void VelmoraProcessor::publishStream()
{
    {
        const velmora::ScopedSpinLock handOver (streamLock);
        pendingStream = editorStream;
    }
    streamPending.store (true, std::memory_order_release);

    {
        // The thread that publishes has just edited the stream, so it may read it here.
        const juce::ScopedLock lock (stateLock);
        stateStream = editorStream;
        writeStreamState();
    }
    undoHistory.streamPublished();
}

void VelmoraProcessor::writeStreamState()
{
    const juce::ScopedLock lock (stateLock);
    // Off the message thread the editor may be halfway through an edit of its stream; the state
    // then keeps the stream as last published, which every finished edit is.
    if (juce::MessageManager::existsAndIsCurrentThread())
        stateStream = editorStream;
    replaceStateSection (velmora::streamToTree (stateStream));
}

bool VelmoraProcessor::takePendingStream()
{
    if (!streamPending.load (std::memory_order_acquire) || !streamLock.tryEnter())
        return false;
    audioStream = pendingStream;
    streamPending.store (false, std::memory_order_relaxed);
    streamLock.exit();
    return true;
}

void VelmoraProcessor::setRoll (const velmora::Roll& newRoll, const juce::String& name, int user)
{
    const juce::ScopedLock lock (stateLock);
    adoptRoll (newRoll, name, user);
    writeRollState();
}

void VelmoraProcessor::adoptRoll (const velmora::Roll& newRoll, const juce::String& name, int user)
{
    const juce::ScopedLock lock (stateLock);
    roll.roll = newRoll;
    roll.name = ownCopy (name);
    roll.user = user != 0;
    for (size_t i = 0; i < audioRollSteps.size(); ++i)
        audioRollSteps[i].store (newRoll.steps[i], std::memory_order_relaxed);
    audioRollLength.store (newRoll.len == 6 ? 6 : 8, std::memory_order_relaxed);
    publishShownNames();
}

void VelmoraProcessor::writeRollState()
{
    const juce::ScopedLock lock (stateLock);
    replaceStateSection (velmora::rollToTree (roll));
}

velmora::NamedRoll VelmoraProcessor::currentRoll() const
{
    const juce::ScopedLock lock (stateLock);
    return ownCopy (roll);
}

void VelmoraProcessor::setUiProgression (const juce::String& name, bool user)
{
    const juce::ScopedLock lock (stateLock);
    ui.progName = ownCopy (name);
    ui.progUser = user;
    publishShownNames();
}

void VelmoraProcessor::setUiSound (const juce::String& name, bool user)
{
    const juce::ScopedLock lock (stateLock);
    ui.soundName = ownCopy (name);
    ui.soundUser = user;
    publishShownNames();
}

VelmoraProcessor::UiMemory VelmoraProcessor::uiMemory() const
{
    const juce::ScopedLock lock (stateLock);
    return ownCopy (ui);
}

void VelmoraProcessor::publishShownNames()
{
    ShownNames copy{ownCopy (ui), ownCopy (roll)};
    {
        const velmora::ScopedSpinLock lock (shownNamesLock);
        std::swap (shownNames, copy);
        // Counted inside the lock: a reader that sees the new count and then gets the lock reads
        // the new copy.
        shownNamesChanges.fetch_add (1, std::memory_order_relaxed);
    }
}

std::optional<VelmoraProcessor::ShownNames> VelmoraProcessor::tryShownNames() const
{
    const juce::SpinLock::ScopedTryLockType lock (shownNamesLock);
    if (!lock.isLocked())
        return std::nullopt;
    return ShownNames{ownCopy (shownNames.ui), ownCopy (shownNames.roll)};
}

void VelmoraProcessor::replaceStateSection (const juce::ValueTree& section)
{
    const juce::ScopedLock lock (stateLock);
    velmora::replaceSection (parameters.state, section);
}
