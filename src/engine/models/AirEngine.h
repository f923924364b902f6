#pragma once

#include "engine/dsp/Filters.h"
#include "engine/models/ModelEngine.h"

namespace velmora
{
/** Sample-and-hold noise: a fresh random level at every cycle of its clock, the step
    band-limited. Above a quarter of the sample rate it fades into plain white noise. */
class ClockedNoise
{
public:
    // Writes size samples; frequency (cycles per sample, clamped to 0..1) is ramped over the block.
    void render (float frequency, float* out, std::size_t size) noexcept;

private:
    float phase = 0.0f;
    float held = 0.0f;
    float nextSample = 0.0f;
    float frequency = 0.001f;
};

/** Model "Air": clocked noise through a resonant filter at the note. HARMONICS moves the filter
    from low-pass through band-pass to an inverted high-pass, TIMBRE sets the noise clock, MORPH
    the resonance. */
class AirEngine final : public ModelEngine
{
public:
    void init (EngineArena& arena) override;
    // The filter keeps ringing across a model switch.
    void reset() override { noOp(); }
    void loadUserData (const std::uint8_t* data) override { noOp (data); }
    // Uses aux for its noise.
    void render (const ModelParams& params, float* out, float* aux, std::size_t size, bool* alreadyEnveloped) override;

private:
    ClockedNoise noise;
    Svf filter;
    float f1 = 0.0f;
    float resonance = 0.0f;
    float mode = 0.0f;
};
} // namespace velmora
