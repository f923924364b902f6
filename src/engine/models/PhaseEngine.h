#pragma once

#include "engine/dsp/BandLimitedOscillators.h"
#include "engine/models/ModelEngine.h"

namespace velmora
{
/** Model "Phase": phase distortion. Two variable-shape oscillators at twice the rate produce
    phases, a master phase at the note bent by a triangle at the modulating ratio, one hard-synced
    and one free; a sine read of each gives the two outputs. HARMONICS picks the ratio, TIMBRE the
    depth of the bend, MORPH the pulse width, which also warps the synced phase. */
class PhaseEngine final : public ModelEngine
{
public:
    void init (EngineArena& arena) override;
    void reset() override { noOp(); }
    void loadUserData (const std::uint8_t* data) override { noOp (data); }
    void render (const ModelParams& params, float* out, float* aux, std::size_t size, bool* alreadyEnveloped) override;

    /** The modulating oscillator's frequency for a note's master frequency f (cycles per
        oversampled step) and a HARMONICS value, never above 0.25. */
    static float modulatorFrequency (float f, float harmonics) noexcept;

private:
    VariableShapeOscillator synced;
    VariableShapeOscillator free;
    float* phaseBuffer = nullptr; // 2 x 48: the synced phases, then the free ones
};
} // namespace velmora
