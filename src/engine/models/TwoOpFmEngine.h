#pragma once

#include "engine/models/ModelEngine.h"

#include <cstdint>

namespace velmora
{
/** Model "2-op FM": a sine carrier phase-modulated by one sine operator, both run four times
    oversampled. HARMONICS picks the modulator's ratio, TIMBRE the index, MORPH feedback (phase
    feedback above the middle, frequency feedback below it). */
class TwoOpFmEngine final : public ModelEngine
{
public:
    void init (EngineArena& arena) override;
    void reset() override { noOp(); }
    void loadUserData (const std::uint8_t* data) override { noOp (data); }
    void render (const ModelParams& params, float* out, float* aux, std::size_t size, bool* alreadyEnveloped) override;

    /** x cycles (|x| < 32) as a 32-bit phase offset, modulo one turn, with no float-to-integer
        conversion that can overflow. */
    static std::uint32_t phaseOffset (float cycles) noexcept;
    /** A frequency in cycles per step as a 32-bit phase increment, modulo one turn. */
    static std::uint32_t phaseIncrement (float cycles) noexcept;

private:
    std::uint32_t carrierPhase = 0;
    std::uint32_t modulatorPhase = 0;
    float carrierFrequency = 0.0011488889f;
    float modulatorFrequency = 0.0011488889f;
    float amount = 0.0f;
    float feedback = 0.0f;
    float previousSample = 0.0f;
    float outAccumulator = 0.0f;
};
} // namespace velmora
