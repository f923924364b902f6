#include "engine/modules/Echo.h"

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
    return clampFinite (static_cast<double> (timeSeconds) * sampleRate, 1.0, std::max (1.0, lineLength - 4.0));
}

EchoDelays nextEchoDelays (const EchoDelays& delays, double newDelay)
{
    EchoDelays next = delays;
    if (! (std::abs (newDelay - delays.target) > 0.5))
        return next;
    const double p = delays.progress;
    const double heard = p < 1.0f ? std::cos (p * kHalfPiD) * delays.old + std::sin (p * kHalfPiD) * delays.current
                                 : delays.current;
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
    return 18000.0f * std::pow (1.0f / 15.0f, std::min (1.0f, base + 0.25f * tapeAmount));
}

void Echo::prepare (double rate)
{
    sampleRate = rate > 1.0 ? rate : 48000.0;
    length = static_cast<int> (std::ceil (4.0 * sampleRate)) + 8;
    lineLeft.assign ((size_t) length, 0.0f);
    lineRight.assign ((size_t) length, 0.0f);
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

float Echo::read (const std::vector<float>& line, double delaySamples) const noexcept
{
    const double d = clampFinite (delaySamples, 1.0, length - 4.0);
    double position = writePosition - d;
    if (position < 0.0)
        position += length;
    const int whole = std::min (static_cast<int> (position), length - 1);
    const auto frac = static_cast<float> (position - whole);
    const int next = whole + 1 < length ? whole + 1 : 0;
    const float a = line[(size_t) whole];
    return a + (line[(size_t) next] - a) * frac;
}

void Echo::process (float* left, float* right, int n) noexcept
{
    if (length < 1 || n <= 0)
        return;

    const double cutoff = echoDampingCutoffHz (dampingBase, tape);
    const auto damping = static_cast<float> (1.0 - std::exp (-(2.0 * std::numbers::pi) * cutoff / sampleRate));
    const double glide = 1.0 - std::exp (-1.0 / (sampleRate * 0.02));
    const auto span = static_cast<float> (tape * 0.004 * sampleRate);
    const float blend = 0.3f + 0.7f * tape;
    const double wowStep = 0.55 / sampleRate, flutterStep = 6.3 / sampleRate;

    for (int i = 0; i < n; ++i)
    {
        const float xl = left[i], xr = right[i];

        float g = 0.0f;
        if (span > 0.0f)
        {
            wowPhase += wowStep;
            wowPhase -= std::floor (wowPhase);
            flutterPhase += flutterStep;
            flutterPhase -= std::floor (flutterPhase);
            g = static_cast<float> (0.5 + 0.42 * sineOfTurn (wowPhase) + 0.08 * sineOfTurn (flutterPhase)) * span;
        }
        lastWobble = g;

        float yl, yr;
        if (delay.progress < 1.0f)
        {
            const float in = std::sin (delay.progress * kHalfPi), out = std::cos (delay.progress * kHalfPi);
            yl = in * read (lineLeft, delay.current + g) + out * read (lineLeft, delay.old + g);
            yr = in * read (lineRight, delay.current + g) + out * read (lineRight, delay.old + g);
            delay.progress = std::min (1.0f, delay.progress + crossfadeStep);
        }
        else
        {
            if (delay.current != delay.target)
            {
                delay.current += (delay.target - delay.current) * glide;
                if (std::abs (delay.target - delay.current) < 0.01)
                    delay.current = delay.target;
            }
            yl = read (lineLeft, delay.current + g);
            yr = read (lineRight, delay.current + g);
        }

        dampLeft += (yl - dampLeft) * damping;
        dampRight += (yr - dampRight) * damping;

        const float cl = dampLeft + (dampRight - dampLeft) * width;
        const float cr = dampRight + (dampLeft - dampRight) * width;
        const float fl = cl + (softClip (cl) - cl) * blend;
        const float fr = cr + (softClip (cr) - cr) * blend;

        // A non-finite value written here would circulate for seconds: it is stored as 0.
        lineLeft[(size_t) writePosition] = stored (fl * feedback + xl + ((xl + xr) * 0.5f - xl) * width);
        lineRight[(size_t) writePosition] = stored (fr * feedback + xr * (1.0f - width));
        if (++writePosition >= length)
            writePosition = 0;

        left[i] = xl + yl * mix;
        right[i] = xr + yr * mix;
    }

    flushState (dampLeft);
    flushState (dampRight);
    if (! std::isfinite (delay.current))
        delay.current = delay.target;
}
} // namespace velmora
