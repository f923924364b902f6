/*
 * Runs one string's loop: each loop step reads the delay line, either through an all-pass over a
 * second short line (stiff) or at a delay bent by the last reading (curved bridge), adds the
 * excitation, removes DC, low-passes and writes the result back. The loop steps at rate per output
 * sample, so periods too long for the line run it slower and the output interpolates between its
 * last two steps. The delay glides toward the target worked out in each call.
 */
#include "engine/models/PluckString.h"

#include "engine/dsp/Interpolation.h"
#include "engine/dsp/Pitch.h"
#include "engine/dsp/Random.h"
#include "engine/dsp/Sanitize.h"
#include "engine/models/PhysicalModelTables.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
namespace
{
// Both masks need the sizes to be powers of two.
constexpr int kPluckLineMask = PluckString::kLineSize - 1;
constexpr int kPluckStretchMask = PluckString::kStretchSize - 1;
// Reads stay inside the ring whatever a swinging bridge does to the delay.
constexpr float kShortestRead = 1.0f;
// With whole at most 1020, the farthest Hermite tap lies 1022 cells back, short of the 1024-cell
// ring.
constexpr float kLongestRead = 1020.0f;
} // namespace

void PluckString::init (EngineArena& arena) noexcept
{
    line = arena.allocate<float> (kLineSize);
    stretchLine = arena.allocate<float> (kStretchSize);
    delay = 100.0f;
    reset();
}

void PluckString::reset() noexcept
{
    if (line != nullptr)
        std::fill_n (line, kLineSize, 0.0f);
    if (stretchLine != nullptr)
        std::fill_n (stretchLine, kStretchSize, 0.0f);
    write = stretchWrite = 0;
    dampingFilter = {};
    dcInput = dcOutput = 0.0f;
    jitter = bridge = clockPhase = last = previous = 0.0f;
}

float PluckString::readLinear (float position) const noexcept
{
    // A read p samples back lands at write + p, since write moves down after each store.
    position = clampFinite (position, kShortestRead, kLongestRead);
    const int whole = static_cast<int> (position);
    const float a = line[(write + whole) & kPluckLineMask];
    const float b = line[(write + whole + 1) & kPluckLineMask];
    return a + (b - a) * (position - static_cast<float> (whole));
}

float PluckString::readHermite (float position) const noexcept
{
    position = clampFinite (position, kShortestRead, kLongestRead);
    const int whole = static_cast<int> (position);
    const int at = write + whole;
    return interpolateHermite (line[(at - 1) & kPluckLineMask], line[at & kPluckLineMask], line[(at + 1) & kPluckLineMask],
                               line[(at + 2) & kPluckLineMask], position - static_cast<float> (whole));
}

void PluckString::process (float f0, float amount, float brightness, float damping, const float* in, float* out, std::size_t size) noexcept
{
    if (line == nullptr || stretchLine == nullptr || size == 0)
        return;

    // rate falls below 1 only when the period exceeds 1020 samples: f0 = 1 / 2040 gives rate 0.5,
    // one loop step every other sample.
    const float length = clampFinite (1.0f / f0, 4.0f, 1020.0f);
    float rate = length * f0;
    if (rate >= 0.9999f)
    {
        // With phase 1 and rate 1 the phase goes 2 then back to 1 at every sample, so the loop
        // steps each sample and out gets last exactly.
        clockPhase = 1.0f;
        rate = 1.0f;
    }

    const bool dispersive = amount > 0.0f;
    // damping 0.5 and brightness 0.5 give 12 + 15 + 12 = 39 semitones above the note.
    float cutoffSemis = std::min (84.0f, 12.0f + 60.0f * damping * damping + 24.0f * brightness);
    float cutoff = std::min (0.499f, semitonesToRatio (cutoffSemis) * f0);
    // o runs from 0 at damping 0.95 to 1 at damping 1.
    if (damping >= 0.95f)
    {
        // The last twentieth of the range opens the loop's filter fully: the string sustains.
        const float o = 20.0f * (damping - 0.95f);
        cutoffSemis += (128.0f - cutoffSemis) * o;
        cutoff += (0.4999f - cutoff) * o;
        if (dispersive)
            brightness += (1.0f - brightness) * o;
    }
    dampingFilter.setCoefficients (tanPiAccurate (cutoff), 2.0f);

    // The damping filter delays the loop too: the line is shortened by that much.
    const float targetDelay = length * interpolateLinear (kDelayCompensation, kDelayCompensationSize, cutoffSemis);
    // delay changes only at loop steps, so with rate below 1 it covers part of the way in one
    // call.
    const float delayIncrement = (targetDelay - delay) / static_cast<float> (size);

    const float dispersion = amount;
    // dispersion 1 gives stretch 0.225, correction about 0.339 and coefficient about -0.537.
    const float stretch = (2.0f - dispersion) * dispersion * 0.225f;
    const float correction = 0.408f - 0.308f * stretch;
    const float coefficient = -0.618f * dispersion / (std::abs (dispersion) + 0.15f);
    // Jitter starts above 0.75 and reaches a depth of 0.1 at 1.
    const float jitterAmount = dispersion > 0.75f ? 4.0f * (dispersion - 0.75f) : 0.0f;
    const float jitterDepth = 0.1f * jitterAmount * jitterAmount;
    const float smoothing = 0.06f + 0.94f * brightness * brightness;
    // 1 for periods up to 300 samples, rising to 2.1 at 630 and beyond.
    const float lengthScale = std::clamp (length / 300.0f, 1.0f, 2.1f);
    // Used only on the bridge side, where amount <= 0: amount -1 gives 0.01.
    const float nonLinearity = dispersive ? 0.0f : 0.01f * amount * amount;

    for (std::size_t i = 0; i < size; ++i)
    {
        clockPhase += rate;
        if (clockPhase > 1.0f)
        {
            clockPhase -= 1.0f;
            float s = 0.0f;
            if (dispersive)
            {
                jitter += (Random::nextFloat() - 0.5f - jitter) * smoothing;
                delay += delayIncrement;
                const float d = (1.0f + jitterDepth * jitter) * delay;
                const float k = d * stretch;
                const float m = d - correction * k * lengthScale;
                // Too short a stretch or remaining delay falls back to a plain read: d = 100 gives
                // k = 22.5 and m ≈ 92.4, both in range.
                if (k >= 4.0f && m >= 4.0f)
                {
                    // An all-pass of k samples inside the loop delays the high partials less:
                    // they are stretched above the harmonics.
                    float v = readLinear (m);
                    const float a = stretchLine[(stretchWrite + static_cast<int> (k)) & kPluckStretchMask];
                    v += a * coefficient;
                    stretchLine[stretchWrite] = v;
                    stretchWrite = (stretchWrite - 1) & kPluckStretchMask;
                    s = a - v * coefficient;
                }
                else
                {
                    s = readHermite (d);
                }
            }
            else
            {
                delay += delayIncrement;
                s = readHermite ((1.0f - nonLinearity * bridge) * delay);
                // Only the swing beyond 0.025 bends the next read, more on the negative side: s =
                // 0.125 gives 0.2, s = -0.125 gives -0.3.
                bridge = 2.0f * std::max (0.0f, std::abs (s) - 0.025f) * (s > 0.0f ? 1.0f : -1.5f);
            }

            // The clamp keeps the loop bounded whatever the excitation or the reads bring.
            s = clampFinite (s + in[i], -20.0f, 20.0f);
            // A one-pole DC blocker: y = pole * previous y + s - previous s.
            const float y = dcPole * dcOutput + s - dcInput;
            dcInput = s;
            dcOutput = y;
            const float filtered = dampingFilter.process (y).lowPass;
            line[write] = filtered;
            write = (write - 1) & kPluckLineMask;
            previous = last;
            last = filtered;
        }
        // Between loop steps the output glides from previous to last by the clock's phase.
        out[i] += previous + (last - previous) * clockPhase;
    }
}
} // namespace velmora
