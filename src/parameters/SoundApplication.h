#pragma once

#include "parameters/FmVoiceData.h"
#include "parameters/SoundPatch.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmora
{
class ModulationState;

// What applying a sound needs of the processor that owns the parameters. The processor fills it
// in; tests use a small stand-in.
class SoundTarget
{
public:
    virtual ~SoundTarget() = default;

    virtual juce::AudioProcessorValueTreeState& parameterState() = 0;
    virtual ModulationState& modulationState() = 0;
    // Batches nest; the outermost pair records one undo step.
    virtual void beginUndoBatch() = 0;
    virtual void endUndoBatch() = 0;
    // Makes the voice the current FM voice.
    virtual void setFmVoice (const FmVoiceData& voice) = 0;
    // Writes the voice's algorithm, feedback and operator levels into the parameters.
    virtual void syncFmParameters (const FmVoiceData& voice) = 0;
    // Makes the macro engine's next tick take the macros as they are and move no target.
    virtual void resyncMacros() = 0;
    // The sound the library shows as chosen.
    virtual void setCurrentSound (const juce::String& name, bool user) = 0;
};

// Writes the two records into the parameters and replaces the routes with none, as one undo
// step. Leaves grit, transpose, master, swing, the tide, the FM voice parameters and everything
// of the sequencer, roll and MIDI output as they are.
void applySound (SoundTarget& target, const SoundPatch& synth, const FxPatch& effects);

// Applies a row of the factory table with its FM voice, routes and name, as one undo step.
void applyFactorySound (SoundTarget& target, const FactorySound& row);

// The "fx_dl_sync" choice (1..8) whose division at 120 BPM lies nearest an echo time in seconds.
int echoSyncForTime (float seconds);

// Sets macro1..macro5 to where each macro's first target of the engine's table stands now.
void writeMacroPositions (juce::AudioProcessorValueTreeState& state, int engine);
} // namespace velmora
