#pragma once

#include "engine/EffectsChain.h"
#include "engine/InstrumentVoices.h"
#include "engine/ModulationSources.h"
#include "parameters/FmBank.h"
#include "parameters/FmVoiceSlots.h"
#include "parameters/MacroEngine.h"
#include "parameters/MidiCcMap.h"
#include "parameters/ModulationState.h"
#include "parameters/SoundPatch.h"
#include "processor/EventScheduler.h"
#include "processor/HostedInstruments.h"
#include "processor/InstrumentFxInputs.h"
#include "processor/MidiClockIn.h"
#include "processor/MidiNoteTracker.h"
#include "processor/MillisecondClock.h"
#include "processor/NoteEvent.h"
#include "processor/ParameterCache.h"
#include "processor/StateSections.h"
#include "processor/Stream.h"
#include "processor/SubBlockEvents.h"
#include "processor/Transport.h"
#include "processor/UndoHistory.h"
#include "platform/MidiBridge.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// The audio processor of both editions: one instance per program or plug-in instance. It owns
// the whole model; the editor exists only while its window is open and works through it.
class VelmoraProcessor : public juce::AudioProcessor, public juce::AudioProcessorListener
{
public:
    VelmoraProcessor();
    ~VelmoraProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    double getTailLengthSeconds() const override { return 3.0; }
    bool acceptsMidi() const override { return true; }
    // Only the MIDI edition sends MIDI; the standalone settings offer MIDI outputs only there.
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex) override;

    bool isStandalone() const { return wrapperType == wrapperType_Standalone; }
    // 0 "One" or 1 "One per string"; 0 where the edition has no hosting.
    int hostMode() const;

    // Replaces the time source of everything that measures time; tests drive it by hand.
    void setClock (velmora::MillisecondClock);

    //==============================================================================
    // The song. Views edit editorStream in place on the message thread and then publish it:
    // the copy goes to the audio thread, into the "STREAM" section and into the undo history.
    void publishStream();
    // Rewrites the "STREAM" section of the state from the stream last published. Like every write
    // into the shared state tree, on the message thread only: the framework writes knob values
    // into that tree from its timer there, under a lock of its own that it takes nowhere else but
    // in replaceState and copyState.
    void writeStreamState();
    // Audio thread: one attempt to take a newer published stream; true when it was taken.
    bool takePendingStream();
    const velmora::Stream& playingStream() const { return audioStream; }

    // The roll as the editor sees it, with the name it was chosen under and its library origin.
    void setRoll (const velmora::Roll&, const juce::String& name, int user);
    void writeRollState();
    velmora::NamedRoll currentRoll() const;

    // The editor's window size, "uiW" and "uiH" on the state tree, read and written under
    // stateLock so that a host saving or restoring on another thread never meets half a write. A
    // stored value that is not a finite number reads as absent.
    struct SavedEditorSize
    {
        std::optional<double> width, height;
    };
    SavedEditorSize savedEditorSize() const;
    // Sets each property only when its value differs, so an unchanged size notifies no listener.
    void storeEditorSize (int width, int height);
    // A pitch knob's snap mode, "pitchmode_" + its parameter id, under stateLock the same way: a
    // stored value that is not a number reads as 0, others are clamped to 0..2. Stored only when
    // it differs, without undo.
    int pitchMode (const juce::String& parameterId) const;
    void storePitchMode (const juce::String& parameterId, int mode);

    // The engine screen's feed: the newest count (clamped to 0..2048) samples of the voices'
    // output ring, oldest first. Zeros until the voices run (always, in Velmora MIDI).
    void copyScope (float* destination, int count) const;

    // The progression and sound last chosen in the library, saved with the state.
    struct UiMemory
    {
        juce::String progName;
        bool progUser = false;
        juce::String soundName;
        bool soundUser = false;
    };
    void setUiProgression (const juce::String& name, bool user);
    void setUiSound (const juce::String& name, bool user);
    UiMemory uiMemory() const;

    // The library names and the roll for the editor's timer, which must never wait for a host
    // thread that saves or restores under stateLock: every change also writes this copy, under a
    // lock of its own held only while copying, and counts it. The timer asks for the copy only
    // after the count moved, and gets none while a change is being copied.
    struct ShownNames
    {
        UiMemory ui;
        velmora::NamedRoll roll;
    };
    uint32_t shownNamesChangeCount() const { return shownNamesChanges.load (std::memory_order_relaxed); }
    std::optional<ShownNames> tryShownNames() const;

    //==============================================================================
    // Undo and redo of parameter gestures, stream edits and route edits.
    void undo();
    void redo();
    void resetUndo();
    void commitModsEdit();
    void beginUndoBatch();
    void endUndoBatch();
    void pushUndoStep (velmora::UndoStep&&);
    // The transport parameters "play", "stop" and "sync" are never recorded.
    bool isUndoExcluded (int parameterIndex) const;
    const velmora::UndoHistory& history() const { return undoHistory; }
    // Raised each time editorStream is replaced from outside the editor: by an undo or redo, and
    // by a state load. The editor reads its selected block again on a change.
    int streamRestoreCount() const;

    // Brackets a compound action (applying a sound, loading from the library) as one undo step.
    class ScopedUndoBatch
    {
    public:
        explicit ScopedUndoBatch (VelmoraProcessor& p) : processor (p) { processor.beginUndoBatch(); }
        ~ScopedUndoBatch() { processor.endUndoBatch(); }
        ScopedUndoBatch (const ScopedUndoBatch&) = delete;
        ScopedUndoBatch& operator= (const ScopedUndoBatch&) = delete;

    private:
        VelmoraProcessor& processor;
    };

    //==============================================================================
    // The six-op FM bank and the current voice.
    // Packs the bank and hands it to both macro voices of every string.
    void rebuildFmBank();
    void setFmVoice (const velmora::FmVoiceData&);
    // One operator byte of the current voice: operator 0 = OP1, parameter 0..20.
    void setFmVoiceByte (int op, int parameter, int value);
    // Writes the voice's algorithm, feedback and operator levels into their parameters.
    void syncFmParameters (const velmora::FmVoiceData&);
    // Makes a SysEx message the FM bank under the name. The bank, its "dx_bank" and
    // "dx_bank_name" properties and the synthesizer's copy change together under stateLock, so a
    // state saved on a host thread holds all of them or none. False, with nothing changed, for
    // bytes that are neither a 32-voice bank nor a single voice.
    bool loadFmBankSysex (const void* data, std::size_t size, const juce::String& name);

    //==============================================================================
    // Sounds, each applied as one undo step: the records alone, or a factory row with its FM
    // voice, routes and name.
    void applySound (const velmora::SoundPatch& synth, const velmora::FxPatch& effects);
    void applyFactorySound (const velmora::FactorySound& row);
    // The current sound as a user library item; and such an item applied as the current user
    // sound under its name, as one undo step (false, with nothing changed, for any other tree).
    juce::ValueTree soundItem() const;
    bool applySoundItem (const juce::ValueTree& item, const juce::String& name);

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;

    quorin::MidiCcMap ccMap;
    velmora::macros::MacroEngine macroEngine;
    velmora::ModulationState modulation;
    // Written on the message thread or by a state restore, never by the audio thread.
    velmora::FmBank fmBank;
    velmora::FmVoiceSlots fmVoice;

    // Assigned by the editor while it exists and called on the message thread only when set.
    std::function<void (juce::PopupMenu&)> onFillOptionsMenu;
    std::function<void()> onCloseHostedWindows;
    std::function<void()> onHostedChanged;

    // Raised by the audio thread on a rising "stop"; the editor's timer takes it.
    std::atomic<bool> stopPressed{false};
    // A beat the stream lane asks the stopped transport to move to; -1 = none.
    std::atomic<double> locateRequest{-1.0};

    velmora::Stream editorStream;

    //==============================================================================
    // Transport and MIDI clock.

    // Applies one MIDI clock message to the clock follower; audio thread.
    void handleClockMessage (std::uint8_t status, int songPosition, double timeMs);
    // Message thread: makes the device the clock port (empty: none) and stores it as
    // "clk_midi_in".
    void setClockInput (const juce::String& deviceIdentifier);
    // The standalone program's clock port; the editor reconnects it when its device returns.
    velmora::MidiClockIn midiClockIn;
    // Gives the CC map and the clock port these MIDI input devices (the system's by default);
    // tests hand in fake ones. Closes the clock port, which the caller opens again when it wants.
    void useMidiInputDevices (std::unique_ptr<quorin::MidiInputDevices> devices);
    // The standalone program's output latency in milliseconds, kept current by the program, so
    // that the clock's beat lands where the listener hears it. Stays 0 in a plug-in.
    std::atomic<double> deviceOutputLatencyMs{0.0};
    // The standalone program's own MIDI ports (null in the plug-ins): their input joins every
    // block's incoming MIDI, and the block's outgoing MIDI goes to them. Message thread; after a
    // change (to null too) the audio thread no longer touches the previous bridge.
    void setMidiBridge (velmora::MidiBridge* bridge);

    // The play state, published once per audio block and read by the GUI without locks.
    std::atomic<double> shownLoopBeat{0.0};
    std::atomic<double> shownBpm{120.0};
    std::atomic<double> shownBeat{0.0};
    std::atomic<bool> shownRunning{false};
    std::atomic<int32_t> shownClockStatus{0};
    std::atomic<int32_t> shownSource{0};
    std::atomic<int32_t> shownLostTicks{0};
    std::atomic<int64_t> sampleCounter{0};
    std::array<std::atomic<int64_t>, 6> lastNoteSample;
    // The rate sampleCounter counts in; 0 until the first prepareToPlay.
    std::atomic<double> shownSampleRate{0.0};
    std::array<std::atomic<int32_t>, 6> monitorNote, monitorVelocity, monitorChannel;

    // The audio thread's copy of the roll, read at the start of every block. Written without a
    // hand-off, so a block that overlaps an edit may mix old and new steps.
    std::array<std::atomic<uint8_t>, 8> audioRollSteps;
    std::atomic<int32_t> audioRollLength{8};

    const velmora::ParameterCache& parameterCache() const { return cache; }

    //==============================================================================
    // Hosted VST3 instruments (MIDI edition; the instrument edition has none and these do
    // nothing there). Slot -1 is the main slot, 0..5 the string slots (0 = low E).
    // Message thread: install, remove, names and restores.
    bool installHostedInstance (std::unique_ptr<juce::AudioPluginInstance>& instance,
                                const juce::PluginDescription& description, int slot);
    void removeHostedInstance (int slot);
    juce::String hostedSlotName (int slot) const;
    void updateHostedLatency();
    void restoreMainSlot (const juce::ValueTree& section);
    void restoreStringSlots (const juce::ValueTree& section);
    void restoreHostedSlot (const velmora::HostedSlotState& texts, int slot);
    // The rate and block size hosted instances are created and prepared with.
    double hostedSampleRate() const { return hosted.hostedSampleRate(); }
    int hostedBlockSize() const { return hosted.hostedBlockSize(); }
    const velmora::HostedInstruments& hostedInstruments() const { return hosted; }

    // The hosted steps of the processor's own operations.
    // prepareToPlay: prepares the instances and starts the workers; keep the returned lock (which
    // pauses the message thread when needed) until the end of prepareToPlay.
    [[nodiscard]] std::unique_ptr<juce::MessageManagerLock> prepareHostedInstruments (double sampleRate,
                                                                                      int maximumBlockSize);
    void releaseHostedInstruments();
    // processBlock, first: the hosted-instrument workers get ready for this block's render.
    void beginHostedBlock();
    // processBlock, after the MIDI output: renders the hosted instruments from the block's
    // outgoing MIDI into the output buffer.
    void renderHostedInstruments (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& outgoingMidi);
    // processBlockBypassed: the next render of every hosted instrument starts with All Notes Off.
    void resetHostedInstruments();
    // Replaces the "HOSTED" and "HOSTED6" sections of the state tree: getStateInformation
    // captures them first, outside every lock (the instances are asked for their state, which
    // the framework's VST3 hosting does holding the message thread), and places them under
    // stateLock. The instrument edition captures nothing and leaves the sections as they were.
    void writeHostedState (juce::ValueTree& stateTree);
    velmora::HostedInstruments::Sections captureHostedState() const;
    void placeHostedState (juce::ValueTree& stateTree, const velmora::HostedInstruments::Sections& sections);
    // setStateInformation: restores the slots from the restored tree's sections (posted to the
    // message thread when called elsewhere).
    void restoreHostedState (const juce::ValueTree& restoredTree);

private:
    // What the undo history reads and restores.
    struct UndoDocument : velmora::UndoHistory::Document
    {
        explicit UndoDocument (VelmoraProcessor& p) : processor (p) {}
        int parameterCount() const override;
        float parameterValue (int index) const override;
        void setParameterValue (int index, float value) override;
        bool isUndoExcluded (int index) const override;
        const velmora::Stream& workingStream() const override;
        void restoreStream (const velmora::Stream&) override;
        juce::ValueTree currentMods() const override;
        void restoreMods (const juce::ValueTree&) override;

        VelmoraProcessor& processor;
    };

    void buildStartingSong();
    void setUpCcMap();
    void setPluginSyncDefault();
    // Removes the first child of the section's type and appends the section; under stateLock.
    void replaceStateSection (const juce::ValueTree& section);
    // Hands a restored song to the audio thread and into the restored tree; returns it for the
    // editor's copy.
    velmora::Stream restoreStream (const juce::ValueTree& section, juce::ValueTree& restoredTree);
    // The roll, its name and origin for the editor and the audio thread, without the tree.
    void adoptRoll (const velmora::Roll&, const juce::String& name, int user);

    // Guards the sections and properties this code writes into the state tree, the copies of the
    // stream and roll the state is written from, and the UI memory, against a state save or
    // restore on a host thread. Never taken by the audio thread.
    juce::CriticalSection stateLock;
    UiMemory ui;
    velmora::NamedRoll roll;
    // Under stateLock: copies ui and roll into shownNames and counts the change.
    void publishShownNames();
    juce::SpinLock shownNamesLock;
    ShownNames shownNames;
    std::atomic<uint32_t> shownNamesChanges{0};
    velmora::Stream stateStream;
    // Counts restores, and the restores whose message-thread part (routes, FM bank and voice, the
    // editor's song, the library names, the history) has run: a restore on a host thread posts
    // that part, which is dropped once a later restore has replaced it. Under stateLock.
    uint32_t restoreGeneration = 0;
    uint32_t editorRestoreGeneration = 0;
    // The restores that have replaced editorStream (written on the message thread).
    std::atomic<int> loadedStreams{0};

    velmora::MillisecondClock clock{velmora::highResolutionMs};
    UndoDocument undoDocument{*this};
    velmora::UndoHistory undoHistory;
    std::array<int, 3> undoExcludedIndices{-1, -1, -1};

    velmora::ParameterCache cache;

    float masterGain = 1.0f;

    // The block holds midiBridgeBusy while it may touch the bridge, so setMidiBridge can wait it
    // out. Both sequentially consistent: each side stores, then loads what the other stored.
    std::atomic<velmora::MidiBridge*> midiBridge{nullptr};
    std::atomic<bool> midiBridgeBusy{false};

    // Callbacks that run later on the message thread hold a weak reference and do nothing once
    // it has expired.
    std::shared_ptr<bool> aliveToken = std::make_shared<bool> (true);

    velmora::Stream pendingStream, audioStream;
    juce::SpinLock streamLock;
    std::atomic<bool> streamPending{false};

    velmora::InstrumentVoices voices;
    velmora::EffectsChain effects;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    // The oversampler's and the voices' largest block, and a stereo buffer of twice that for the
    // voices when the host's buffer cannot take them (mono, no channels).
    int maximumBlock = 4096;
    juce::AudioBuffer<float> instrumentScratch;
    // The current sub-block's events as the voices and sources take them.
    velmora::SubBlockEvents subBlockEvents;
    velmora::FmVoiceData workingFmVoice;
    std::array<float, 2> panGains{1.0f, 1.0f};
    // The effects chain's note onsets of the current block, and the absolute sample of the last
    // one it was given.
    velmora::BlockOnsets blockOnsets;
    std::int64_t lastOnsetSample = -1000000;
    // Highest note-on velocity of the last sub-block with a note-on; the editor reads it.
    std::atomic<float> lastVelocity{0.7f};

    velmora::NoteEventList events;

    double sampleRate = 48000.0;

    velmora::HostedInstruments hosted{*this, onCloseHostedWindows, onHostedChanged};

    // The road of one audio block (VelmoraProcessorAudio.cpp).
    velmora::TransportInputs transportInputs (double nowMs, int numSamples);
    velmora::RollSettings rollSettings() const;
    velmora::MidiOutputSettings midiOutputSettings() const;
    void publishNotes();
    void applyMasterGain (juce::AudioBuffer<float>&);
    // The instrument edition's sound (VelmoraProcessorInstrument.cpp): sources, snapshot and
    // voices per 64-sample sub-block, at twice the rate through the oversampler, then master pan
    // and the effects chain.
    void renderInstrument (juce::AudioBuffer<float>& buffer, const velmora::TransportBlock& block, bool justStopped);
    void renderInstrumentSegment (float* left, float* right, int start, int n, bool oversampled,
                                  const velmora::TransportBlock& block, bool justStopped, int transpose,
                                  const velmora::ModSourceSettings& settings);
    void applyMasterPan (juce::AudioBuffer<float>& buffer, int n);
    void applyEffects (juce::AudioBuffer<float>& buffer, const velmora::TransportBlock& block, int transpose);
    void publishPlayState (const velmora::TransportBlock&);
    // Gives the host's buffer room for a busy block without growing it on this thread.
    void makeRoomForMidi (juce::MidiBuffer& midi);

    // Room for the densest block of MIDI output (512 events with their note-offs and bend centres,
    // the channel set-up and the stop), reserved once so a busy block never grows the buffer.
    static constexpr size_t reservedMidiBytes = 1 << 16;
    // Reserved storage a host's buffer takes over in a swap the first time the processor sees it
    // (prepareToPlay reserves it again), and the storage last given, which that buffer still holds.
    juce::MidiBuffer spareMidi;
    bool spareMidiReserved = false;
    const juce::uint8* givenMidiStorage = nullptr;

    velmora::Transport transport;
    velmora::MidiNoteTracker noteTracker;
    bool wasRunning = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraProcessor)
};
