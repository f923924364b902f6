#pragma once

#include "processor/HostPool.h"
#include "processor/HostedSlot.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace velmora
{
// The three texts of one slot's saved section, as read for its restore.
struct HostedSlotState
{
    juce::String desc, file, state;
};

// The hosted VST3 instruments of the MIDI edition: the main slot (-1, every note) and six string
// slots (0..5, low E first, each its string's channel). Installs, removes, renders, compensates
// latency, and saves and restores the slots.
//
// Threads: install, removal, names and restores on the message thread; render on the audio
// thread (string slots on the worker pool); prepare and release on the host's thread; saving on
// the caller's thread. The audio thread only tries hostingLock once per block.
class HostedInstruments
{
public:
    static constexpr int mainSlot = -1;
    static constexpr int numStrings = 6;
    static constexpr int minBufferSamples = 4096;
    static constexpr int minBlockSize = 512;
    static constexpr size_t midiBytesReserved = 12296;

    // owner reports the latency and lends its play head; the hooks (the processor's
    // onCloseHostedWindows and onHostedChanged) are called only when set, on the message thread.
    HostedInstruments (juce::AudioProcessor& owner, const std::function<void()>& closeWindowsHook,
                       const std::function<void()>& changedHook);
    ~HostedInstruments();

    HostedInstruments (const HostedInstruments&) = delete;
    HostedInstruments& operator= (const HostedInstruments&) = delete;

    // The raw values of host_mode, midi_mode and midi_channel; any may be null (then 0, 0 and 1).
    void setParameters (const std::atomic<float>* hostMode, const std::atomic<float>* midiMode,
                        const std::atomic<float>* midiChannel);
    // 0 ("One", main slot) or 1 ("One per string").
    int hostMode() const;

    double hostedSampleRate() const { return sampleRate.load(); }
    int hostedBlockSize() const { return blockSize.load(); }

    // --- Message thread ------------------------------------------------------------------------
    // Takes the instance over (the caller's pointer is empty afterwards), prepares it and puts it
    // into the slot; a previous instance is released and deleted. Always true.
    bool install (std::unique_ptr<juce::AudioPluginInstance>& instance, const juce::PluginDescription& description,
                  int slot);
    void remove (int slot);
    // The name of a missing instrument (empty while the slot is loaded or has no saved section).
    juce::String slotName (int slot) const;
    bool isLoaded (int slot) const;
    bool isMissing (int slot) const;
    // The description of the slot's instrument (empty when none is loaded).
    juce::PluginDescription descriptionOf (int slot) const;
    // The loaded instance, for the editor's window; null when none. Message thread only.
    juce::AudioPluginInstance* instanceOf (int slot) const;

    // Reads the instances' latencies, sets the string slots' compensation and reports the
    // latency of the current mode to the owner.
    void updateLatency();

    // --- Preparation ---------------------------------------------------------------------------
    // Prepares every loaded instance and the compensation rings for the rate and block size and
    // starts the worker pool the first time. Off the message thread with an instance loaded, the
    // message thread is paused first: the returned lock keeps it paused until the caller drops it
    // (at the end of its own preparation).
    [[nodiscard]] std::unique_ptr<juce::MessageManagerLock> prepare (double sampleRate, int maximumBlockSize);
    void release();

    // --- Audio thread --------------------------------------------------------------------------
    // At the start of every block, ahead of the work before the render: lets the workers that the
    // string slots' batches need be awake by the time the batch comes.
    void beginBlock();
    // Renders the slots of the current mode from the block's outgoing MIDI into the first two
    // output channels (the main slot replaces them, the string slots add into cleared ones).
    void render (juce::AudioBuffer<float>& output, const juce::MidiBuffer& midi);
    // The next render of each side starts with All Notes Off on channels 1..16.
    void requestReset();

    // --- State ---------------------------------------------------------------------------------
    // The "HOSTED" and "HOSTED6" sections as the slots stand; either is invalid when it would be
    // empty.
    struct Sections
    {
        juce::ValueTree main, strings;
    };
    // Asks every loaded instance for its state, on the caller's thread. The framework's VST3
    // hosting waits for the message thread inside that call: the caller must hold no lock that
    // the message thread may wait for.
    Sections captureState() const;
    // Replaces the "HOSTED" and "HOSTED6" children of the processor's state tree.
    static void placeState (juce::ValueTree& stateTree, const Sections& sections);
    void writeState (juce::ValueTree& stateTree) const { placeState (stateTree, captureState()); }
    // Restore the slots from a restored state's "HOSTED" or "HOSTED6" child (invalid when absent).
    // Off the message thread they are posted there and do nothing if this object is gone by then.
    void restoreMain (const juce::ValueTree& section);
    void restoreStrings (const juce::ValueTree& section);
    // Loads the instrument a section names into a slot, or leaves the slot missing. Message thread.
    void restoreSlot (const HostedSlotState& texts, int slot);

    // The bytes of a hosted "state" text (the framework's size-prefixed Base64 form), or nothing
    // when it does not decode; a size prefix the payload cannot hold is refused before anything
    // is allocated.
    static std::optional<juce::MemoryBlock> decodeState (const juce::String& text);
    // False for this program's own plug-in and for anything that is not an instrument.
    static bool canHost (const juce::PluginDescription& description);

    HostPool& pool() { return workers; }
    const HostPool& pool() const { return workers; }

private:
    HostedSlot& slotFor (int slot);
    const HostedSlot& slotFor (int slot) const;
    static bool isString (int slot) { return slot >= 0 && slot < numStrings; }
    void notifyChanged() const;
    void renderMain (juce::AudioBuffer<float>& output, const juce::MidiBuffer& midi, int numOut);
    void renderStrings (juce::AudioBuffer<float>& output, const juce::MidiBuffer& midi, int numOut);
    void sizeBuffer (HostedSlot& slot);
    template <typename Fn> void onMessageThread (Fn&& fn);

    juce::AudioProcessor& owner;
    const std::function<void()>& closeWindows;
    const std::function<void()>& changed;
    const std::atomic<float>* hostModeValue = nullptr;
    const std::atomic<float>* midiModeValue = nullptr;
    const std::atomic<float>* midiChannelValue = nullptr;

    HostedSlot mainSlotData;
    std::array<HostedSlot, numStrings> strings;
    juce::SpinLock hostingLock;
    // Guards which instance, description and saved section each slot holds, so that a save on
    // another thread can take a reference while the message thread exchanges them. The audio
    // thread never takes it.
    mutable std::mutex ownership;
    std::atomic<double> sampleRate{48000.0};
    std::atomic<int> blockSize{minBlockSize};

    // Audio thread only.
    bool mainResetPending = false;
    bool stringsResetPending = false;
    int lastHostMode = -1;

    std::shared_ptr<int> aliveToken = std::make_shared<int> (0);
    HostPool workers;
};
} // namespace velmora
