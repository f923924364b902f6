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
float clampedPhase (float t) noexcept { return std::clamp (t, 0.0f, 0.9999999f); }

float pulseWidthFor (float frequency, float pw) noexcept
{
    return frequency >= kMaxFrequency ? 0.5f : std::clamp (pw, 2.0f * frequency, 1.0f - 2.0f * frequency);
}
} // namespace

namespace
{
// What one render of the variable-shape oscillator writes, and how its master phase takes part.
enum class ShapeRender
{
    synced,          // the waveform, hard-synced to the master phase
    free,            // the waveform; the master phase is left alone
    freePhase,       // the master phase plus amount times the free waveform
    syncedPhase,     // the master phase bent by the pulse width plus the synced waveform, windowed
    syncedRestarting // as synced, restarting both phases when either leaves -1..4
};

template <ShapeRender mode>
void renderShape (VariableShapeOscillator& o, float masterFrequencyTarget, float slaveFrequencyTarget, float pwTarget,
                  float waveshapeTarget, float amountTarget, float* out, std::size_t size) noexcept
{
    constexpr bool hardSync = mode == ShapeRender::synced || mode == ShapeRender::syncedPhase || mode == ShapeRender::syncedRestarting;
    constexpr bool masterMoves = mode != ShapeRender::free;
    constexpr bool phaseOutput = mode == ShapeRender::freePhase || mode == ShapeRender::syncedPhase;

    masterFrequencyTarget = std::min (masterFrequencyTarget, kMaxFrequency);
    slaveFrequencyTarget = std::min (slaveFrequencyTarget, kMaxFrequency);
    pwTarget = pulseWidthFor (slaveFrequencyTarget, pwTarget);

    BlockRamp masterRamp (o.masterFrequency, masterMoves ? masterFrequencyTarget : o.masterFrequency, size);
    BlockRamp slaveRamp (o.slaveFrequency, slaveFrequencyTarget, size);
    BlockRamp pwRamp (o.pw, pwTarget, size);
    BlockRamp shapeRamp (o.waveshape, waveshapeTarget, size);
    BlockRamp amountRamp (o.amount, phaseOutput ? amountTarget : o.amount, size);

    for (std::size_t i = 0; i < size; ++i)
    {
        const float master = masterRamp.next();
        const float slave = slaveRamp.next();
        const float width = pwRamp.next();
        const float shape = shapeRamp.next();
        const float amount = amountRamp.next();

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

        float thisSample = o.nextSample;
        float next = 0.0f;

        bool reset = false;
        bool transitionDuringReset = false;
        float resetTime = 0.0f;
        if constexpr (masterMoves)
        {
            o.masterPhase += master;
            if (o.masterPhase >= 1.0f)
            {
                o.masterPhase -= 1.0f;
                if constexpr (hardSync)
                {
                    resetTime = clampedPhase (o.masterPhase / master);
                    float slaveAtReset = o.slavePhase + (1.0f - resetTime) * slave;
                    if (slaveAtReset >= 1.0f)
                    {
                        slaveAtReset -= 1.0f;
                        transitionDuringReset = true;
                    }
                    if (! o.high && slaveAtReset >= width)
                        transitionDuringReset = true;
                    const float value = naive (slaveAtReset);
                    thisSample -= value * blepThisSample (resetTime);
                    next -= value * blepNextSample (resetTime);
                    reset = true;
                }
            }
        }

        o.slavePhase += slave;
        bool restarted = false;
        if constexpr (mode == ShapeRender::syncedRestarting)
        {
            // Written so that NaN fails it too.
            const auto inside = [] (float p) { return p >= -1.0f && p < 4.0f; };
            if (! inside (o.masterPhase) || ! inside (o.slavePhase))
            {
                o.masterPhase = 0.0f;
                o.slavePhase = 0.0f;
                o.high = false;
                reset = true;
                restarted = true;
            }
        }
        while (! restarted && (! reset || transitionDuringReset))
        {
            if (! o.high)
            {
                if (o.slavePhase < width)
                    break;
                const float t = clampedPhase ((o.slavePhase - width) / (o.previousPw - width + slave));
                o.high = true;
                thisSample += squareAmount * blepThisSample (t) - k * blampThisSample (t);
                next += squareAmount * blepNextSample (t) - k * blampNextSample (t);
            }
            if (o.slavePhase < 1.0f)
                break;
            o.slavePhase -= 1.0f;
            o.high = false;
            const float t = clampedPhase (o.slavePhase / slave);
            thisSample += -(1.0f - triangleAmount) * blepThisSample (t) + k * blampThisSample (t);
            next += -(1.0f - triangleAmount) * blepNextSample (t) + k * blampNextSample (t);
        }

        if (reset)
        {
            o.high = false;
            o.slavePhase = slave * resetTime;
        }

        o.previousPw = width;
        if constexpr (mode == ShapeRender::freePhase)
        {
            out[i] = o.masterPhase + amount * thisSample;
        }
        else if constexpr (mode == ShapeRender::syncedPhase)
        {
            const float phase = o.masterPhase;
            const float window = 4.0f * phase * (1.0f - phase);
            const float phase4 = (phase * phase) * (phase * phase);
            out[i] = phase + 2.0f * std::abs (width - 0.5f) * (phase4 - phase) + (2.0f - window) * window * amount * thisSample;
        }
        else
        {
            out[i] = 2.0f * thisSample - 1.0f;
        }
        o.nextSample = next + naive (o.slavePhase);
    }
}
} // namespace

void VariableShapeOscillator::render (float masterFrequencyTarget, float slaveFrequencyTarget, float pwTarget, float waveshapeTarget,
                                      float* out, std::size_t size) noexcept
{
    renderShape<ShapeRender::synced> (*this, masterFrequencyTarget, slaveFrequencyTarget, pwTarget, waveshapeTarget, 0.0f, out, size);
}

void VariableShapeOscillator::renderRestarting (float masterFrequencyTarget, float slaveFrequencyTarget, float pwTarget,
                                                float waveshapeTarget, float* out, std::size_t size) noexcept
{
    renderShape<ShapeRender::syncedRestarting> (*this, masterFrequencyTarget, slaveFrequencyTarget, pwTarget, waveshapeTarget, 0.0f, out,
                                                size);
}

void VariableShapeOscillator::renderFree (float slaveFrequencyTarget, float pwTarget, float waveshapeTarget, float* out,
                                          std::size_t size) noexcept
{
    renderShape<ShapeRender::free> (*this, 0.0f, slaveFrequencyTarget, pwTarget, waveshapeTarget, 0.0f, out, size);
}

void VariableShapeOscillator::renderPhase (float masterFrequencyTarget, float slaveFrequencyTarget, float pwTarget, float waveshapeTarget,
                                           float amountTarget, float* out, std::size_t size) noexcept
{
    renderShape<ShapeRender::freePhase> (*this, masterFrequencyTarget, slaveFrequencyTarget, pwTarget, waveshapeTarget, amountTarget, out,
                                         size);
}

void VariableShapeOscillator::renderSyncedPhase (float masterFrequencyTarget, float slaveFrequencyTarget, float pwTarget,
                                                 float waveshapeTarget, float amountTarget, float* out, std::size_t size) noexcept
{
    renderShape<ShapeRender::syncedPhase> (*this, masterFrequencyTarget, slaveFrequencyTarget, pwTarget, waveshapeTarget, amountTarget,
                                           out, size);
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
            const float t = clampedPhase ((phase - width) / (previousPw - width + f));
            const float step = (1.2f - width) * (1.0f - w);
            thisSample += step * blepThisSample (t) - k * blampThisSample (t);
            next = step * blepNextSample (t) - k * blampNextSample (t);
        }
        else if (phase >= 1.0f)
        {
            // A wrap in the sample that also crossed the pulse width is taken on the next one.
            phase -= 1.0f;
            high = false;
            const float t = clampedPhase (phase / f);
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
            const float t = clampedPhase ((phase - width) / f);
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
            const float t = clampedPhase (phase / f);
            thisSample += k * blampThisSample (t);
            next += k * blampNextSample (t);
        }

        out[i] = 2.0f * thisSample - 1.0f;
        nextSample = next + naive;
    }
}
} // namespace velmora
