/*
 * Applying a sound, a factory row or a library item all go through one adapter, which routes each
 * request from the shared sound helpers to this processor's parameter tree, modulation state, FM
 * voice, undo batching, macro resync flag and shown sound name. Each applying method builds a
 * fresh target around the processor for the one call and hands it to the matching helper, while
 * soundItem goes the other way and builds a tree from the parameters, the current FM voice and the
 * routes.
 */
#include "processor/VelmoraProcessor.h"

#include "parameters/SoundApplication.h"
#include "processor/LibraryItems.h"

namespace
{
// What applying a sound reaches in the processor.
class ProcessorSoundTarget : public velmora::SoundTarget
{
public:
    explicit ProcessorSoundTarget (VelmoraProcessor& p) : processor (p) {}

    juce::AudioProcessorValueTreeState& parameterState() override { return processor.parameters; }
    velmora::ModulationState& modulationState() override { return processor.modulation; }
    void beginUndoBatch() override { processor.beginUndoBatch(); }
    void endUndoBatch() override { processor.endUndoBatch(); }
    void setFmVoice (const velmora::FmVoiceData& voice) override { processor.setFmVoice (voice); }
    void syncFmParameters (const velmora::FmVoiceData& voice) override { processor.syncFmParameters (voice); }
    // Only raises the flag: the macros adopt their values on their next tick.
    void resyncMacros() override { processor.macroEngine.resyncPending = true; }
    void setCurrentSound (const juce::String& name, bool user) override { processor.setUiSound (name, user); }

private:
    // Held by reference, so a target must not outlive the processor; each one here lives only for
    // one call.
    VelmoraProcessor& processor;
};
} // namespace

void VelmoraProcessor::applySound (const velmora::SoundPatch& synth, const velmora::FxPatch& effects)
{
    ProcessorSoundTarget target (*this);
    velmora::applySound (target, synth, effects);
}

void VelmoraProcessor::applyFactorySound (const velmora::FactorySound& row)
{
    ProcessorSoundTarget target (*this);
    velmora::applyFactorySound (target, row);
}

juce::ValueTree VelmoraProcessor::soundItem() const
{
    return velmora::soundItemTree (parameters, fmVoice.current(), modulation);
}

bool VelmoraProcessor::applySoundItem (const juce::ValueTree& item, const juce::String& name)
{
    ProcessorSoundTarget target (*this);
    return velmora::applySoundItem (target, item, name);
}
