#pragma once

#include "engine/models/ModelEngine.h"

namespace velmora
{
/** One saw of the swarm. Its pitch drifts at random along a control clock of its own; with a
    focus of 1 or more it sounds in a raised-cosine window around the middle of each control
    period and holds its drift there, below 1 it sounds steadily and glides. */
struct SwarmVoice
{
    float rank = 0.0f; // place in the swarm: (i - 3) / 3
    float driftStart = 0.0f;
    float driftSlope = 1.0f;
    float controlPhase = 1.0f;
    float controlRate = 0.0f;
    float smoothedWindow = 0.5f;
    float previousFocus = 0.0f;
    float jump = 0.0f;
    float phase = 0.0f;
    float nextSample = 0.0f;
    float frequency = 0.01f;
    float gain = 0.0f;

    // Back to the start values, keeping the rank.
    void reset() noexcept;
    // Adds the saw to out. controlIncrement is the control clock's advance per block.
    void render (float f0, float controlIncrement, float spread, float focus, float* out, std::size_t size) noexcept;
};

/** Model "Swarm": eight detuned saws. HARMONICS spreads them around the note, TIMBRE speeds their
    drift, MORPH goes from windowed grains of each saw (0) to a steady, gliding cloud (1). */
class SwarmEngine final : public ModelEngine
{
public:
    static constexpr int kVoices = 8;
    static constexpr std::size_t kVoiceBytes = 512;

    void init (EngineArena& arena) override;
    void reset() override;
    void loadUserData (const std::uint8_t* data) override { noOp (data); }
    void render (const ModelParams& params, float* out, float* aux, std::size_t size, bool* alreadyEnveloped) override;

private:
    SwarmVoice* voices = nullptr; // kVoices, from the arena
};
} // namespace velmora
