#pragma once

#include "engine/dsp/BandLimitedOscillators.h"
#include "engine/models/ModelEngine.h"

namespace velmora
{
/** Model "Shaper": a variable-slope triangle through a morphing transfer curve and a wavefolder.
    HARMONICS picks the curve, TIMBRE drives the folder, MORPH sets the triangle's slope. */
class ShaperEngine final : public ModelEngine
{
public:
    void init (EngineArena& arena) override;
    void reset() override { noOp(); }
    void loadUserData (const std::uint8_t* data) override { noOp (data); }
    void render (const ModelParams& params, float* out, float* aux, std::size_t size, bool* alreadyEnveloped) override;

private:
    SlopeOscillator slope;
    float shape = 0.0f;
    float foldGain = 0.0f;
};
} // namespace velmora
