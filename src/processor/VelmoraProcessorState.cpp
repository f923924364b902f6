#include "processor/VelmoraProcessor.h"

#include "parameters/LegacyMigration.h"
#include "platform/ScopedSpinLock.h"
#include "processor/ProcessorStateFormat.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
const juce::Identifier stateType ("PARAMETERS");
const juce::Identifier modsSection ("MODS"), rollSection ("SCRUGGS"), streamSection ("STREAM");

namespace property
{
const juce::Identifier fmBank ("dx_bank"), fmBankName ("dx_bank_name"), fmVoice ("dx_voice"), uiProg ("ui_prog"),
    uiProgUser ("ui_prog_user"), uiSound ("ui_sound"), uiSoundUser ("ui_sound_user"), clockInput ("clk_midi_in"),
    editorWidth ("uiW"), editorHeight ("uiH");
}
constexpr const char* kPitchModePrefix = "pitchmode_";

// The editor's own properties that a restore turns into numbers (or drops): the size and every
// pitch knob's snap mode.
std::vector<juce::Identifier> restoredNumberProperties (const juce::ValueTree& state)
{
    std::vector<juce::Identifier> names{property::editorWidth, property::editorHeight};
    for (int i = 0; i < state.getNumProperties(); ++i)
        if (const auto name = state.getPropertyName (i); name.toString().startsWith (kPitchModePrefix))
            names.push_back (name);
    return names;
}

// Without a message manager the caller's thread is the only one, so nothing needs posting.
bool mayTouchMessageThreadModel()
{
    return juce::MessageManager::getInstanceWithoutCreating() == nullptr ||
           juce::MessageManager::existsAndIsCurrentThread();
}

void setPlainValue (juce::AudioProcessorValueTreeState& parameters, const char* id, float value)
{
    if (auto* parameter = parameters.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}
} // namespace

void VelmoraProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The hosted instruments are asked for their state before stateLock is taken: the framework's
    // VST3 hosting holds the message thread for that call, and the message thread's edits wait
    // for stateLock.
    const auto hostedSections = captureHostedState();
    juce::ValueTree copy;
    {
        const juce::ScopedLock lock (stateLock);
        // Until a restore made on another thread has reached the message thread, the editor's
        // song, the routes, the FM voice and the library names are older than the tree's.
        const bool modelIsCurrent = editorRestoreGeneration == restoreGeneration;
        if (modelIsCurrent)
            writeStreamState();
        writeRollState();
        auto& state = parameters.state;
        placeHostedState (state, hostedSections);
        if (modelIsCurrent)
        {
            state.setProperty (property::fmVoice, velmora::fmVoiceToBase64 (fmVoice.current()), nullptr);
            state.setProperty (property::uiProg, ui.progName, nullptr);
            state.setProperty (property::uiProgUser, ui.progUser, nullptr);
            state.setProperty (property::uiSound, ui.soundName, nullptr);
            state.setProperty (property::uiSoundUser, ui.soundUser, nullptr);
            state.removeChild (state.getChildWithName (modsSection), nullptr);
            state.appendChild (modulation.writeMods(), nullptr);
        }
        else if (auto mods = state.getChildWithName (modsSection); mods.isValid())
        {
            // The routes stay as the restore brought them, still after the hosted sections.
            state.removeChild (mods, nullptr);
            state.appendChild (mods, nullptr);
        }
        copy = parameters.copyState();
    }
    if (const auto xml = copy.createXml())
        copyXmlToBinary (*xml, destData);
}

void VelmoraProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = velmora::readStateXml (data, sizeInBytes);
    // The framework's own tag test ignores case; another tree type is another program's state.
    if (xml == nullptr || xml->getTagName() != stateType.toString())
        return;
    velmora::resetNonFiniteParameterValues (*xml, parameters);

    // The hosted instruments are restored after stateLock is released: on the message thread they
    // are created and handed their state at once, and the framework's VST3 hosting may wait there
    // for a host thread that waits for stateLock.
    juce::ValueTree hostedSections (stateType);
    std::function<void()> finish;
    uint32_t generation = 0;
    {
        const juce::ScopedLock lock (stateLock);
        generation = ++restoreGeneration;
        parameters.replaceState (juce::ValueTree::fromXml (*xml));
        velmora::migrateLegacyParameters (parameters, velmora::statePropertyReader (*xml));
        auto& state = parameters.state;
        velmora::removeLegacyParameterEntries (state);
        // The saved size comes back as text shared with the parsed document; the tree keeps it as
        // a number, or not at all when it is none, so the editor never reads that text.
        for (const auto& name : restoredNumberProperties (state))
            if (state.hasProperty (name))
            {
                if (const auto number = velmora::finiteStateNumber (state.getProperty (name)))
                    state.setProperty (name, std::abs (*number) < 1.0e9 && *number == std::floor (*number)
                                                 ? juce::var ((int) *number) : juce::var (*number), nullptr);
                else
                    state.removeProperty (name, nullptr);
            }
        if (xml->getChildByAttribute ("id", "noise_on") == nullptr && cache.noiseLevel != nullptr)
            setPlainValue (parameters, "noise_on", cache.noiseLevel->load() > 0.0f ? 1.0f : 0.0f);

        const auto restored = restoreStream (state.getChildWithName (streamSection));
        if (auto roll = velmora::rollFromTree (state.getChildWithName (rollSection)))
            setRoll (roll->roll, roll->name, roll->user ? 1 : 0);
        for (const auto* type : {"HOSTED", "HOSTED6"})
            if (const auto section = state.getChildWithName (type); section.isValid())
                hostedSections.appendChild (section.createCopy(), nullptr);
        const auto mods = state.getChildWithName (modsSection).createCopy();
        juce::ValueTree fmProperties (stateType);
        for (const auto& name : {property::fmBank, property::fmBankName, property::fmVoice})
            if (state.hasProperty (name))
                fmProperties.setProperty (name, state.getProperty (name), nullptr);
        const UiMemory restoredUi{
            state.getProperty (property::uiProg).toString(), (bool)state.getProperty (property::uiProgUser, false),
            state.getProperty (property::uiSound).toString(), (bool)state.getProperty (property::uiSoundUser, false)};

        setPlainValue (parameters, "play", 0.0f);
        setPlainValue (parameters, "stop", 0.0f);
        macroEngine.resyncPending.store (true);

        // The routes, the FM bank and voice, the editor's song, the library names and the undo
        // history belong to the message thread, where the editor reads them without a lock.
        finish = [this, restored, mods, fmProperties, restoredUi]
        {
            modulation.readMods (mods);
            // A macro tick between the restore and this step has adopted the macro values as the
            // old routes modulate them; the next tick adopts them again under the new routes
            // instead of writing their targets.
            macroEngine.resyncPending.store (true);
            // The bytes stay as stored, so that a save gives them back unchanged; whatever plays or
            // shows them reads them through the clamping accessors of the voice data.
            velmora::readFmBankProperties (fmProperties, fmBank);
            const float patch = cache.dxPatch != nullptr ? cache.dxPatch->load() : 0.0f;
            if (const auto voice = velmora::restoredFmVoice (fmProperties, fmBank, patch))
                setFmVoice (*voice);
            rebuildFmBank();
            editorStream = restored;
            publishStream();
            loadedStreams.fetch_add (1, std::memory_order_relaxed);
            setUiProgression (restoredUi.progName, restoredUi.progUser);
            setUiSound (restoredUi.soundName, restoredUi.soundUser);
            resetUndo();
            editorRestoreGeneration = restoreGeneration;
        };
        // A plug-in takes its clock from the host and keeps the port only for the program; the port
        // is opened only where ports live, on the message thread.
        const auto clockPort = state.getProperty (property::clockInput).toString();
        if (isStandalone() && clockPort.isNotEmpty() && juce::MessageManager::existsAndIsCurrentThread())
            setClockInput (clockPort);
    }

    restoreHostedState (hostedSections);
    const auto finishUnlessReplaced = [this, generation, finish]
    {
        const juce::ScopedLock lock (stateLock);
        // A later restore has replaced what this one brought.
        if (generation == restoreGeneration)
            finish();
    };
    if (mayTouchMessageThreadModel())
        finishUnlessReplaced();
    else
        juce::MessageManager::callAsync (
            [alive = std::weak_ptr<bool> (aliveToken), finishUnlessReplaced]
            {
                if (alive.lock() != nullptr)
                    finishUnlessReplaced();
            });
}

VelmoraProcessor::SavedEditorSize VelmoraProcessor::savedEditorSize() const
{
    const juce::ScopedLock lock (stateLock);
    const auto& state = parameters.state;
    return {velmora::finiteStateNumber (state.getProperty (property::editorWidth)),
            velmora::finiteStateNumber (state.getProperty (property::editorHeight))};
}

void VelmoraProcessor::storeEditorSize (int width, int height)
{
    const juce::ScopedLock lock (stateLock);
    auto& state = parameters.state;
    // A restored state holds its numbers as text: the same size in either form is no change.
    for (const auto& [name, value] : {std::pair (property::editorWidth, width), std::pair (property::editorHeight, height)})
        if (velmora::finiteStateNumber (state.getProperty (name)) != std::optional<double> (value))
            state.setProperty (name, value, nullptr);
}

int VelmoraProcessor::pitchMode (const juce::String& parameterId) const
{
    const juce::ScopedLock lock (stateLock);
    const auto stored = velmora::finiteStateNumber (parameters.state.getProperty (kPitchModePrefix + parameterId));
    return stored ? (int) std::clamp (*stored, 0.0, 2.0) : 0;
}

void VelmoraProcessor::storePitchMode (const juce::String& parameterId, int mode)
{
    const juce::ScopedLock lock (stateLock);
    const juce::Identifier name (kPitchModePrefix + parameterId);
    if (velmora::finiteStateNumber (parameters.state.getProperty (name)) != std::optional<double> (mode))
        parameters.state.setProperty (name, mode, nullptr);
}

void VelmoraProcessor::copyScope (float* destination, int count) const
{
    voices.copyScope (destination, count);
}

velmora::Stream VelmoraProcessor::restoreStream (const juce::ValueTree& section)
{
    // A state without a song keeps the one last published.
    auto restored = stateStream;
    velmora::streamFromTree (section, restored, velmora::EmptyStream::accept);
    {
        const velmora::ScopedSpinLock handOver (streamLock);
        pendingStream = restored;
    }
    streamPending.store (true, std::memory_order_release);
    stateStream = restored;
    replaceStateSection (velmora::streamToTree (restored));
    return restored;
}
