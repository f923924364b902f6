#include "engine/dsp/BandLimitedOscillators.h"

#include "engine/dsp/BandLimitedSteps.h"
#include "engine/dsp/BlockRamp.h"
#include "engine/dsp/Float4.h"

#include <algorithm>
#include <type_traits>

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

// One sample's pulse width and what the waveform takes from it and from the shape.
struct ShapeControls
{
    float width, squareAmount, triangleAmount, slopeUp, slopeDown;
};

// The same for the variable saw: its pulse width, shape, 1 - shape and the two slopes.
struct SawControls
{
    float width, shape, rest, slopeUp, slopeDown;
};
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

    // The phases and carried sample in locals over the render: as members, every store to out
    // could have changed them for all the compiler knew, so each sample went through memory.
    float masterPhase = o.masterPhase, slavePhase = o.slavePhase, nextSample = o.nextSample, previousPw = o.previousPw;
    bool high = o.high;
    const auto shapeAt = [&pwRamp, &shapeRamp]() noexcept {
        const float width = pwRamp.next();
        const float shape = shapeRamp.next();
        return ShapeControls { width, std::max (shape - 0.5f, 0.0f) * 2.0f, std::max (1.0f - 2.0f * shape, 0.0f), 1.0f / width,
                               1.0f / (1.0f - width) };
    };
    // Where the pulse width and shape hold still over the render (as they do unless modulated),
    // their share of each sample, two divisions among it, is worked out once.
    const auto run = [&] (auto held) noexcept {
        const ShapeControls first = held && size > 0 ? shapeAt() : ShapeControls {};
        for (std::size_t i = 0; i < size; ++i)
        {
            const float master = masterRamp.next();
            const float slave = slaveRamp.next();
            const ShapeControls controls = held ? first : shapeAt();
            const float width = controls.width;
            const float amount = amountRamp.next();

            const float squareAmount = controls.squareAmount;
            const float triangleAmount = controls.triangleAmount;
            const float slopeUp = controls.slopeUp;
            const float slopeDown = controls.slopeDown;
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
            if constexpr (masterMoves)
            {
                masterPhase += master;
                if (masterPhase >= 1.0f)
                {
                    masterPhase -= 1.0f;
                    if constexpr (hardSync)
                    {
                        resetTime = clampedPhase (masterPhase / master);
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
                }
            }

            slavePhase += slave;
            bool restarted = false;
            if constexpr (mode == ShapeRender::syncedRestarting)
            {
                // Written so that NaN fails it too.
                const auto inside = [] (float p) { return p >= -1.0f && p < 4.0f; };
                if (! inside (masterPhase) || ! inside (slavePhase))
                {
                    masterPhase = 0.0f;
                    slavePhase = 0.0f;
                    high = false;
                    reset = true;
                    restarted = true;
                }
            }
            while (! restarted && (! reset || transitionDuringReset))
            {
                if (! high)
                {
                    if (slavePhase < width)
                        break;
                    const float t = clampedPhase ((slavePhase - width) / (previousPw - width + slave));
                    high = true;
                    thisSample += squareAmount * blepThisSample (t) - k * blampThisSample (t);
                    next += squareAmount * blepNextSample (t) - k * blampNextSample (t);
                }
                if (slavePhase < 1.0f)
                    break;
                slavePhase -= 1.0f;
                high = false;
                const float t = clampedPhase (slavePhase / slave);
                thisSample += -(1.0f - triangleAmount) * blepThisSample (t) + k * blampThisSample (t);
                next += -(1.0f - triangleAmount) * blepNextSample (t) + k * blampNextSample (t);
            }

            if (reset)
            {
                high = false;
                slavePhase = slave * resetTime;
            }

            previousPw = width;
            if constexpr (mode == ShapeRender::freePhase)
            {
                out[i] = masterPhase + amount * thisSample;
            }
            else if constexpr (mode == ShapeRender::syncedPhase)
            {
                const float phase = masterPhase;
                const float window = 4.0f * phase * (1.0f - phase);
                const float phase4 = (phase * phase) * (phase * phase);
                out[i] = phase + 2.0f * std::abs (width - 0.5f) * (phase4 - phase) + (2.0f - window) * window * amount * thisSample;
            }
            else
            {
                out[i] = 2.0f * thisSample - 1.0f;
            }
            nextSample = next + naive (slavePhase);
        }
    };
    if (pwRamp.still() && shapeRamp.still())
        run (std::true_type {});
    else
        run (std::false_type {});
    o.masterPhase = masterPhase;
    o.slavePhase = slavePhase;
    o.nextSample = nextSample;
    o.previousPw = previousPw;
    o.high = high;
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

    // The state in locals over the render: as members, every store to out could have changed
    // them for all the compiler knew, so each sample went through memory.
    float phase = this->phase, nextSample = this->nextSample, previousPw = this->previousPw;
    bool high = this->high;
    const auto sawAt = [&pwRamp, &shapeRamp]() noexcept {
        const float width = pwRamp.next();
        const float w = shapeRamp.next();
        return SawControls { width, w, 1.0f - w, 1.0f / width, 1.0f / (1.0f - width) };
    };
    // Where the pulse width and shape hold still over the render, their share of each sample, two
    // divisions among it, is worked out once.
    const auto run = [&] (auto held) noexcept {
        const SawControls first = held && size > 0 ? sawAt() : SawControls {};
        for (std::size_t i = 0; i < size; ++i)
        {
            const float f = frequencyRamp.next();
            const SawControls controls = held ? first : sawAt();
            const float width = controls.width;
            const float w = controls.shape;

            phase += f;
            const float slopeUp = controls.slopeUp;
            const float slopeDown = controls.slopeDown;
            const float k = (slopeUp + slopeDown) * f * w;
            float thisSample = nextSample;
            float next = 0.0f;

            if (! high && phase >= width)
            {
                high = true;
                const float t = clampedPhase ((phase - width) / (previousPw - width + f));
                const float step = (1.2f - width) * controls.rest;
                thisSample += step * blepThisSample (t) - k * blampThisSample (t);
                next = step * blepNextSample (t) - k * blampNextSample (t);
            }
            else if (phase >= 1.0f)
            {
                // A wrap in the sample that also crossed the pulse width is taken on the next one.
                phase -= 1.0f;
                high = false;
                const float t = clampedPhase (phase / f);
                thisSample += -1.2f * controls.rest * blepThisSample (t) + k * blampThisSample (t);
                next = -1.2f * controls.rest * blepNextSample (t) + k * blampNextSample (t);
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
            out[i] = 2.0f * thisSample - 1.0f;
            nextSample = next + controls.rest * sawPart + w * trianglePart;
        }
    };
    if (pwRamp.still() && shapeRamp.still())
        run (std::true_type {});
    else
        run (std::false_type {});
    this->phase = phase;
    this->nextSample = nextSample;
    this->previousPw = previousPw;
    this->high = high;

    // The output's division, four samples to a register once the samples are there.
    std::size_t i = 0;
    for (; i + kFloat4Width <= size; i += kFloat4Width)
        store4 (load4 (out + i) / 1.2f, out + i);
    for (; i < size; ++i)
        out[i] /= 1.2f;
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
