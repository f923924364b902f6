#pragma once

#include "engine/dsp/CosineOscillator.h"
#include "engine/dsp/Filters.h"
#include "engine/models/ModelEngine.h"

namespace velmora
{
/** Random impulses ringing a band-pass filter, retuned around the note at the first impulse of
    each block. */
class Particle
{
public:
    // Adds size samples to out. density is the chance of an impulse per sample.
    void render (float density, float gain, float f0, float spread, float q, float* out, std::size_t size) noexcept;

private:
    float gainCompensation = 0.0f;
    Svf filter;
};

/** A chain of all-pass diffusers around a damped, slowly modulated feedback loop, in 16-bit cells
    to halve its memory. */
class Diffuser
{
public:
    static constexpr int kCells = 8192;
    static constexpr std::size_t kBytes = kCells * sizeof (std::int16_t);

    // Takes its cells from the arena (none: it passes the signal through).
    void init (EngineArena& arena) noexcept;
    // Silences the tail; the modulation runs on.
    void reset() noexcept;
    // In place: amount is the wet share (as 2 x wet), feedback the loop's gain.
    void process (float amount, float feedback, float* io, std::size_t size) noexcept;

private:
    float read (int offset) const noexcept;
    float readInterpolated (int offset, float position) const noexcept;
    void store (int offset, float value) noexcept;

    std::int16_t* buffer = nullptr;
    int write = 0;
    CosineOscillator lfo;
    float damping = 0.0f;
};

/** Model "Particles": six streams of random impulses through resonant filters, then a diffuser.
    TIMBRE sets the impulse rate, HARMONICS scatters the particles' pitches, MORPH goes from a
    diffuse, reverberant cloud (0) through dry clicks to long-ringing drops (1). */
class ParticlesEngine final : public ModelEngine
{
public:
    static constexpr int kParticles = 6;

    void init (EngineArena& arena) override;
    void reset() override { diffuser.reset(); }
    void loadUserData (const std::uint8_t* data) override { noOp (data); }
    void render (const ModelParams& params, float* out, float* aux, std::size_t size, bool* alreadyEnveloped) override;

private:
    Particle particles[kParticles];
    Diffuser diffuser;
    Svf outputFilter;
};
} // namespace velmora
