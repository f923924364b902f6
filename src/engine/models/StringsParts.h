#pragma once

#include "engine/models/ModelEngine.h"

#include <array>
#include <cstdint>

namespace velmora
{
inline constexpr int kOrganRegistrationCount = 11;
inline constexpr int kOrganFootages = 6;

// Organ registrations: weights of the note's saw and square footages, from the plain saw (row 0)
// to the octave-up square (row 10). A divide-down voice turns them into its four saws.
inline constexpr std::array<std::array<float, kOrganFootages>, kOrganRegistrationCount> kOrganRegistrations { {
    { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
    { 0.5f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f },
    { 0.4f, 0.0f, 0.2f, 0.0f, 0.4f, 0.0f },
    { 0.3f, 0.0f, 0.0f, 0.3f, 0.0f, 0.4f },
    { 0.3f, 0.0f, 0.0f, 0.0f, 0.0f, 0.7f },
    { 0.2f, 0.0f, 0.0f, 0.2f, 0.0f, 0.6f },
    { 0.0f, 0.2f, 0.1f, 0.0f, 0.2f, 0.5f },
    { 0.0f, 0.3f, 0.0f, 0.3f, 0.0f, 0.4f },
    { 0.0f, 0.4f, 0.0f, 0.3f, 0.0f, 0.3f },
    { 0.0f, 0.5f, 0.0f, 0.5f, 0.0f, 0.0f },
    { 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f },
} };

/** One organ note by division: a phase running 0..8 drives four band-limited saws at its periods
    8, 4, 2 and 1, an octave apart; seven weights (six footages and a zero) set their gains, and
    a note too high for the phase is shifted down so the upper footages take its place. */
class DivideDownVoice
{
public:
    /** Adds n samples of the note (f cycles per sample) to out, with the weights w[0..6] and gain
        g. A note with 8 f above 4 adds nothing and leaves the voice as it was. */
    void render (float f, const float* w, float g, float* out, std::size_t n) noexcept;

    float phase = 0.0f;
    float nextSample = 0.0f;
    std::int32_t previousStep = 0;
    float frequency = 0.001f;
    std::array<float, 4> gains {};
};

/** A state-variable low-pass without coefficient warping: cheap, for gentle tone shaping. */
struct SimpleLowPass
{
    float f = 6.28318531f * 0.01f;
    float damping = 0.01f;
    float lp = 0.0f;
    float bp = 0.0f;

    float process (float x) noexcept
    {
        lp += f * bp;
        bp += f * (x - damping * bp - lp);
        return lp;
    }
};

/** A stereo three-tap chorus on one 1024-sample line (left at the write index, right 512
    further on), modulated by a slow and a fast sine read from the table without interpolation. */
class Ensemble
{
public:
    static constexpr int kLineLength = 1024;

    /** Takes the line (1024 floats) from the arena. */
    void init (EngineArena& arena) noexcept;
    /** Clears the line and the write index. */
    void reset() noexcept;
    /** In place on both channels: amount 0 passes them through unchanged. */
    void process (float* left, float* right, std::size_t n) noexcept;

    float amount = 0.0f;
    float depth = 0.0f;

private:
    float* line = nullptr;
    std::int32_t writeIndex = 0;
    std::uint32_t slowPhase = 0;
    std::uint32_t fastPhase = 0;
};
} // namespace velmora
