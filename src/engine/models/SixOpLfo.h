#pragma once

#include "engine/dsp/Pitch.h"

#include <cstdint>

namespace velmora
{
struct SixOpPatch;

/** The six-op voice's LFO, stepped once per block: a waveform value 0..1 and a delayed fade-in. */
struct SixOpLfo
{
    float phase = 0.0f;
    float frequency = 0.1f; // cycles per sample
    float delayPhase = 0.0f;
    // Per sample: the first while delayPhase is below 0.5, the second from there on.
    float delayIncrement[2] { 0.1f, 0.1f };
    float value = 0.0f;
    float heldRandom = 0.0f;
    float oneHz = 1.0f / kEngineReferenceRate;
    float ampModDepth = 0.0f;
    float pitchModDepth = 0.0f;
    std::int32_t waveform = 0;
    bool keySync = false;

    void setUp (const SixOpPatch& patch) noexcept;
    void step (int n) noexcept;
    // 0 until the delay's first half has passed, then up to 1.
    float fade() const noexcept { return delayPhase < 0.5f ? 0.0f : (delayPhase - 0.5f) * 2.0f; }
};
} // namespace velmora
