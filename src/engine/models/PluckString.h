#pragma once

#include "engine/dsp/Filters.h"
#include "engine/models/ModelEngine.h"

#include <cstdint>

namespace velmora
{
/** A delay-line string with a damping low-pass and a DC blocker in its loop. Positive amounts
    make it stiff (an all-pass stretches its upper partials), zero and negative ones lay it
    against a curved bridge that shortens or lengthens it with its own swing. Notes below about
    47 Hz run the loop on a slower clock of its own and interpolate its output. */
class PluckString
{
public:
    static constexpr int kLineSize = 1024;
    static constexpr int kStretchSize = 256;

    // Takes the two lines from the arena (none: the string stays silent) and sets the delay to
    // 100 samples.
    void init (EngineArena& arena) noexcept;
    // Silences the string; the delay is kept.
    void reset() noexcept;
    /** Adds the string's output, excited by in, to out. amount > 0 is the dispersion of the stiff
        string, amount <= 0 the non-linearity (-amount) of the curved bridge. */
    void process (float f0, float amount, float brightness, float damping, const float* in, float* out, std::size_t size) noexcept;

private:
    float readLinear (float position) const noexcept;
    float readHermite (float position) const noexcept;

    float* line = nullptr;
    float* stretchLine = nullptr;
    int write = 0;
    int stretchWrite = 0;
    Svf dampingFilter;
    float dcPole = 0.99958330f;
    float dcInput = 0.0f;
    float dcOutput = 0.0f;
    float delay = 100.0f;
    float jitter = 0.0f;
    float bridge = 0.0f;
    float clockPhase = 0.0f;
    float last = 0.0f;
    float previous = 0.0f;
};
} // namespace velmora
