/*
 * Hosts plug-in instruments in one main slot and six string slots, and moves them between the
 * message, preparing and audio threads. install() and remove() allocate or release everything
 * outside the locks and exchange a slot's instance, buffers and delay rings while holding both the
 * ownership mutex and the hosting spin lock. The audio thread only tries the spin lock, so it
 * either sees a whole slot or skips the block. render() picks a side from the host mode: the main
 * slot runs in chunks on the calling thread; for each chunk the string slots become jobs that the
 * worker pool runs, and their buffers are then summed into the output.
 */
#include "processor/HostedInstruments.h"

#include "platform/ScopedSpinLock.h"

#include <cmath>

namespace velmora
{
namespace
{
// Plug-ins expect to be deleted on the message thread. A state save on another thread can end up
// holding the last reference; the deletion is then posted.
void deleteOnMessageThread (juce::AudioPluginInstance* instance)
{
    // With no message manager, or when already on its thread, the instance is deleted here;
    // otherwise the lambda holds the raw pointer until the message thread deletes it.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
    {
        delete instance;
        return;
    }
    juce::MessageManager::callAsync ([instance] { delete instance; });
}

int clampLatency (int samples)
{
    // A negative latency becomes 0, and anything above HostedSlot::maxCompensation is cut to that
    // bound.
    return juce::jlimit (0, HostedSlot::maxCompensation, samples);
}

int roundedValue (const std::atomic<float>* value, int fallback)
{
    // Rounds the parameter's raw float to the nearest int, e.g. 0.6 gives 1; a null pointer gives
    // the fallback.
    return value != nullptr ? static_cast<int> (std::lroundf (value->load (std::memory_order_relaxed))) : fallback;
}

// Only the instance's first output bus is used: stereo where it can, else mono, else whatever
// enabling every bus gives.
void chooseLayout (juce::AudioPluginInstance& instance)
{
    // Inputs and every output bus after the first are disabled, so only bus 0 is tried, with
    // stereo first and then mono.
    auto layout = instance.getBusesLayout();
    for (auto& input : layout.inputBuses)
        input = juce::AudioChannelSet::disabled();
    for (int i = 1; i < layout.outputBuses.size(); ++i)
        layout.outputBuses.getReference (i) = juce::AudioChannelSet::disabled();

    if (!layout.outputBuses.isEmpty())
    {
        for (const auto& set : {juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono()})
        {
            layout.outputBuses.getReference (0) = set;
            if (instance.setBusesLayout (layout))
            {
                // A layout that is accepted but yields no output channels ends the search and
                // falls through to enabling every bus, as does rejection of both layouts.
                if (instance.getTotalNumOutputChannels() > 0)
                    return;
                break;
            }
        }
    }
    instance.enableAllBuses();
}

int bufferChannelsFor (const juce::AudioPluginInstance& instance)
{
    // processBlock uses one buffer for input and output, so it needs the larger of the two channel
    // counts and never fewer than 2; a mono instrument still gets 2 channels.
    return std::max ({2, instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()});
}

void addAllNotesOff (juce::MidiBuffer& midi)
{
    for (int channel = 0; channel < 16; ++channel)
    {
        // Controller 123 (All Notes Off), value 0, on each channel 0..15, all at sample 0.
        const juce::uint8 bytes[] = {static_cast<juce::uint8> (0xb0 | channel), 123, 0};
        midi.addEvent (bytes, 3, 0);
    }
}

// Copies the events of [start, start + length) that keep() accepts, at their offset in the chunk.
template <typename Keep>
void addChunkEvents (juce::MidiBuffer& dest, const juce::MidiBuffer& source, int start, int length, Keep keep)
{
    // Events are sorted by position, so the search starts at the first event at or after start and
    // stops at the first one past the chunk. With start 512 and length 512, an event at 700 lands
    // at 188.
    for (auto it = source.findNextSamplePosition (start); it != source.cend(); ++it)
    {
        const auto event = *it;
        if (event.samplePosition >= start + length)
            break;
        // Events with no bytes are skipped before data[0] is read.
        if (event.numBytes > 0 && keep (event.data[0], event))
            dest.addEvent (event.data, event.numBytes, event.samplePosition - start);
    }
}
} // namespace

HostedInstruments::HostedInstruments (juce::AudioProcessor& ownerProcessor,
                                      const std::function<void()>& closeWindowsHook,
                                      const std::function<void()>& changedHook)
    : owner (ownerProcessor), closeWindows (closeWindowsHook), changed (changedHook)
{
}

HostedInstruments::~HostedInstruments()
{
    // The workers are joined before any member is destroyed, so no slot job can still be running
    // on a worker.
    workers.stopWorkers();
    // Pending posted restores check this token and do nothing once it has expired.
    aliveToken.reset();
}

void HostedInstruments::setParameters (const std::atomic<float>* hostMode, const std::atomic<float>* midiMode,
                                       const std::atomic<float>* midiChannel)
{
    hostModeValue = hostMode;
    midiModeValue = midiMode;
    midiChannelValue = midiChannel;
}

int HostedInstruments::hostMode() const
{
    // Rounds to the nearest int and clamps to 0..1; without a parameter the mode is 0.
    return juce::jlimit (0, 1, roundedValue (hostModeValue, 0));
}

HostedSlot& HostedInstruments::slotFor (int slot)
{
    // Any index outside 0..5, including mainSlot (-1), selects the main slot.
    return isString (slot) ? strings[static_cast<size_t> (slot)] : mainSlotData;
}

const HostedSlot& HostedInstruments::slotFor (int slot) const
{
    return isString (slot) ? strings[static_cast<size_t> (slot)] : mainSlotData;
}

void HostedInstruments::notifyChanged() const
{
    if (changed)
        changed();
}

bool HostedInstruments::install (std::unique_ptr<juce::AudioPluginInstance>& instance,
                                 const juce::PluginDescription& description, int slot)
{
    jassert (instance != nullptr);
    chooseLayout (*instance);
    // The instance is prepared while only this thread can reach it.
    instance->prepareToPlay (sampleRate.load(), blockSize.load());

    // Everything the slot needs is allocated before the lock is taken.
    const int samples = std::max (blockSize.load(), minBufferSamples);
    juce::AudioBuffer<float> buffer (bufferChannelsFor (*instance), samples);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.ensureSize (midiBytesReserved);
    HostedSlot rings;
    if (isString (slot))
        rings.prepareDelay (samples);
    // The custom deleter means that whichever reference is dropped last, on whatever thread,
    // routes the deletion through deleteOnMessageThread.
    std::shared_ptr<juce::AudioPluginInstance> incoming (instance.release(), deleteOnMessageThread);
    juce::PluginDescription descriptionCopy (description);

    // The hook runs before the exchange, while the outgoing instance still exists.
    if (closeWindows)
        closeWindows();

    auto& target = slotFor (slot);
    {
        // Mutex first, then spin lock, as in remove(). While the spin lock is held, the audio
        // thread's try-lock fails, so it never renders a half-exchanged slot.
        const std::lock_guard<std::mutex> owned (ownership);
        const velmora::ScopedSpinLock lock (hostingLock);
        // These are swaps, not assignments, so the previous instance, buffer, MIDI and rings end
        // up in the locals and are freed after the locks are released.
        std::swap (target.instance, incoming);
        std::swap (target.description, descriptionCopy);
        std::swap (target.buffer, buffer);
        std::swap (target.midi, midi);
        if (isString (slot))
        {
            std::swap (target.delayLeft, rings.delayLeft);
            std::swap (target.delayRight, rings.delayRight);
            // The new rings are empty, so writing restarts at the beginning.
            target.delayWrite = 0;
        }
        // Clearing the saved section means the slot no longer counts as missing.
        target.savedState = {};
    }

    // incoming now holds the previous instance, or null for an empty slot. It is released outside
    // the locks, and the reset drops this thread's reference.
    if (incoming != nullptr)
        incoming->releaseResources();
    incoming.reset();

    updateLatency();
    notifyChanged();
    return true;
}

void HostedInstruments::remove (int slot)
{
    auto& target = slotFor (slot);
    std::shared_ptr<juce::AudioPluginInstance> outgoing;
    bool hadSavedState = false;
    {
        const std::lock_guard<std::mutex> owned (ownership);
        // The saved section is forgotten even when no instance is loaded, so a missing slot
        // becomes empty; only an actual change triggers notifyChanged.
        hadSavedState = target.savedState.isValid();
        target.savedState = {};
    }

    if (target.instance != nullptr)
    {
        if (closeWindows)
            closeWindows();
        {
            const std::lock_guard<std::mutex> owned (ownership);
            const velmora::ScopedSpinLock lock (hostingLock);
            std::swap (target.instance, outgoing);
            target.description = {};
        }
        // Release and deletion happen after both locks are released, as in install().
        outgoing->releaseResources();
        outgoing.reset();
        updateLatency();
        notifyChanged();
    }
    else if (hadSavedState)
    {
        notifyChanged();
    }
}

bool HostedInstruments::isLoaded (int slot) const
{
    return slotFor (slot).instance != nullptr;
}

bool HostedInstruments::isMissing (int slot) const
{
    const auto& target = slotFor (slot);
    return target.instance == nullptr && target.savedState.isValid();
}

juce::PluginDescription HostedInstruments::descriptionOf (int slot) const
{
    return slotFor (slot).description;
}

juce::AudioPluginInstance* HostedInstruments::instanceOf (int slot) const
{
    return slotFor (slot).instance.get();
}

juce::String HostedInstruments::slotName (int slot) const
{
    const auto& target = slotFor (slot);
    // Only a missing slot has a name: one with a saved section and no instance.
    if (!target.savedState.isValid() || target.instance != nullptr)
        return {};

    juce::PluginDescription description;
    // The name comes from the saved description when present, otherwise from the file name without
    // its extension, otherwise a generic phrase.
    if (const auto xml = juce::parseXML (target.savedState.getProperty ("desc").toString()))
        description.loadFromXml (*xml);
    if (description.name.isNotEmpty())
        return description.name;

    // The state may come from a system with either kind of separator.
    const auto file = target.savedState.getProperty ("file").toString();
    if (file.isEmpty())
        return "an instrument";
    // When no separator is found the index is -1, and +1 keeps the whole text;
    // "C:\Plugins\Foo.vst3" gives "Foo".
    const auto fileName = file.substring (file.lastIndexOfAnyOf ("/\\") + 1);
    const int dot = fileName.lastIndexOfChar ('.');
    return dot >= 0 ? fileName.substring (0, dot) : fileName;
}

void HostedInstruments::updateLatency()
{
    // With string latencies of 0, 64 and 128, the maximum is 128 and the compensations are 128, 64
    // and 0; empty slots get 0, so every loaded string lines up with the slowest one.
    int maxStringLatency = 0;
    int mainLatency = 0;
    {
        const std::lock_guard<std::mutex> owned (ownership);
        for (auto& slot : strings)
        {
            slot.latency = slot.instance != nullptr ? clampLatency (slot.instance->getLatencySamples()) : 0;
            maxStringLatency = std::max (maxStringLatency, slot.latency);
        }
        for (auto& slot : strings)
            slot.compensation.store (slot.instance != nullptr ? clampLatency (maxStringLatency - slot.latency) : 0,
                                     std::memory_order_relaxed);
        if (mainSlotData.instance != nullptr)
            mainLatency = clampLatency (mainSlotData.instance->getLatencySamples());
    }

    // String mode reports the slowest string, and main mode reports the main instance. Without a
    // host-mode parameter the main latency is reported, and the owner is only touched when the
    // value changes.
    const int reported = hostModeValue != nullptr && hostMode() > 0 ? maxStringLatency : mainLatency;
    if (reported != owner.getLatencySamples())
        owner.setLatencySamples (reported);
}

void HostedInstruments::sizeBuffer (HostedSlot& slot)
{
    slot.buffer.setSize (bufferChannelsFor (*slot.instance), std::max (blockSize.load(), minBufferSamples));
}

std::unique_ptr<juce::MessageManagerLock> HostedInstruments::prepare (double rate, int maximumBlockSize)
{
    // A rate of 1 or below falls back to 48000, and the block size is raised to at least 512.
    sampleRate = rate > 1.0 ? rate : 48000.0;
    blockSize = std::max (maximumBlockSize, minBlockSize);

    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    // The message thread only needs pausing when something is loaded and this call is made off
    // that thread.
    const bool pauseMessageThread = messageManager != nullptr && !messageManager->isThisTheMessageThread();

    std::unique_ptr<juce::MessageManagerLock> messageLock;
    hostingLock.enter();
    const bool anyLoaded =
        mainSlotData.instance != nullptr ||
        std::any_of (strings.begin(), strings.end(), [] (const HostedSlot& slot) { return slot.instance != nullptr; });
    if (anyLoaded && pauseMessageThread)
    {
        // Never wait for the message thread while holding the lock it may be waiting for.
        hostingLock.exit();
        messageLock = std::make_unique<juce::MessageManagerLock>();
        hostingLock.enter();
    }

    if (mainSlotData.instance != nullptr)
    {
        mainSlotData.instance->prepareToPlay (sampleRate.load(), blockSize.load());
        sizeBuffer (mainSlotData);
    }
    for (auto& slot : strings)
    {
        // Rings are prepared for every string slot, loaded or not, so a later install finds them
        // sized.
        slot.prepareDelay (std::max (blockSize.load(), minBufferSamples));
        if (slot.instance != nullptr)
        {
            slot.instance->prepareToPlay (sampleRate.load(), blockSize.load());
            sizeBuffer (slot);
            slot.latency = clampLatency (slot.instance->getLatencySamples());
        }
    }

    if (!workers.hasWorkers())
        workers.startWorkers (HostPool::workerCountFor (juce::SystemStats::getNumCpus()));
    hostingLock.exit();

    // Called after the spin lock is released: elsewhere the ownership mutex is taken before the
    // spin lock, never after it.
    updateLatency();
    return messageLock;
}

void HostedInstruments::release()
{
    const velmora::ScopedSpinLock lock (hostingLock);
    if (mainSlotData.instance != nullptr)
        mainSlotData.instance->releaseResources();
    for (auto& slot : strings)
        if (slot.instance != nullptr)
            slot.instance->releaseResources();
}

void HostedInstruments::requestReset()
{
    // Each flag is consumed by the first chunk of the next render of its side.
    mainResetPending = true;
    stringsResetPending = true;
}

void HostedInstruments::beginBlock()
{
    // The pool starts its workers under this lock as well.
    const juce::SpinLock::ScopedTryLockType lock (hostingLock);
    // If the lock is busy, this block's timing and early wake are skipped and the pool falls back
    // to being woken by the batch.
    if (lock.isLocked())
        workers.beginBlock();
}

void HostedInstruments::render (juce::AudioBuffer<float>& output, const juce::MidiBuffer& midi)
{
    const int mode = hostMode();
    // On a mode switch, the side that was playing gets All Notes Off at its next render, so no
    // note hangs. The initial -1 requests no reset on the first render.
    if (mode != lastHostMode)
    {
        if (lastHostMode == 0)
            mainResetPending = true;
        else if (lastHostMode == 1)
            stringsResetPending = true;
        lastHostMode = mode;
    }

    // At most the first two output channels are written.
    const int numOut = std::min (2, output.getNumChannels());
    const juce::SpinLock::ScopedTryLockType lock (hostingLock);
    if (!lock.isLocked())
    {
        // The skipped block may have switched notes off: start the next render clean.
        (mode == 0 ? mainResetPending : stringsResetPending) = true;
        return;
    }
    if (mode == 0)
        renderMain (output, midi, numOut);
    else
        renderStrings (output, midi, numOut);
}

void HostedInstruments::renderMain (juce::AudioBuffer<float>& output, const juce::MidiBuffer& midi, int numOut)
{
    auto* instance = mainSlotData.instance.get();
    auto& buffer = mainSlotData.buffer;
    // With no instance or no buffer, the output is left as it came in.
    if (instance == nullptr || buffer.getNumSamples() < 1)
        return;

    instance->setPlayHead (owner.getPlayHead());
    instance->setNonRealtime (owner.isNonRealtime());
    const int n = output.getNumSamples();
    // If the host delivers more than it prepared for, the block is split. For example, with a
    // prepared size of 512 and a 1024-sample block, there are two chunks of 512.
    const int chunk = std::min (blockSize.load (std::memory_order_relaxed), buffer.getNumSamples());
    const int sourceChannels = std::max (1, instance->getTotalNumOutputChannels());
    // In "Per string" MIDI the expression is per string channel; one instrument would hear it as
    // bends and brightness moves of every note.
    const bool dropExpression = roundedValue (midiModeValue, 0) == 1;

    for (int start = 0; start < n; start += chunk)
    {
        const int length = std::min (n - start, chunk);
        // Wraps the slot buffer's own channel pointers at the chunk length, so no allocation
        // happens on the audio thread.
        juce::AudioBuffer<float> render (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), length);
        render.clear();

        auto& events = mainSlotData.midi;
        events.clear();
        if (mainResetPending && start == 0)
            addAllNotesOff (events);
        addChunkEvents (events, midi, start, length,
                        [dropExpression] (juce::uint8 status, const auto& event)
                        {
                            if (!dropExpression)
                                return true;
                            // Pitch bend (0xE0) and controller 74 are dropped.
                            const bool pitchBend = (status & 0xf0) == 0xe0;
                            const bool brightness =
                                (status & 0xf0) == 0xb0 && event.numBytes > 1 && event.data[1] == 74;
                            return !pitchBend && !brightness;
                        });

        instance->processBlock (render, events);

        for (int channel = 0; channel < numOut; ++channel)
        {
            // If the instance left the buffer marked as cleared, the output is zeroed instead of
            // copied. A mono source maps channel 1 to its channel 0.
            if (render.hasBeenCleared())
                output.clear (channel, start, length);
            else
                output.copyFrom (channel, start, render, std::min (sourceChannels - 1, channel), 0, length);
        }
    }
    // All Notes Off only goes into the first chunk, so the flag is cleared once every chunk has
    // run.
    mainResetPending = false;
}

void HostedInstruments::renderStrings (juce::AudioBuffer<float>& output, const juce::MidiBuffer& midi, int numOut)
{
    const int n = output.getNumSamples();
    // The string outputs are added, so the channels start at zero.
    for (int channel = 0; channel < numOut; ++channel)
        output.clear (channel, 0, n);

    // The chunk is the smallest buffer among the loaded strings, which keeps every string's chunk
    // the same length.
    int chunk = blockSize.load (std::memory_order_relaxed);
    for (auto& slot : strings)
        if (slot.instance != nullptr && slot.buffer.getNumSamples() >= 1)
            chunk = std::min (chunk, slot.buffer.getNumSamples());

    // The base channel is capped at 11, so the sixth string's channel is at most 16; a base of 1
    // puts the strings on channels 1..6.
    const int baseChannel = juce::jlimit (1, 11, roundedValue (midiChannelValue, 1));
    auto* playHead = owner.getPlayHead();
    const bool nonRealtime = owner.isNonRealtime();

    for (int start = 0; start < n; start += chunk)
    {
        const int length = std::min (n - start, chunk);
        std::array<void*, numStrings> jobs{};
        int jobCount = 0;
        for (int string = 0; string < numStrings; ++string)
        {
            auto& slot = strings[static_cast<size_t> (string)];
            // A loaded slot whose buffer is too short for this chunk is left out of the batch.
            if (slot.instance == nullptr || slot.buffer.getNumSamples() < length)
                continue;
            slot.instance->setPlayHead (playHead);
            slot.instance->setNonRealtime (nonRealtime);
            slot.renderLength = length;
            slot.midi.clear();
            if (stringsResetPending && start == 0)
                addAllNotesOff (slot.midi);
            const int channel = juce::jlimit (1, 16, string + baseChannel);
            addChunkEvents (slot.midi, midi, start, length,
                            [channel] (juce::uint8 status, const auto&)
                            { return status >= 0xf0 || (status & 0x0f) + 1 == channel; });
            jobs[static_cast<size_t> (jobCount++)] = &slot;
        }

        // Returns only once every job has finished, so the slot buffers can be read below. A batch
        // of 0 or 1 jobs runs on this thread.
        workers.runBatch (renderHostedSlot, jobs.data(), jobCount);

        for (int job = 0; job < jobCount; ++job)
        {
            const auto& slot = *static_cast<HostedSlot*> (jobs[static_cast<size_t> (job)]);
            if (length < 1 || slot.renderedSilence)
                continue;
            const int sourceChannels = std::max (1, slot.instance->getTotalNumOutputChannels());
            for (int channel = 0; channel < numOut; ++channel)
                output.addFrom (channel, start, slot.buffer, std::min (sourceChannels - 1, channel), 0, length);
        }
    }
    stringsResetPending = false;
}
} // namespace velmora
