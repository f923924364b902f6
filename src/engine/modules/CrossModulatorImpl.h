#pragma once

#include "engine/modules/CrossModulator.h"
#include "engine/modules/FrequencyShift.h"

namespace velmora
{
struct CrossModulator::Impl
{
    static constexpr int kMaxBlock = 96;

    Parameters parameters;
    Parameters previous;
    QuadratureOscillator oscillator;
    QuadratureAllpass allpass;
    float feedback;
    double rate;
    bool prepared;

    void reset (float sampleRate) noexcept;
    void process (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int count,
                  const float* params) noexcept;
    /** One block of 1..96 frames from the current and previous parameters; the outputs may alias
        the inputs. */
    void processBlock (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n) noexcept;
};

/** The 16-bit value of the mono mix of one input frame; not finite counts as silence. */
int quantiseShiftInput (float left, float right) noexcept;
} // namespace velmora
