#pragma once

#include "engine/dsp/Filters.h"
#include "engine/models/ModelEngine.h"

namespace velmora
{
/** A sine at the formant frequency, windowed and restarted at every cycle of the carrier: one
    grain per carrier period. The jump of each restart is band-limited. */
class GrainOscillator
{
public:
    /** Ramps the four inputs over the block from the values the last block reached. The carrier
        runs at most at 0.125 and the formant at most at 0.25 cycles per sample. */
    void render (float carrierFrequency, float formantFrequency, float width, float bleed, float* out, std::size_t size) noexcept;

    /** The grain at carrier phase `phase` (0..1): a window shaped by width (0..1) times the formant
        sine, lifted by bleed so the grain also carries its window. */
    static float grain (float phase, float formantPhase, float width, float bleed) noexcept;

private:
    float carrierPhase = 0.0f;
    float formantPhase = 0.0f;
    float nextSample = 0.0f;
    float carrierFrequency = 0.0f;
    float formantFrequency = 0.0f;
    float width = 0.0f;
    float bleed = 0.0f;
};

/** Model "Grain": two formant grain trains on the note's period. TIMBRE moves the first formant,
    HARMONICS sets the second one's interval from it (and below the middle lets the windows bleed
    through), MORPH shapes the window. */
class GrainEngine final : public ModelEngine
{
public:
    void init (EngineArena& arena) override;
    void reset() override { noOp(); }
    void loadUserData (const std::uint8_t* data) override { noOp (data); }
    void render (const ModelParams& params, float* out, float* aux, std::size_t size, bool* alreadyEnveloped) override;

private:
    GrainOscillator first;
    GrainOscillator second;
    OnePole highPass;
};
} // namespace velmora
