#pragma once

#include "engine/models/ModelEngine.h"

#include <array>

namespace velmora
{
/** Twelve sine harmonics of one fundamental from one table lookup per sample and a two-multiply
    recurrence. The low bank plays harmonics 1 to 12, the high bank 13 to 24. */
class HarmonicBank
{
public:
    static constexpr int kHarmonics = 12;

    /** Writes harmonics 1..12 of f0 (cycles per sample) to out, amplitudes[k - 1] for harmonic k. */
    void renderLow (float f0, const float* amplitudes, float* out, std::size_t size) noexcept;
    /** Adds harmonics 13..24 of f0 to out, amplitudes[k - 13] for harmonic k. */
    void renderHigh (float f0, const float* amplitudes, float* out, std::size_t size) noexcept;

private:
    template <bool high>
    void render (float f0, const float* amplitudes, float* out, std::size_t size) noexcept;

    float phase = 0.0f;
    float frequency = 0.0f;
    std::array<float, kHarmonics> amplitude {};
};

/** Model "Additive": 24 harmonics under a spectral envelope. TIMBRE moves its centre, MORPH
    sharpens it, HARMONICS lays a ripple over it. */
class AdditiveEngine final : public ModelEngine
{
public:
    static constexpr int kHarmonicCount = 2 * HarmonicBank::kHarmonics;

    void init (EngineArena& arena) override;
    // Only the spectrum is cleared: a new note fades its harmonics in while the phases run on.
    void reset() override;
    void loadUserData (const std::uint8_t* data) override { noOp (data); }
    void render (const ModelParams& params, float* out, float* aux, std::size_t size, bool* alreadyEnveloped) override;

    /** Moves count amplitudes a thousandth of the way toward the envelope around `centre` (0..1
        across the harmonics) and normalises them to sum to just under 1. */
    static void updateAmplitudes (float centre, float width, float ripple, float* amplitudes, int count) noexcept;

private:
    HarmonicBank low;
    HarmonicBank high;
    float* amplitudes = nullptr; // kHarmonicCount, from the arena
};
} // namespace velmora
