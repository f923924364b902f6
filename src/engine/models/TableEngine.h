#pragma once

#include "engine/models/ModelEngine.h"

namespace velmora
{
/** Model "Table": a wavetable oscillator over four banks of 8 x 8 single-cycle waves, blended
    tri-linearly. TIMBRE picks the column, MORPH the row, HARMONICS runs through the banks and,
    past its middle, snaps all three to whole waves. */
class TableEngine final : public ModelEngine
{
public:
    static constexpr int kWaveReferences = 256;

    void init (EngineArena& arena) override;
    void reset() override { noOp(); }
    // Without data (the only case in use) the three built-in grids fill banks 0 to 2 and bank 3
    // is a scramble of them.
    void loadUserData (const std::uint8_t* data) override;
    void render (const ModelParams& params, float* out, float* aux, std::size_t size, bool* alreadyEnveloped) override;

    /** The wave an entry (bank * 8 + row) * 8 + column refers to, or null before init. */
    const std::int16_t* waveAt (int entry) const noexcept;
    /** The first of the four samples a read at phase (0..1) takes: always 0..127. */
    static int readIndex (float phase) noexcept;

private:
    float phase = 0.0f;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float xLag = 0.0f, yLag = 0.0f, zLag = 0.0f;
    float xRamp = 0.0f, yRamp = 0.0f, zRamp = 0.0f;
    float frequency = 0.0011488889f;
    const std::int16_t** waves = nullptr; // kWaveReferences, from the arena
    float differentiatorState = 0.0f;
    float previousRaw = 0.0f;
    bool primed = false; // previousRaw holds a read of the waves
};
} // namespace velmora
