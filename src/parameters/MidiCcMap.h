#pragma once

#include "parameters/MidiInputDevices.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

namespace quorin
{
// MIDI learn: binds controller numbers to parameters (by their index in the owning processor's
// flat parameter list). Controller messages from the audio thread and from the map's own MIDI
// inputs only leave values in pending slots; a 16 ms message-thread timer applies them through
// the host-notifying path, commits learned bindings and saves "midimap.settings". The file
// belongs to the user and is shared by every instance, so saving merges this map's change into
// what is on disk instead of overwriting it.
class MidiCcMap
{
public:
    static constexpr int kMaxParameters = 512;
    static constexpr int kControllers = 128;
    static constexpr int kTimerIntervalMs = 16;
    // Device rescans in the plug-in happen every this many ticks (about 1.9 s).
    static constexpr int kRefreshTicks = 120;
    static constexpr const char* kSettingsFileName = "midimap.settings";

    // One of the map's own MIDI inputs.
    class Tap : public juce::MidiInputCallback
    {
    public:
        Tap (MidiCcMap* owner, int id, const juce::String& deviceName);
        ~Tap() override;
        void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;
        void handlePartialSysexMessage (juce::MidiInput*, const juce::uint8*, int, double) override {}

        MidiCcMap* owner;
        int id;
        juce::String deviceName;
        std::unique_ptr<MidiInputDevices::Port> input;
    };

    class CallbackTimer : public juce::Timer
    {
    public:
        ~CallbackTimer() override;
        void timerCallback() override;

        std::function<void()> callback;
    };

    explicit MidiCcMap (std::unique_ptr<MidiInputDevices> devices = MidiInputDevices::createSystemDevices());
    ~MidiCcMap();
    MidiCcMap (const MidiCcMap&) = delete;
    MidiCcMap& operator= (const MidiCcMap&) = delete;

    // "midimap.settings" in the per-user data folder; empty when that folder cannot be found.
    static juce::File defaultSettingsFile();

    // Installs the tick and starts the 16 ms timer; stop() halts it, closes the map's own inputs
    // and forgets the processor.
    void start();
    void stop();
    // One timer tick: device upkeep, committing a learned controller, applying pending values.
    void tick();

    int indexOfParameter (const juce::String& id) const;
    void rebuildCcTable();
    void load();
    void armLearn (const juce::String& parameterId);
    void clearMapping (int parameterIndex);
    void clearAllMappings();
    void excludeDevice (const juce::String& deviceIdentifier);
    void refreshTaps();
    // The devices the map's own inputs come from; replacing them closes those inputs first.
    MidiInputDevices& inputDevices() const { return *devices; }
    void setInputDevices (std::unique_ptr<MidiInputDevices> newDevices);

    // Audio thread: maps the block's controller messages, or catches one while learning.
    // Lock-free and allocation-free.
    void handleBlockMidi (const juce::MidiBuffer& midi);

    juce::AudioProcessor* processor = nullptr;
    juce::File settingsFile;
    std::array<std::atomic<int>, kControllers> ccToParam;
    std::array<int, kMaxParameters> paramToCc;
    std::array<std::atomic<float>, kMaxParameters> pendingValue;
    std::array<std::atomic<bool>, kMaxParameters> pendingFlag;
    std::atomic<int> learnTarget{-1};
    std::atomic<int> learnedCc{-1};
    std::atomic<int> learnedTap{-1};
    CallbackTimer timer;
    juce::OwnedArray<Tap> taps;
    bool opensOwnInputs = false;
    bool learning = false;
    int ticksSinceRefresh = 0;
    int nextTapId = 0;
    juce::StringArray deviceNames;
    // Called, when set, after a parameter is armed for learning and after a binding is learnt.
    std::function<void()> onChange;

private:
    int parameterCount() const;
    juce::String parameterId (int index) const;
    juce::String getExcludedDevice() const;
    void commitLearned();
    void applyPending();
    void receive (int controller, int value, int tapId);

    // Read-modify-write of the file: parse what is there (this map's own bindings when the file
    // cannot be read as a map), let edit change it, write it back through a temporary file.
    void saveChange (const std::function<void (juce::XmlElement&)>& edit);
    // The file's document for the bindings and devices of this map alone.
    std::unique_ptr<juce::XmlElement> bindingsDocument() const;
    void saveBinding (int parameterIndex, int controller, const juce::String& learnedDevice);

    std::unique_ptr<MidiInputDevices> devices;
    juce::String excludedDevice;
    juce::SpinLock excludedLock;
};
} // namespace quorin
