/*
 * Builds and tears down the processor and answers the host's questions about its name, MIDI output
 * and bus layout. The constructor wires the parameter cache, modulation, FM bank, starting roll
 * and song, CC map and macro engine, then resets the undo history and starts listening for
 * gestures. The destructor undoes this in reverse.
 */
#include "processor/VelmoraProcessor.h"

#include "gui/editor/VelmoraEditor.h"
#include "parameters/ParameterLayout.h"
#include "processor/Edition.h"
#include "processor/LibraryTables.h"
#include "processor/StartingSong.h"

#include <cmath>

namespace
{
constexpr auto edition = velmora::isMidiEdition ? velmora::Edition::midi : velmora::Edition::instrument;

constexpr int hostSyncMode = 2;
} // namespace

VelmoraProcessor::VelmoraProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "PARAMETERS", velmora::createParameterLayout (edition)),
      undoHistory (undoDocument, [this] { return clock(); })
{
    // Arrays of atomics get no value of their own, so every slot is given -1 here before any
    // thread reads it.
    for (auto& sample : lastNoteSample)
        sample.store (-1, std::memory_order_relaxed);
    for (auto& note : monitorNote)
        note.store (-1, std::memory_order_relaxed);

    // Matches the three slots of undoExcludedIndices; an id with no parameter leaves its slot at
    // -1.
    const char* excludedIds[] = {"play", "stop", "sync"};
    for (size_t i = 0; i < undoExcludedIndices.size(); ++i)
        if (auto* parameter = parameters.getParameter (excludedIds[i]))
            undoExcludedIndices[i] = parameter->getParameterIndex();

    // The cache is filled first because the next lines read its members.
    cache.fill (parameters);
    hosted.setParameters (cache.hostMode, cache.midiMode, cache.midiChannel);
    modulation.parameters = &parameters;
    rebuildFmBank();

    // A new instance starts with the first factory roll, published at once: an editor opened
    // before any state is restored shows the names published, not the members.
    const auto& forwardRoll = velmora::factoryRolls[0];
    adoptRoll (velmora::packRoll (forwardRoll), forwardRoll.name, 0);

    buildStartingSong();
    setUpCcMap();
    macroEngine.attach (parameters, &modulation);

    if (!isStandalone())
        setPluginSyncDefault();

    // Comes after the song and sync default, so their setup is the history's starting snapshot
    // rather than undo steps.
    resetUndo();
    // Gestures reach the history only once it has been reset.
    addListener (this);
}

VelmoraProcessor::~VelmoraProcessor()
{
    // Listening stops first and the macro timer stops before its parameters pointer is cleared, so
    // no callback runs into a half-destroyed object.
    removeListener (this);
    macroEngine.stopTimer();
    macroEngine.parameters = nullptr;
    ccMap.stop();
    oversampler.reset();
    // Expires the weak references held by queued message-thread callbacks, which then do nothing.
    aliveToken.reset();
}

void VelmoraProcessor::buildStartingSong()
{
    editorStream = velmora::startingSong();
    pendingStream = editorStream;
    audioStream = editorStream;
    stateStream = editorStream;
}

void VelmoraProcessor::setUpCcMap()
{
    ccMap.processor = this;
    ccMap.settingsFile = quorin::MidiCcMap::defaultSettingsFile();
    // A plug-in may not see the controllers the host keeps to itself, so it listens to the
    // learned devices directly.
    ccMap.opensOwnInputs = !isStandalone();
    ccMap.load();
    if (ccMap.opensOwnInputs)
        ccMap.refreshTaps();
    ccMap.start();
}

void VelmoraProcessor::setPluginSyncDefault()
{
    // The host's transport drives a plug-in; no gesture, as no user moved it.
    if (auto* sync = parameters.getParameter ("sync"))
        sync->setValueNotifyingHost (sync->convertTo0to1 ((float)hostSyncMode));
}

const juce::String VelmoraProcessor::getName() const
{
    return velmora::editionName;
}

bool VelmoraProcessor::producesMidi() const
{
    return velmora::isMidiEdition;
}

int VelmoraProcessor::hostMode() const
{
    if (cache.hostMode == nullptr)
        return 0;
    // Rounds, then clamps: a stored 0.6 gives 1.
    return juce::jlimit (0, 1, (int)std::lround (cache.hostMode->load (std::memory_order_relaxed)));
}

void VelmoraProcessor::setClock (velmora::MillisecondClock newClock)
{
    clock = std::move (newClock);
}

juce::AudioProcessorEditor* VelmoraProcessor::createEditor()
{
    return new VelmoraEditor (*this);
}

bool VelmoraProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    return layout.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}
