#pragma once

#include <cstddef>

namespace velmora
{
// Band-limited oscillators of the model engines. Frequencies are in cycles per sample; every
// control is ramped over the block from the value the previous block reached. Each holds its
// output back one sample, so a discontinuity's correction can reach the sample after it.

/** Triangle through saw to square (waveshape 0 to 1), hard-synced to a master phase. */
class VariableShapeOscillator
{
public:
    void render (float masterFrequencyTarget, float slaveFrequencyTarget, float pwTarget, float waveshapeTarget, float* out,
                 std::size_t size) noexcept;
    /** The synced render that restarts both phases, as at a master wrap, whenever either has left
        -1..4 (NaN included): a voice fed a broken frequency comes back by itself. */
    void renderRestarting (float masterFrequencyTarget, float slaveFrequencyTarget, float pwTarget, float waveshapeTarget, float* out,
                           std::size_t size) noexcept;
    /** The waveform without sync: the master phase stays where it is. */
    void renderFree (float slaveFrequencyTarget, float pwTarget, float waveshapeTarget, float* out, std::size_t size) noexcept;
    /** Phase outputs for a sine lookup: the master phase (moving freely, never resetting the slave)
        plus amount times the band-limited waveform (0..1). */
    void renderPhase (float masterFrequencyTarget, float slaveFrequencyTarget, float pwTarget, float waveshapeTarget, float amountTarget,
                      float* out, std::size_t size) noexcept;
    /** The same with hard sync; the master phase K is bent toward K^4 by the pulse width's distance
        from 0.5, and the waveform enters through the window (2 - L) L, L = 4 K (1 - K), so the
        phase still runs from 0 to 1 each cycle. */
    void renderSyncedPhase (float masterFrequencyTarget, float slaveFrequencyTarget, float pwTarget, float waveshapeTarget,
                            float amountTarget, float* out, std::size_t size) noexcept;

    float masterPhase = 0.0f;
    float slavePhase = 0.0f;
    float nextSample = 0.0f;
    float previousPw = 0.5f;
    bool high = false;
    float masterFrequency = 0.0f;
    float slaveFrequency = 0.01f;
    float pw = 0.5f;
    float waveshape = 0.0f;
    float amount = 0.0f; // phase renders only
};

/** A saw whose part after the pulse width is held high, morphing toward a triangle (waveshape 1). */
class VariableSawOscillator
{
public:
    void render (float frequencyTarget, float pwTarget, float waveshapeTarget, float* out, std::size_t size) noexcept;

    float phase = 0.0f;
    float nextSample = 0.0f;
    float previousPw = 0.5f;
    bool high = false;
    float frequency = 0.01f;
    float pw = 0.5f;
    float waveshape = 0.0f;
};

/** A triangle whose rising part lasts pw of the cycle. */
class SlopeOscillator
{
public:
    void render (float frequencyTarget, float pwTarget, float* out, std::size_t size) noexcept;

    float phase = 0.5f;
    float nextSample = 0.0f;
    bool rising = true;
    float frequency = 0.001f;
    float pw = 0.5f;
};
} // namespace velmora
