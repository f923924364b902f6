/*
 * A stereo feedback delay on 4-second lines. Each sample reads the lines, damps the read with a
 * one-pole low-pass, cross-feeds it by width, and blends in a soft clip. It writes input plus
 * feedback back to the lines and adds the undamped read to the dry signal. With tape, wow and
 * flutter lengthen the read distance. setSettings passes delay changes through nextEchoDelays: a
 * large jump crossfades old and new positions at equal power over 30 ms, while a small one glides
 * over 20 ms. prepare must run before setSettings, which uses its length and rate.
 */
#include "engine/modules/Echo.h"

#include "engine/dsp/Float4.h"
#include "engine/dsp/Sanitize.h"
#include "engine/dsp/Sine.h"
#include "engine/dsp/SoftClip.h"
#include "parameters/SoundPatch.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmora
{
namespace
{
constexpr float kHalfPi = 1.5707963267948966f;
constexpr double kHalfPiD = 1.5707963267948966;

float setting (float value, float fallback, float lo, float hi)
{
    return clampFinite (finiteOr (value, fallback), lo, hi);
}

// Magnitudes below 1e-20 or above 3e38 are stored as 0, and so are NaN and infinities, since their
// comparisons fail.
float stored (float v)
{
    const float a = std::abs (v);
    return a >= 1.0e-20f && a <= 3.0e38f ? v : 0.0f;
}
} // namespace

EchoSettings echoSettings (const FxPatch& patch)
{
    const FxPatch d;
    EchoSettings s;
    // The time is not clamped here; echoDelaySamples clamps it against the line's length.
    s.timeSeconds = finiteOr (patch.echoTime, d.echoTime);
    s.repeats = setting (patch.echoRepeats, d.echoRepeats, 0.0f, 1.1f);
    s.dampingBase = setting (patch.echoDamping, d.echoDamping, 0.0f, 1.0f);
    s.mix = setting (patch.echoMix, d.echoMix, 0.0f, 1.0f);
    s.width = setting (patch.echoWidth, d.echoWidth, 0.0f, 1.0f);
    s.tape = setting (patch.echoTape, d.echoTape, 0.0f, 1.0f);
    return s;
}

double echoDelaySamples (float timeSeconds, double sampleRate, int lineLength)
{
    // From 1 sample up to length - 4, so a read and its next sample stay inside the line; 0.5 s at
    // 48000 Hz gives 24000.
    return clampFinite (static_cast<double> (timeSeconds) * sampleRate, 1.0, std::max (1.0, lineLength - 4.0));
}

EchoDelays nextEchoDelays (const EchoDelays& delays, double newDelay)
{
    EchoDelays next = delays;
    // Changes of half a sample or less leave the delays alone, and so does a NaN delay.
    if (! (std::abs (newDelay - delays.target) > 0.5))
        return next;
    const double p = delays.progress;
    const double heard = p < 1.0f ? std::cos (p * kHalfPiD) * delays.old + std::sin (p * kHalfPiD) * delays.current
                                 : delays.current;
    // Crossfades when the new delay differs from what is heard by more than a quarter of it, or
    // when that is below 1.5 samples. From 24000, 30001 crossfades and 30000 only glides.
    if (0.25 * heard < std::abs (newDelay - heard) || heard < 1.5)
    {
        next.old = heard;
        next.current = newDelay;
        next.progress = 0.0f;
    }
    next.target = newDelay;
    return next;
}

float echoDampingCutoffHz (float base, float tapeAmount)
{
    // 18000 Hz at no damping, down to 18000/15 = 1200 Hz once base + 0.25 * tape reaches 1.
    return 18000.0f * std::pow (1.0f / 15.0f, std::min (1.0f, base + 0.25f * tapeAmount));
}

void Echo::prepare (double rate)
{
    sampleRate = rate > 1.0 ? rate : 48000.0;
    // At 48000 Hz this is 192008 samples.
    length = static_cast<int> (std::ceil (4.0 * sampleRate)) + 8;
    lineLeft.assign ((size_t) length, 0.0f);
    lineRight.assign ((size_t) length, 0.0f);
    // At 48000 Hz the crossfade moves 1/1440 per sample.
    crossfadeStep = static_cast<float> (1.0 / (0.03 * sampleRate));
    clear();
}

void Echo::clear() noexcept
{
    std::fill (lineLeft.begin(), lineLeft.end(), 0.0f);
    std::fill (lineRight.begin(), lineRight.end(), 0.0f);
    writePosition = 0;
    delay = {};
    dampLeft = dampRight = 0.0f;
}

void Echo::setSettings (const EchoSettings& s) noexcept
{
    tape = clampFinite (s.tape, 0.0f, 1.0f);
    delay = nextEchoDelays (delay, echoDelaySamples (s.timeSeconds, sampleRate, length));
    feedback = clampFinite (s.repeats, 0.0f, 1.1f);
    dampingBase = clampFinite (s.dampingBase, 0.0f, 1.0f);
    width = clampFinite (s.width, 0.0f, 1.0f);
    mix = clampFinite (s.mix, 0.0f, 1.0f);
}

void Echo::process (float* left, float* right, int n) noexcept
{
    if (length < 1 || n <= 0)
        return;

    const double cutoff = echoDampingCutoffHz (dampingBase, tape);
    // One-pole coefficient from the cutoff: 1 - exp(-2π fc / fs).
    const auto damping = static_cast<float> (1.0 - std::exp (-(2.0 * std::numbers::pi) * cutoff / sampleRate));
    const double glide = 1.0 - std::exp (-1.0 / (sampleRate * 0.02));
    // Up to 4 ms of modulation at full tape, 192 samples at 48000 Hz.
    const auto span = static_cast<float> (tape * 0.004 * sampleRate);
    const float blend = 0.3f + 0.7f * tape;
    const double wowStep = 0.55 / sampleRate, flutterStep = 6.3 / sampleRate;

    // The lines, write point, filters, phases and delays in locals over the chunk: as members,
    // every write to a line had them stored and loaded again around it.
    float* const lineL = lineLeft.data();
    float* const lineR = lineRight.data();
    int write = writePosition;
    float dampL = dampLeft, dampR = dampRight;
    Double2 phases { wowPhase, flutterPhase };
    float g = lastWobble;
    EchoDelays d = delay;

    // read() on both lines at once: one position for the two.
    const auto readBoth = [&] (double delaySamples, float& fromLeft, float& fromRight) {
        // The clamp keeps the read position inside the line; the two reads are linearly
        // interpolated, wrapping at the end.
        const double distance = clampFinite (delaySamples, 1.0, length - 4.0);
        double position = write - distance;
        if (position < 0.0)
            position += length;
        const int whole = std::min (static_cast<int> (position), length - 1);
        const auto frac = static_cast<float> (position - whole);
        const int next = whole + 1 < length ? whole + 1 : 0;
        const float a = lineL[whole], b = lineR[whole];
        fromLeft = a + (lineL[next] - a) * frac;
        fromRight = b + (lineR[next] - b) * frac;
    };

    for (int i = 0; i < n; ++i)
    {
        const float xl = left[i], xr = right[i];

        // Reset each sample, so tape at 0 leaves no offset.
        g = 0.0f;
        if (span > 0.0f)
        {
            // Both phases stay inside 0..1 plus a step; the floor only where they pass 1.
            phases += Double2 { wowStep, flutterStep };
            if (phases[0] >= 1.0)
                phases[0] -= std::floor (phases[0]);
            if (phases[1] >= 1.0)
                phases[1] -= std::floor (phases[1]);
            const Double2 sines = sineOfTurn2 (phases);
            // 0.5 + 0.42 + 0.08 keeps the factor within 0..1, so the modulation only ever
            // lengthens the delay.
            g = static_cast<float> (0.5 + 0.42 * sines[0] + 0.08 * sines[1]) * span;
        }

        float yl, yr;
        // While the crossfade runs, both the old and the current delay are read, at sin/cos
        // weights.
        if (d.progress < 1.0f)
        {
            const float in = std::sin (d.progress * kHalfPi), out = std::cos (d.progress * kHalfPi);
            float currentLeft, currentRight, oldLeft, oldRight;
            readBoth (d.current + g, currentLeft, currentRight);
            readBoth (d.old + g, oldLeft, oldRight);
            yl = in * currentLeft + out * oldLeft;
            yr = in * currentRight + out * oldRight;
            d.progress = std::min (1.0f, d.progress + crossfadeStep);
        }
        else
        {
            if (d.current != d.target)
            {
                d.current += (d.target - d.current) * glide;
                if (std::abs (d.target - d.current) < 0.01)
                    d.current = d.target;
            }
            readBoth (d.current + g, yl, yr);
        }

        dampL += (yl - dampL) * damping;
        dampR += (yr - dampR) * damping;

        // At width 1 the two channels swap, so each echo comes back on the other side.
        const float cl = dampL + (dampR - dampL) * width;
        const float cr = dampR + (dampL - dampR) * width;
        // Both channels' clippers in one register, branch-free: each lane softClip's bits.
        const Float4 clipped = softClip (Float4 { cl, cr, 0.0f, 0.0f });
        const float fl = cl + (clipped[0] - cl) * blend;
        const float fr = cr + (clipped[1] - cr) * blend;

        // A non-finite value written here would circulate for seconds: it is stored as 0.
        lineL[write] = stored (fl * feedback + xl + ((xl + xr) * 0.5f - xl) * width);
        lineR[write] = stored (fr * feedback + xr * (1.0f - width));
        if (++write >= length)
            write = 0;

        // The output is the undamped read, so the damping shapes only the repeats the feedback
        // builds up.
        left[i] = xl + yl * mix;
        right[i] = xr + yr * mix;
    }

    writePosition = write;
    wowPhase = phases[0];
    flutterPhase = phases[1];
    lastWobble = g;
    delay = d;
    dampLeft = dampL;
    dampRight = dampR;
    flushState (dampLeft);
    flushState (dampRight);
    // A non-finite current delay falls back to the target before the next chunk.
    if (! std::isfinite (delay.current))
        delay.current = delay.target;
}
} // namespace velmora
