#pragma once

#include "engine/dsp/BandLimitedOscillators.h"
#include "engine/dsp/Filters.h"
#include "engine/models/ModelEngine.h"

namespace velmora
{
/** Model "Analog LP": a variable-shape oscillator and a square a little below an octave down, into
    two soft-clipped resonant low-pass stages. TIMBRE sets the cutoff, HARMONICS the resonance away
    from the middle (and, above it, fades out the second stage), MORPH the wave: saw at 0.25, a
    pulse narrowing toward 0.75, a square at 1, with the sub square coming in near either end. */
class AnalogLpEngine final : public ModelEngine
{
public:
    void init (EngineArena& arena) override;
    void reset() override { noOp(); }
    void loadUserData (const std::uint8_t* data) override { noOp (data); }
    void render (const ModelParams& params, float* out, float* aux, std::size_t size, bool* alreadyEnveloped) override;

private:
    VariableShapeOscillator main;
    VariableShapeOscillator sub;
    Svf first;
    Svf second;
    float cutoff = 0.0f;
    float resonance = 0.0f;
    float inputGain = 0.0f;
    float auxAmount = 0.0f;
    float mix = 0.0f;
};
} // namespace velmora
