/*
 * Turns a density value and optional per-frame gate flags into one GrainTrigger record per frame,
 * kBlockFrames records a call. process picks a path. Outside gated mode with flags, processClocked
 * follows the clock's rising edges, thins or divides them, and may lock a phase ramp to them.
 * Otherwise, densities outside the 0.48–0.52 band run a ramp at a density-set rate; inside the
 * band, free mode gives nothing and gated mode gives onset triggers through processMiddleGated.
 * All paths share the ramp, its increment and the frame count since the last edge, so switching
 * paths carries that state over; init must run first to set the rate-derived values.
 */
#include "engine/modules/GrainTriggerSource.h"

#include "engine/dsp/Pitch.h"
#include "engine/dsp/Random.h"
#include "engine/dsp/Sanitize.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace velmora
{
namespace
{
// Dividers the low-density clocked path picks by index. Each one divides 48, so the edge counter's
// wrap at 48 never breaks the edges % divider pattern.
constexpr std::int32_t kClockDividers[] = { 1, 2, 3, 4, 6, 8, 12, 16 };
// Densities between kRegularBelow and kRandomAbove form the middle band. Below it grains are
// regular, above it random, and inside it only a gate's onsets trigger.
constexpr float kRegularBelow = 0.48f;
constexpr float kRandomAbove = 0.52f;
// Per-frame ramp increments are held in this range, so a ramp never stalls at zero and needs at
// least four frames to reach 1.
constexpr float kSmallestIncrement = 0.000001f;
constexpr float kLargestIncrement = 0.25f;

inline float clampIncrement (float inc) noexcept
{
    return std::clamp (inc, kSmallestIncrement, kLargestIncrement);
}

// Saturating increment: the count stops at kFrameCountLimit instead of wrapping negative.
inline std::int32_t countFrame (std::int32_t frames) noexcept
{
    return frames < GrainTriggerSource::kFrameCountLimit ? frames + 1 : GrainTriggerSource::kFrameCountLimit;
}
} // namespace

void GrainTriggerSource::init (float rate) noexcept
{
    const float r = rate;
    // Half a second at the given rate, truncated to whole frames; at 48000 it is 24000. It seeds
    // the ramp increment, and the frame count since the last edge starts there rather than at
    // zero.
    const float halfSecond = static_cast<float> (static_cast<std::int32_t> (0.5f * r));
    cycle = 0.0f;
    cycleIncrement = 1.0f / halfSecond;
    targetIncrement = 1.0f / halfSecond;
    incrementSmoothing = 1.0f;
    rateMultiplier = 1.0f;
    framePeriod = 1.0f / r;
    lastDividerInForce = 1;
    isLocked = false;
    // The quantizer's output indexes the eight kClockDividers entries in processClocked.
    dividerQuantizer.init (8, 0.075f, 8.0f, -0.5f);
    baseIncrement = 130.81277f / r;
    lockThreshold = static_cast<std::int32_t> (0.020833334f * r);
    accepted = true;
    edges = 0;
    sinceEdge = static_cast<std::int32_t> (halfSecond);
    // The clock timeout starts at four seconds' worth of frames, and minimumTimeout keeps every
    // later timeout at least that long.
    timeoutFrames = static_cast<std::int32_t> (4.0f * r);
    minimumTimeout = timeoutFrames;
    lastGateFlags = gateFlags::kLow;
}

std::uint8_t GrainTriggerSource::nextOwnFlags (bool high) noexcept
{
    // Only bit 0 of the previous flags is read, so rising and falling flags are rebuilt from the
    // level alone for a gate the code works out itself.
    const bool wasHigh = (lastGateFlags & 1) != 0;
    lastGateFlags = high ? (wasHigh ? gateFlags::kHigh : gateFlags::kRising)
                         : (wasHigh ? gateFlags::kFalling : gateFlags::kLow);
    return lastGateFlags;
}

void GrainTriggerSource::process (int sourceMode, const std::uint8_t* flags, float density, GrainTrigger* out) noexcept
{
    const float d = clampFinite (density, 0.0f, 1.0f);
    const bool gated = sourceMode == kGatedMode;
    // In any mode but gated, gate flags are read as a clock.
    if (flags != nullptr && ! gated)
    {
        processClocked (flags, d, out);
        return;
    }

    // Free mode treats the gate as always high. Gated mode with null flags treats it as always
    // low, so nothing fires.
    const auto gateHigh = [&] (int k) { return ! gated || (flags != nullptr && (flags[k] & 1) != 0); };

    if (d < kRegularBelow || d > kRandomAbove)
    {
        const bool regular = d < kRegularBelow;
        if (regular)
            rateMultiplier = 1.0f;
        // Regular grains slow as d rises, at −192·d semitones: 0 at d = 0, about −92 near 0.48.
        // Random grains start from half the base rate at −192·(1 − d), so their mean rate rises
        // toward d = 1.
        const float f = regular ? baseIncrement * semitonesToRatio (-192.0f * d)
                                : baseIncrement * 0.5f * semitonesToRatio (-192.0f * (1.0f - d));
        for (int k = 0; k < kBlockFrames; ++k)
        {
            const bool high = gateHigh (k);
            const bool rising = nextOwnFlags (high) == gateFlags::kRising;
            // rateMultiplier is 1 for regular grains; for random grains it holds the last draw, so
            // each interval runs at its own rate.
            const float inc = clampIncrement (f * rateMultiplier);
            // The ramp advances only while the gate is high, so a gated ramp pauses while the note
            // is released.
            if (high)
                cycle += inc;
            bool fired = false;
            float phase = 0.0f;
            // A gate onset restarts the ramp and fires at once with phase 0.
            if (rising)
            {
                cycle = 0.0f;
                fired = true;
            }
            else if (cycle >= 1.0f)
            {
                cycle -= 1.0f;
                // The overshoot, measured in frames, becomes the phase: cycle 1.03 with inc 0.1
                // leaves 0.03 and phase 0.3.
                phase = cycle / inc;
                fired = true;
            }
            if (fired && ! regular)
            {
                // Intervals scattered roughly like an exponential law: the divisor is the start
                // of the series of -ln (1 - u).
                const float u = 0.9f * Random::nextFloat() + 0.1f;
                const float u2 = u * u;
                rateMultiplier = 1.0f / (u + 0.5f * u2 + 0.3333f * u2 * u + 0.25f * u2 * u2);
            }
            // A trigger counts only while the gate is high. Centre is 1 for regular grains and 0
            // for random ones.
            out[k] = { fired && high, phase, regular ? 1.0f : 0.0f };
        }
        return;
    }

    // Middle band, free: no grains, but the derived gate flags still track a constantly high gate.
    if (! gated)
    {
        for (int k = 0; k < kBlockFrames; ++k)
        {
            nextOwnFlags (true);
            out[k] = {};
        }
        return;
    }
    processMiddleGated (flags, d, out);
}

void GrainTriggerSource::processMiddleGated (const std::uint8_t* flags, float d, GrainTrigger* out) noexcept
{
    // Centre falls linearly across the band: 1 at d = 0.48, 0.5 at 0.50, 0 at 0.52.
    const float centre = 1.0f - 25.0f * (d - kRegularBelow);
    for (int k = 0; k < kBlockFrames; ++k)
    {
        const bool high = flags != nullptr && (flags[k] & 1) != 0;
        const bool rising = nextOwnFlags (high) == gateFlags::kRising;
        cycle += cycleIncrement;
        if (rising)
        {
            // On each onset the increment becomes one over the frames since the previous onset, at
            // least 1. The ramp then measures time in gate periods and is held at 1.
            cycleIncrement = 1.0f / static_cast<float> (std::max<std::int32_t> (1, sinceEdge));
            cycle = 0.0f;
            sinceEdge = 0;
        }
        sinceEdge = countFrame (sinceEdge);
        if (cycle >= 1.0f)
            cycle = 1.0f;
        out[k] = { rising, 0.0f, centre };
    }
}

void GrainTriggerSource::processClocked (const std::uint8_t* flags, float d, GrainTrigger* out) noexcept
{
    // Below 0.48 every edge is a candidate and edges are divided. Above 0.52 each edge is kept at
    // random with probability e.
    const bool clockDivided = d < kRegularBelow;
    const std::int32_t divider = clockDivided ? kClockDividers[dividerQuantizer.process (2.15f * d)] : 1;
    // On the divided path p = 1.01, so e ≈ 1.02 and acceptance is certain. Otherwise: the middle
    // band and d = 0.52 give e = 0 and no edge passes; d = 0.76 gives p ≈ 0.516 and e ≈ 0.27; d =
    // 1 gives e ≈ 1.07, which is certain.
    const float p = clockDivided ? 1.01f : std::max (0.0f, 2.15f * (d - kRandomAbove));
    const float e = p * p;
    const bool certain = e >= 1.0f;

    for (int k = 0; k < kBlockFrames; ++k)
    {
        // One-pole glide of the increment toward its target; smoothing 1 jumps straight there.
        cycleIncrement += (targetIncrement - cycleIncrement) * incrementSmoothing;
        cycle += cycleIncrement;
        // Clock edges come from bit 1, which is set only on a rising frame.
        const bool rising = (flags[k] & 2) != 0;
        if (rising)
        {
            // A clock silent past the timeout counts as restarted: the divider count and the ramp
            // start over.
            if (sinceEdge >= timeoutFrames)
            {
                edges = 0;
                cycle = 0.0f;
            }
            // The next timeout is four clock periods. It is computed in 64 bits and kept between
            // the four-second minimum and the int32 maximum.
            const std::int64_t fourPeriods = 4 * static_cast<std::int64_t> (sinceEdge);
            timeoutFrames = static_cast<std::int32_t> (
                std::clamp<std::int64_t> (fourPeriods, minimumTimeout, std::numeric_limits<std::int32_t>::max()));
            // Locking needs certain acceptance and a period under lockThreshold. Once locked, 8
            // extra frames of tolerance keep the state from flickering at the threshold.
            isLocked = certain && sinceEdge < lockThreshold + (isLocked ? 8 : 0);
            const std::uint32_t w = Random::nextWord();
            // The word scaled by 2^-32 falls in [0, 1), so an edge passes with probability e, and
            // on the divided path only on every divider-th edge.
            if (e > static_cast<float> (w) * (1.0f / 4294967296.0f) && edges % divider == 0)
            {
                accepted = true;
                const float m = 1.0f / static_cast<float> (std::max<std::int32_t> (1, sinceEdge));
                // Certain: one ramp cycle per divider clock periods. Random: the per-period
                // increment is scaled down by e.
                targetIncrement = certain ? m / static_cast<float> (divider) : m * e;
                if (isLocked)
                {
                    // A change of more than about 2 % (widened by 2m) or a new divider snaps the
                    // increment. Otherwise it glides by the period in seconds each frame: 480
                    // frames at 48000 gives 0.01.
                    const bool jump = targetIncrement > (1.02f + 2.0f * m) * cycleIncrement
                                      || targetIncrement < (0.98f - 2.0f * m) * cycleIncrement
                                      || divider != lastDividerInForce;
                    lastDividerInForce = divider;
                    incrementSmoothing = jump ? 1.0f : static_cast<float> (sinceEdge) * framePeriod;
                }
                else
                {
                    // Unlocked, the ramp restarts at each accepted edge.
                    cycle = 0.0f;
                    incrementSmoothing = 1.0f;
                }
            }
            else
            {
                accepted = false;
                if (e < 1.0f)
                    targetIncrement = (1.0f - e) * targetIncrement;
            }
            // Every edge, accepted or not, advances the counter.
            edges = (edges + 1) % 48;
            sinceEdge = 0;
        }
        sinceEdge = countFrame (sinceEdge);

        GrainTrigger t { false, 0.0f, certain ? 1.0f : 0.0f };
        // Locked: triggers come from the ramp at its own rate with a sub-frame phase. Unlocked:
        // triggers come from accepted edges only, with the ramp held at 1.
        if (isLocked)
        {
            if (cycle >= 1.0f)
            {
                cycle -= 1.0f;
                t.trigger = true;
                t.phase = cycle / cycleIncrement;
            }
        }
        else
        {
            if (cycle >= 1.0f)
                cycle = 1.0f;
            t.trigger = accepted && rising;
        }
        out[k] = t;
    }
}
} // namespace velmora
