#pragma once

namespace velmora
{
/** Turns a control value into one of `steps` integers, holding its last output until the input
    passes a boundary by the hysteresis, so a value resting on a boundary does not flicker. */
struct HysteresisQuantizer
{
    int steps = 1;
    float hysteresis = 0.0f;
    float scale = 1.0f;
    float offset = 0.0f;
    int last = 0;

    void init (int numSteps, float hysteresisAmount, float scaleFactor, float offsetAmount) noexcept
    {
        steps = numSteps;
        hysteresis = hysteresisAmount;
        scale = scaleFactor;
        offset = offsetAmount;
        last = 0;
    }

    int process (float x) noexcept
    {
        float y = x * scale + offset;
        y += y > static_cast<float> (last) ? -hysteresis : hysteresis;
        const float rounded = y + 0.5f;
        // Compared in float, so NaN and huge inputs never reach the integer conversion.
        int result = 0;
        if (rounded >= static_cast<float> (steps))
            result = steps - 1;
        else if (rounded >= 1.0f)
            result = static_cast<int> (rounded);
        last = result;
        return result;
    }

    int processStretched (float x) noexcept { return process (x * 1.02f); }
};
} // namespace velmora
