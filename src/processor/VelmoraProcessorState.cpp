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
        // The sections go into the copy, never into the shared tree: a host may save on its own
        // thread while the framework's timer writes knob values into the shared tree on the
        // message thread, and two threads writing one tree corrupt its listener list.
        copy = parameters.copyState();
        // Until a restore made on another thread has reached the message thread, the editor's
        // song, the routes, the FM voice and the library names are older than the tree's.
        const bool modelIsCurrent = editorRestoreGeneration == restoreGeneration;
        if (modelIsCurrent)
        {
            // Off the message thread the editor may be halfway through an edit of its stream; the
            // state then keeps the stream as last published, which every finished edit is.
            if (juce::MessageManager::existsAndIsCurrentThread())
                stateStream = editorStream;
            velmora::replaceSection (copy, velmora::streamToTree (stateStream));
        }
        velmora::replaceSection (copy, velmora::rollToTree (roll));
        placeHostedState (copy, hostedSections);
        if (modelIsCurrent)
        {
            copy.setProperty (property::fmVoice, velmora::fmVoiceToBase64 (fmVoice.current()), nullptr);
            copy.setProperty (property::uiProg, ui.progName, nullptr);
            copy.setProperty (property::uiProgUser, ui.progUser, nullptr);
            copy.setProperty (property::uiSound, ui.soundName, nullptr);
            copy.setProperty (property::uiSoundUser, ui.soundUser, nullptr);
            velmora::replaceSection (copy, modulation.writeMods());
        }
        else if (auto mods = copy.getChildWithName (modsSection); mods.isValid())
        {
            // The routes stay as the restore brought them, still after the hosted sections.
            copy.removeChild (mods, nullptr);
            copy.appendChild (mods, nullptr);
        }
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

    // The restored tree is made whole and read before it replaces the shared one: from then on the
    // framework's timer may write knob values into it on the message thread, and this thread
    // writes into the shared tree only through replaceState, which takes the framework's lock.
    auto restoredTree = juce::ValueTree::fromXml (*xml);
    velmora::removeLegacyParameterEntries (restoredTree);
    // The saved size comes back as text shared with the parsed document; the tree keeps it as a
    // number, or not at all when it is none, so the editor never reads that text.
    for (const auto& name : restoredNumberProperties (restoredTree))
        if (restoredTree.hasProperty (name))
        {
            if (const auto number = velmora::finiteStateNumber (restoredTree.getProperty (name)))
                restoredTree.setProperty (name, std::abs (*number) < 1.0e9 && *number == std::floor (*number)
                                                    ? juce::var ((int) *number) : juce::var (*number), nullptr);
            else
                restoredTree.removeProperty (name, nullptr);
        }
    // The hosted instruments are restored after stateLock is released: on the message thread they
    // are created and handed their state at once, and the framework's VST3 hosting may wait there
    // for a host thread that waits for stateLock.
    juce::ValueTree hostedSections (stateType);
    for (const auto* type : {"HOSTED", "HOSTED6"})
        if (const auto section = restoredTree.getChildWithName (type); section.isValid())
            hostedSections.appendChild (section.createCopy(), nullptr);
    const auto mods = restoredTree.getChildWithName (modsSection).createCopy();
    juce::ValueTree fmProperties (stateType);
    for (const auto& name : {property::fmBank, property::fmBankName, property::fmVoice})
        if (restoredTree.hasProperty (name))
            fmProperties.setProperty (name, restoredTree.getProperty (name), nullptr);
    const UiMemory restoredUi{
        restoredTree.getProperty (property::uiProg).toString(), (bool)restoredTree.getProperty (property::uiProgUser, false),
        restoredTree.getProperty (property::uiSound).toString(), (bool)restoredTree.getProperty (property::uiSoundUser, false)};
    const auto clockPort = restoredTree.getProperty (property::clockInput).toString();
    const auto restoredRoll = velmora::rollFromTree (restoredTree.getChildWithName (rollSection));

    std::function<void()> finish;
    uint32_t generation = 0;
    {
        const juce::ScopedLock lock (stateLock);
        generation = ++restoreGeneration;
        const auto restored = restoreStream (restoredTree.getChildWithName (streamSection), restoredTree);
        if (restoredRoll)
        {
            adoptRoll (restoredRoll->roll, restoredRoll->name, restoredRoll->user ? 1 : 0);
            velmora::replaceSection (restoredTree, velmora::rollToTree (roll));
        }
        parameters.replaceState (restoredTree);
        velmora::migrateLegacyParameters (parameters, velmora::statePropertyReader (*xml));
        if (xml->getChildByAttribute ("id", "noise_on") == nullptr && cache.noiseLevel != nullptr)
            setPlainValue (parameters, "noise_on", cache.noiseLevel->load() > 0.0f ? 1.0f : 0.0f);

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

velmora::Stream VelmoraProcessor::restoreStream (const juce::ValueTree& section, juce::ValueTree& restoredTree)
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
    velmora::replaceSection (restoredTree, velmora::streamToTree (restored));
    return restored;
}
