/*
 * Provides SoundTargetStub, a SoundTarget for tests. It holds a real parameter state from
 * LayoutHost and a real ModulationState, and records every other request applySound makes. Tests
 * read values through plain and write them through set. Undo batch depth, FM voice installs and
 * syncs, macro resyncs and the current sound name sit in public fields for assertions.
 */
#pragma once

#include "parameters/ModulationState.h"
#include "parameters/ParameterWrites.h"
#include "parameters/SoundApplication.h"
#include "support/LayoutHost.h"

#include <map>
#include <optional>

namespace velmora::test
{
// A stand-in for the processor: a real parameter state and modulation state, and a record of
// everything else applying a sound asks for.
class SoundTargetStub : public SoundTarget
{
public:
    // Points the modulation state at the host's parameter state, so both work on the same
    // parameters.
    explicit SoundTargetStub (Edition edition = Edition::instrument) : host (edition)
    {
        modulation.parameters = &host.state;
    }

    juce::AudioProcessorValueTreeState& parameterState() override { return host.state; }
    ModulationState& modulationState() override { return modulation; }
    void beginUndoBatch() override
    {
        // Only a call made at depth 0 counts as an outer batch; nested calls just raise the depth.
        if (openBatches++ == 0)
            ++outerBatches;
    }
    void endUndoBatch() override { --openBatches; }
    void setFmVoice (const FmVoiceData& voice) override
    {
        // Lets a test make the voice install fail after the undo batch has opened.
        if (throwOnFmVoice)
            throw std::runtime_error ("voice refused");
        currentVoice = voice;
    }
    void syncFmParameters (const FmVoiceData& voice) override
    {
        ++fmSyncs;
        // The voice stores the algorithm counting from 0, and dx_algo takes it plus 1, so
        // algorithm 0 is written as 1.
        setParameterPlain (host.state, "dx_algo", voice[FmVoiceData::kAlgorithm] + 1.0f);
        setParameterPlain (host.state, "dx_fb", voice[FmVoiceData::kFeedback]);
        // Each operator's level is read at its operator offset plus kOpOutputLevel and written to
        // dx_op1 to dx_op6.
        for (int op = 0; op < FmVoiceData::kOperators; ++op)
            setParameterPlain (
                host.state, "dx_op" + juce::String (op + 1),
                voice[static_cast<std::size_t> (FmVoiceData::operatorOffset (op) + FmVoiceData::kOpOutputLevel)]);
    }
    void resyncMacros() override { ++macroResyncs; }
    void setCurrentSound (const juce::String& name, bool user) override
    {
        soundName = name;
        soundIsUser = user;
    }

    float plain (const juce::String& id) const { return currentPlainValue (host.state, id); }
    void set (const juce::String& id, float value) { setParameterPlain (host.state, id, value); }

    // Every parameter's plain value by id.
    std::map<juce::String, float> snapshot() const
    {
        // Lists only ranged parameters, keyed by id.
        std::map<juce::String, float> values;
        for (auto* parameter : host.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                values[ranged->getParameterID()] = plain (ranged->getParameterID());
        return values;
    }

    LayoutHost host;
    ModulationState modulation;
    std::optional<FmVoiceData> currentVoice;
    bool throwOnFmVoice = false;
    // Batches nest; only an outermost one becomes an undo step.
    int outerBatches = 0;
    int openBatches = 0;
    int fmSyncs = 0;
    int macroResyncs = 0;
    juce::String soundName;
    // Starts true, so a test can see when the stub is told a sound is not a user sound.
    bool soundIsUser = true;
};
} // namespace velmora::test
