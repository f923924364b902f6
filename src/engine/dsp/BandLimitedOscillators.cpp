#include "engine/dsp/BandLimitedOscillators.h"

#include "engine/dsp/BandLimitedSteps.h"
#include "engine/dsp/BlockRamp.h"

#include <algorithm>

namespace velmora
{
namespace
{
constexpr float kMaxFrequency = 0.25f;

// Where in the sample a discontinuity fell. In steady playing it is inside [0, 1) by
// construction; a control that jumps faster than the phase moves could push the estimate out,
// and a correction evaluated there would be a spike instead of a smoothed step.
float fractionOf (float t) noexcept { return std::clamp (t, 0.0f, 0.9999999f); }

float pulseWidthFor (float frequency, float pw) noexcept
{
    return frequency >= kMaxFrequency ? 0.5f : std::clamp (pw, 2.0f * frequency, 1.0f - 2.0f * frequency);
}
} // namespace

void VariableShapeOscillator::render (float masterFrequencyTarget, float slaveFrequencyTarget, float pwTarget, float waveshapeTarget,
                                      float* out, std::size_t size) noexcept
{
    masterFrequencyTarget = std::min (masterFrequencyTarget, kMaxFrequency);
    slaveFrequencyTarget = std::min (slaveFrequencyTarget, kMaxFrequency);
    pwTarget = pulseWidthFor (slaveFrequencyTarget, pwTarget);

    BlockRamp masterRamp (masterFrequency, masterFrequencyTarget, size);
    BlockRamp slaveRamp (slaveFrequency, slaveFrequencyTarget, size);
    BlockRamp pwRamp (pw, pwTarget, size);
    BlockRamp shapeRamp (waveshape, waveshapeTarget, size);

    for (std::size_t i = 0; i < size; ++i)
    {
        const float master = masterRamp.next();
        const float slave = slaveRamp.next();
        const float width = pwRamp.next();
        const float shape = shapeRamp.next();

        const float squareAmount = std::max (shape - 0.5f, 0.0f) * 2.0f;
        const float triangleAmount = std::max (1.0f - 2.0f * shape, 0.0f);
        const float slopeUp = 1.0f / width;
        const float slopeDown = 1.0f / (1.0f - width);
        const float k = (slopeUp + slopeDown) * slave * triangleAmount;
        auto naive = [&] (float p) {
            const float square = p >= width ? 1.0f : 0.0f;
            const float triangle = p < width ? p * slopeUp : 1.0f - (p - width) * slopeDown;
            const float v = p + (square - p) * squareAmount;
            return v + (triangle - v) * triangleAmount;
        };

        float thisSample = nextSample;
        float next = 0.0f;

        bool reset = false;
        bool transitionDuringReset = false;
        float resetTime = 0.0f;
        masterPhase += master;
        if (masterPhase >= 1.0f)
        {
            masterPhase -= 1.0f;
            resetTime = fractionOf (masterPhase / master);
            float slaveAtReset = slavePhase + (1.0f - resetTime) * slave;
            if (slaveAtReset >= 1.0f)
            {
                slaveAtReset -= 1.0f;
                transitionDuringReset = true;
            }
            if (! high && slaveAtReset >= width)
                transitionDuringReset = true;
            const float value = naive (slaveAtReset);
            thisSample -= value * blepThisSample (resetTime);
            next -= value * blepNextSample (resetTime);
            reset = true;
        }

        slavePhase += slave;
        while (! reset || transitionDuringReset)
        {
            if (! high)
            {
                if (slavePhase < width)
                    break;
                const float t = fractionOf ((slavePhase - width) / (previousPw - width + slave));
                high = true;
                thisSample += squareAmount * blepThisSample (t) - k * blampThisSample (t);
                next += squareAmount * blepNextSample (t) - k * blampNextSample (t);
            }
            if (slavePhase < 1.0f)
                break;
            slavePhase -= 1.0f;
            high = false;
            const float t = fractionOf (slavePhase / slave);
            thisSample += -(1.0f - triangleAmount) * blepThisSample (t) + k * blampThisSample (t);
            next += -(1.0f - triangleAmount) * blepNextSample (t) + k * blampNextSample (t);
        }

        if (reset)
        {
            high = false;
            slavePhase = slave * resetTime;
        }

        previousPw = width;
        out[i] = 2.0f * thisSample - 1.0f;
        nextSample = next + naive (slavePhase);
    }
}

void VariableSawOscillator::render (float frequencyTarget, float pwTarget, float waveshapeTarget, float* out, std::size_t size) noexcept
{
    frequencyTarget = std::min (frequencyTarget, kMaxFrequency);
    pwTarget = pulseWidthFor (frequencyTarget, pwTarget);

    BlockRamp frequencyRamp (frequency, frequencyTarget, size);
    BlockRamp pwRamp (pw, pwTarget, size);
    BlockRamp shapeRamp (waveshape, waveshapeTarget, size);

    for (std::size_t i = 0; i < size; ++i)
    {
        const float f = frequencyRamp.next();
        const float width = pwRamp.next();
        const float w = shapeRamp.next();

        phase += f;
        const float slopeUp = 1.0f / width;
        const float slopeDown = 1.0f / (1.0f - width);
        const float k = (slopeUp + slopeDown) * f * w;
        float thisSample = nextSample;
        float next = 0.0f;

        if (! high && phase >= width)
        {
            high = true;
            const float t = fractionOf ((phase - width) / (previousPw - width + f));
            const float step = (1.2f - width) * (1.0f - w);
            thisSample += step * blepThisSample (t) - k * blampThisSample (t);
            next = step * blepNextSample (t) - k * blampNextSample (t);
        }
        else if (phase >= 1.0f)
        {
            // A wrap in the sample that also crossed the pulse width is taken on the next one.
            phase -= 1.0f;
            high = false;
            const float t = fractionOf (phase / f);
            thisSample += -1.2f * (1.0f - w) * blepThisSample (t) + k * blampThisSample (t);
            next = -1.2f * (1.0f - w) * blepNextSample (t) + k * blampNextSample (t);
        }

        float sawPart, trianglePart;
        if (phase >= width)
        {
            sawPart = 1.2f;
            trianglePart = 1.0f - (phase - width) * slopeDown;
        }
        else
        {
            sawPart = phase;
            trianglePart = phase * slopeUp;
        }
        previousPw = width;
        out[i] = (2.0f * thisSample - 1.0f) / 1.2f;
        nextSample = next + (1.0f - w) * sawPart + w * trianglePart;
    }
}

void SlopeOscillator::render (float frequencyTarget, float pwTarget, float* out, std::size_t size) noexcept
{
    frequencyTarget = std::clamp (frequencyTarget, 1e-6f, kMaxFrequency);
    pwTarget = std::clamp (pwTarget, 2.0f * frequencyTarget, 1.0f - 2.0f * frequencyTarget);

    BlockRamp pwRamp (pw, pwTarget, size);
    BlockRamp frequencyRamp (frequency, frequencyTarget, size);

    for (std::size_t i = 0; i < size; ++i)
    {
        const float width = pwRamp.next();
        const float f = frequencyRamp.next();
        phase += f;
        const float slopeUp = 1.0f / width;
        const float slopeDown = 1.0f / (1.0f - width);
        const float k = (slopeUp + slopeDown) * f;
        float thisSample = nextSample;
        float next = 0.0f;

        if ((phase < width) != rising)
        {
            const float t = fractionOf ((phase - width) / f);
            rising = phase < width;
            thisSample -= k * blampThisSample (t);
            next = -k * blampNextSample (t);
        }

        float naive;
        if (phase < 1.0f)
        {
            naive = rising ? phase * slopeUp : 1.0f - (phase - width) * slopeDown;
        }
        else
        {
            phase -= 1.0f;
            rising = true;
            naive = phase * slopeUp;
            const float t = fractionOf (phase / f);
            thisSample += k * blampThisSample (t);
            next += k * blampNextSample (t);
        }

        out[i] = 2.0f * thisSample - 1.0f;
        nextSample = next + naive;
    }
}
} // namespace velmora
