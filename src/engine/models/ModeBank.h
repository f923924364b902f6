#pragma once

#include "engine/dsp/Filters.h"

#include <array>
#include <cstddef>
#include <bit>
#include <cstdint>

namespace velmora
{
/** Up to 64 band-pass resonances at stretched harmonics of one frequency, at 48 kHz. Structure
    sets the stretch and how fast quality falls with the mode number, brightness how fast the high
    modes lose quality, damping the first mode's quality, and position the amplitude pattern across
    the modes, as if the body were struck at that point. Even modes feed the main output, odd ones
    the auxiliary output. */
class ModeBank
{
public:
    static constexpr int kMaxModes = 64;

    void init() noexcept;

    // Sets the mode filters up from the settings and returns the number of modes in use: those
    // whose partial lies below 0.49 cycles per sample.
    std::int32_t computeFilters() noexcept;

    // Writes out[0..size) and aux[0..size).
    void process (const float* in, float* out, float* aux, std::size_t size) noexcept;

    // Written by the owner before every block.
    float frequency = 220.0f / 48000.0f; // cycles per sample
    float structure = 0.25f;
    float brightness = 0.5f;
    float position = 0.999f; // reached by the end of the block
    float damping = 0.3f;
    std::int32_t resolution = kMaxModes;

    // Where the processor has AVX the modes run eight to a register, else four; both give the
    // same numbers. False keeps this bank on the four-wide steps, so that tests can compare them.
    void allowAvxForTesting (bool allowed) noexcept { avxAllowed = allowed; }

private:
    bool avxAllowed = true;
    float previousPosition = 0.0f;
    // The settings the mode filters were last set up for, and the modes in use they gave. Compared
    // bit for bit, so -0 and +0 count as different and a NaN setting as the same NaN.
    struct Settings
    {
        std::array<std::uint32_t, 4> bits;
        std::int32_t resolution;
        bool operator== (const Settings&) const = default;
    };
    static Settings settingsOf (float frequency, float structure, float brightness, float damping, std::int32_t resolution) noexcept
    {
        return { { std::bit_cast<std::uint32_t> (frequency), std::bit_cast<std::uint32_t> (structure),
                   std::bit_cast<std::uint32_t> (brightness), std::bit_cast<std::uint32_t> (damping) },
                 resolution };
    }
    // Resolution 0 never gets here: computeFilters returns before it compares.
    Settings filtersFor {};
    std::int32_t filtersInUse = 0;
    // The position the weights were last drawn for, and how many modes they cover.
    float weighedAt = -1.0f;
    std::int32_t weighedCount = 0;
    // The 64 mode filters, field by field (each mode a state-variable filter), so one sample's
    // steps of all modes run side by side, four to a register.
    struct Modes
    {
        alignas (16) std::array<float, kMaxModes> g, r, h, state1, state2;
    };
    Modes modes {};
    alignas (16) std::array<float, kMaxModes> weights {};
};
} // namespace velmora
