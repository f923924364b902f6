#pragma once

#include "engine/dsp/Filters.h"
#include "engine/models/ModelEngine.h"

#include <array>
#include <cstdint>

namespace velmora
{
/** Up to 24 band-pass modes at stretched harmonics of one frequency, set up and run four at a
    time. The modes' gains follow the strike position. */
class ModalResonator
{
public:
    static constexpr int kMaxModes = 24;
    static constexpr int kGroupSize = 4;

    /** Sets each mode's gain from the strike position (0..1) and silences the modes. */
    void init (float position, int count) noexcept;
    /** Adds the modes, excited by in, to out. structure stretches the modes (read from the
        stiffness curve at 64 x structure), brightness keeps the upper modes ringing, damping sets
        the first mode's quality. */
    void process (float f0, float structure, float brightness, float damping, const float* in, float* out, std::size_t size) noexcept;

private:
    struct Group
    {
        std::array<float, kGroupSize> state1 {};
        std::array<float, kGroupSize> state2 {};
    };

    int modeCount = kMaxModes;
    std::array<float, kMaxModes> amplitude {};
    std::array<Group, kMaxModes / kGroupSize> groups {};
};

/** A filtered impulse striking the modal resonator. */
class ModalVoice
{
public:
    void reset() noexcept;
    void render (bool trigger, float accent, float f0, float structure, float brightness, float damping, float* excitation, float* out,
                 std::size_t size) noexcept;

private:
    Svf exciter; // its coefficients are set anew every block
    ModalResonator resonator;
};

/** Model "Bar": a struck bank of 24 modes. HARMONICS stretches their spacing from below the
    harmonics (0) through harmonic (about 0.25) to wide and inharmonic (1), TIMBRE brightens the
    strike and keeps the upper modes ringing, MORPH lengthens the decay. */
class BarEngine final : public ModelEngine
{
public:
    void init (EngineArena& arena) override;
    // The smoothed HARMONICS survives: after a switch the spacing keeps gliding from where it was.
    void reset() override;
    void loadUserData (const std::uint8_t* data) override { noOp (data); }
    void render (const ModelParams& params, float* out, float* aux, std::size_t size, bool* alreadyEnveloped) override;

private:
    ModalVoice voice;
    float* scratch = nullptr; // kEngineBlockSize, from the arena
    float structure = 0.0f;
};
} // namespace velmora
