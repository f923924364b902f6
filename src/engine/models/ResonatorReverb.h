#pragma once

#include "engine/dsp/CosineOscillator.h"

#include <cstddef>
#include <cstdint>

namespace velmora
{
/** The stereo reverb behind the resonator's stretched string, at 48 kHz: the sum of both channels
    diffused by four allpasses feeds two cross-coupled tanks (a low-pass, two allpasses and a delay
    each, the other tank reading that delay at a slowly wandering tap). Every line lives in one
    shared memory of 32768 16-bit samples, addressed from a write pointer that moves down by one
    sample at a time. Processes in place. */
class ResonatorReverb
{
public:
    static constexpr int kMemorySize = 32768;
    // The farthest entry above the write pointer that any line reads or writes.
    static constexpr int kReach = 21626;

    // Binds and clears the memory (kMemorySize entries, owned by the caller).
    void init (std::int16_t* memory) noexcept;
    void process (float* left, float* right, std::size_t size) noexcept;

    // Written by the owner before every block.
    float amount = 0.0f; // wet share; at 1 the dry signal is cancelled
    float inputGain = 0.0f;
    float time = 0.0f;
    float diffusion = 0.625f;
    float lowPass = 0.7f;

    struct TapModulation
    {
        float m1, m2; // 0..1
    };
    TapModulation tapModulationForTesting() const noexcept;

private:
    float read (int offset) const noexcept;
    void write (int offset, float value) noexcept;
    float readTap (int base, float position) const noexcept;

    int writePointer = 0;
    std::int16_t* memory = nullptr;
    CosineOscillator lfo1;
    CosineOscillator lfo2;
    float lowPassState1 = 0.0f;
    float lowPassState2 = 0.0f;
};
} // namespace velmora
