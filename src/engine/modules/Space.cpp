#include "engine/modules/Space.h"

#include "engine/dsp/Interpolation.h"
#include "engine/dsp/Sanitize.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
namespace
{
constexpr double kTwoPi = 6.283185307179586;
constexpr float kPi = 3.14159265f;

constexpr std::array<double, Space::kLines> kLineMs { 38.0, 42.9, 48.4, 54.7, 61.7, 69.7, 78.7, 88.8,
                                                      100.3, 113.2, 127.8, 144.3, 162.9, 183.9, 207.6, 234.4 };
constexpr std::array<double, Space::kDiffusers> kDiffuserMs { 0.43, 0.79, 1.27, 1.93, 2.61, 3.37, 7.9, 11.3, 23.7, 41.1 };
constexpr std::array<float, Space::kDiffusers> kDiffuserGains { 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.65f, 0.65f, 0.62f, 0.62f };
constexpr std::array<double, 3> kLengthRatios { 1.0, 0.23, 0.09 };

bool isOddPrime (int candidate) noexcept
{
    if (candidate < 3 || (candidate & 1) == 0)
        return false;
    for (int d = 3; (long long) d * d <= candidate; d += 2)
        if (candidate % d == 0)
            return false;
    return true;
}

int roundToInt (double x) noexcept
{
    return (int) std::lround (clampFinite (x, -1.0e9, 1.0e9));
}

// A write into a delay line: a value that is no finite number is stored as silence, so one broken
// input cannot circulate in the loop for good.
inline void store (float& slot, float value) noexcept
{
    slot = std::isfinite (value) ? value : 0.0f;
}

// The sample written `delay` samples before the write position, linearly interpolated, with the
// delay kept inside the buffer so a long delay can never read what was not yet written over.
inline float readDelay (const std::vector<float>& buffer, int write, double delay) noexcept
{
    const int size = (int) buffer.size();
    const double d = clampFinite (delay, 1.0, (double) (size - 2));
    const int whole = (int) d;
    const auto fraction = (float) (d - (double) whole);
    int a = write - whole;
    if (a < 0)
        a += size;
    int b = a - 1;
    if (b < 0)
        b += size;
    return buffer[(std::size_t) a] + (buffer[(std::size_t) b] - buffer[(std::size_t) a]) * fraction;
}

template <typename Value>
inline void approach (Value& value, Value target, Value coefficient, Value snap) noexcept
{
    value += (target - value) * coefficient;
    if (std::abs (target - value) < snap)
        value = target;
}

inline float onePoleCoefficient (double hz, double sampleRate) noexcept
{
    return (float) (1.0 - std::exp (-kTwoPi * hz / sampleRate));
}

inline float smoothingCoefficient (double seconds, double sampleRate) noexcept
{
    return (float) (1.0 - std::exp (-1.0 / (seconds * sampleRate)));
}
} // namespace

int nearestPrime (int target) noexcept
{
    if (target < 3)
        return 3;
    for (int k = 0;; ++k)
    {
        const int up = target + k;
        if (up == 2 || isOddPrime (up))
            return up;
        const int down = target - k;
        if (down > 2 && isOddPrime (down))
            return down;
    }
}

int Space::bufferLength (int line, int which) const noexcept
{
    return (int) lines[(std::size_t) line].buffers[(std::size_t) which].size();
}

void Space::prepare (double rate, int)
{
    sampleRate = rate > 0.0 ? rate : 48000.0;
    const double sr = sampleRate;

    for (int i = 0; i < kLines; ++i)
    {
        auto& line = lines[(std::size_t) i];
        const int l1 = nearestPrime (roundToInt (kLineMs[(std::size_t) i] * 0.001 * sr));
        line.base = { l1, nearestPrime (roundToInt (kLengthRatios[1] * l1)), nearestPrime (roundToInt (kLengthRatios[2] * l1)) };
        // Room for size x2, for the Smear's swing of the secondary delay at that size, and for the
        // interpolation's second point.
        const int swing = (int) std::ceil (1.2 + 0.001 * l1) + 4;
        for (std::size_t b = 0; b < 3; ++b)
            line.buffers[b].assign ((std::size_t) (2 * line.base[b] + 64 + swing), 0.0f);
        line.period = std::max (1, roundToInt (((7 * i) % 16 * 1.1 / 15.0 + 0.7) * sr));
        line.signLeft = ((i ^ (i >> 1)) & 1) != 0 ? -1.0f : 1.0f;
        line.signRight = ((i ^ (i >> 2)) & 1) != 0 ? 1.0f : -1.0f;
        line.signIn = (i & 1) != 0 ? -1.0f : 1.0f;
    }

    for (int j = 0; j < kDiffusers; ++j)
    {
        auto& d = diffusers[(std::size_t) j];
        d.length = nearestPrime (std::max (5, roundToInt (kDiffuserMs[(std::size_t) j] * 0.001 * sr)));
        d.buffer.assign ((std::size_t) d.length + 10, 0.0f);
        d.gain = kDiffuserGains[(std::size_t) j];
        d.step = j < 8 ? 0.0 : ((j - 8) * 0.07 + 0.11) / sr;
    }

    window = std::max (256, roundToInt (0.18 * sr));
    jitterRange = std::max (1, roundToInt (0.012 * sr));
    int ring = 256;
    while (ring < window + jitterRange + 16)
        ring *= 2;
    for (auto& r : rings)
        r.assign ((std::size_t) ring, 0.0f);
    ringMask = ring - 1;

    parameterSmoothing = smoothingCoefficient (0.03, sr);
    lengthSmoothing = 1.0 - std::exp (-1.0 / (0.25 * sr));
    limiterAttack = smoothingCoefficient (0.008, sr);
    limiterRelease = smoothingCoefficient (0.25, sr);
    limiterSmoothing = smoothingCoefficient (0.04, sr);
    shelfPole = onePoleCoefficient (260.0, sr);
    ratioGlide = smoothingCoefficient (0.01, sr);

    lastSize = -1.0f;
    configure (0.5f, 0.5f, 0.0f, 0.5f, 18000.0f, 0.5f);
    clear();
}

void Space::clear() noexcept
{
    for (int i = 0; i < kLines; ++i)
    {
        auto& line = lines[(std::size_t) i];
        for (std::size_t b = 0; b < 3; ++b)
        {
            std::fill (line.buffers[b].begin(), line.buffers[b].end(), 0.0f);
            line.current[b] = (double) line.target[b];
            line.write[b] = 0;
        }
        line.tapLeft = line.tapLeftTarget;
        line.tapRight = line.tapRightTarget;
        line.gain = line.gainTarget;
        line.low = line.lowTarget;
        line.damp = line.shelf = 0.0f;
        line.modTarget = line.mod = 0.0f;
        line.countdown = (977 * i) % line.period;
    }
    for (auto& d : diffusers)
    {
        std::fill (d.buffer.begin(), d.buffer.end(), 0.0f);
        d.write = 0;
    }
    for (int j = 0; j < kDiffusers; ++j)
        diffusers[(std::size_t) j].phase = 0.31 * j - std::floor (0.31 * j);

    tone = toneTarget;
    nested = nestedTarget;
    shimmerAmount = shimmerAmountTarget;
    spreadAmount = spreadAmountTarget;
    follower = 0.0f;
    limiter = 1.0f;
    outputStates = {};
    for (auto& r : rings)
        std::fill (r.begin(), r.end(), 0.0f);
    ringWrite = 0;
    highPassStates = {};
    lowPassStates = {};
    for (auto& s : shifters)
    {
        s.ratio = s.target;
        s.phase = { 0.0f, 1.0f / 3.0f, 2.0f / 3.0f };
        s.jitter = {};
    }
    shimmerOut = {};
    randomState = 0x9E3779B9u;
}

void Space::configure (float decay, float toneAmount, float shimmer, float spread, float cutoff, float size) noexcept
{
    const double sr = sampleRate;
    outputPole = onePoleCoefficient (clampFinite (cutoff, 1200.0f, 18000.0f), sr);

    const double d = clampFinite (decay, 0.0f, 1.0f);
    t60 = (float) std::pow (10.0, 1.842 * d * d + 0.635 * d);
    const float toneValue = clampFinite (toneAmount, 0.0f, 1.0f);
    const double lowRatio = std::clamp ((1.3 - 0.55 * toneValue) * 0.85, 0.55, 1.7);

    const float s = clampFinite (size, 0.0f, 1.0f);
    if (std::abs (s - lastSize) > 0.0001f)
    {
        lastSize = s;
        const double r = std::exp2 (2.0 * (s - 0.5));
        for (auto& line : lines)
        {
            for (std::size_t b = 0; b < 3; ++b)
                line.target[b] = nearestPrime (roundToInt (line.base[b] * r));
            line.tapLeftTarget = (double) std::max (1, roundToInt (0.29 * line.target[0]));
            line.tapRightTarget = (double) std::max (1, roundToInt (0.67 * line.target[0]));
        }
    }

    for (auto& line : lines)
    {
        const double exponent = -3.0 * (line.target[0] + line.target[1] + line.target[2]) / (sr * t60);
        line.gainTarget = (float) std::pow (10.0, exponent);
        line.lowTarget = (float) std::pow (10.0, exponent * (1.0 / lowRatio - 1.0));
    }

    nestedTarget = 0.3f + 0.15f * std::clamp (t60 - 1.0f, 0.0f, 1.0f);
    const double m = std::clamp ((std::pow ((double) toneValue, 1.3) * 7800.0 + 1200.0) * 1.15, 600.0, 16000.0);
    toneTarget = onePoleCoefficient (m, sr);
    shimmerAmountTarget = clampFinite (shimmer, 0.0f, 1.0f);
    spreadAmountTarget = clampFinite (spread, 0.0f, 1.0f);
    for (auto& shifter : shifters)
        shifter.target = 2.0f;
    highPassPole = onePoleCoefficient (320.0, sr);
    lowPassPole = std::min (onePoleCoefficient (6800.0, sr), outputPole);
}

std::uint32_t Space::nextRandom() noexcept
{
    randomState ^= randomState << 13;
    randomState ^= randomState >> 17;
    randomState ^= randomState << 5;
    return randomState;
}

float Space::diffuse (float x) noexcept
{
    float f = x;
    for (auto& d : diffusers)
    {
        float read;
        if (d.step <= 0.0)
        {
            // A fixed whole-sample delay: the interpolated read would give exactly this sample.
            int a = d.write - d.length;
            if (a < 0)
                a += (int) d.buffer.size();
            read = d.buffer[(std::size_t) a];
        }
        else
        {
            float delay = (float) d.length;
            d.phase += d.step;
            if (d.phase >= 1.0)
                d.phase -= 1.0;
            const float s = (float) (2.0 * d.phase - 1.0);
            const float p = 4.0f * s * (1.0f - std::abs (s));
            delay += 3.0f * (p + 0.225f * (std::abs (p) * p - p));
            read = readDelay (d.buffer, d.write, delay);
        }
        const float y = read - d.gain * f;
        store (d.buffer[(std::size_t) d.write], d.gain * y + f);
        f = y;
        if (++d.write >= (int) d.buffer.size())
            d.write = 0;
    }
    return f;
}

float Space::shift (Shifter& s, const std::vector<float>& ring, bool heard) noexcept
{
    s.ratio += (s.target - s.ratio) * ratioGlide;
    const float step = (1.0f - s.ratio) / (float) window;
    float sum = 0.0f;
    for (int g = 0; g < kGrains; ++g)
    {
        auto& phase = s.phase[(std::size_t) g];
        phase += step;
        if (phase < 0.0f || phase >= 1.0f)
        {
            phase -= std::floor (phase);
            s.jitter[(std::size_t) g] = (float) (nextRandom() >> 8) * 5.9604645e-8f * (float) jitterRange;
        }
        if (! heard)
            continue;
        const float delay = phase * (float) window + 3.0f + s.jitter[(std::size_t) g];
        const int whole = (int) delay;
        const float t = 1.0f - (delay - (float) whole);
        const int i0 = ringWrite - whole - 1;
        const float xm1 = ring[(std::size_t) ((i0 - 1) & ringMask)];
        const float x0 = ring[(std::size_t) (i0 & ringMask)];
        const float x1 = ring[(std::size_t) ((i0 + 1) & ringMask)];
        const float x2 = ring[(std::size_t) ((i0 + 2) & ringMask)];
        const float w = std::sin (kPi * phase);
        sum += w * w * interpolateHermite (xm1, x0, x1, x2, t);
    }
    return 0.94280905f * sum;
}

void Space::process (float* left, float* right, int n) noexcept
{
    if (n < 1 || lines[0].buffers[0].empty())
        return;

    // Once every length has glided onto its whole-sample target, the reads need neither the
    // glide nor the interpolation (its second point would carry weight 0), so a chunk without a
    // glide takes the lean path; the smoothers are skipped the same way once they have arrived.
    bool settled = true, gainsSettled = true;
    for (const auto& line : lines)
    {
        for (std::size_t b = 0; b < 3; ++b)
            settled = settled && line.current[b] == (double) line.target[b];
        settled = settled && line.tapLeft == line.tapLeftTarget && line.tapRight == line.tapRightTarget;
        gainsSettled = gainsSettled && line.gain == line.gainTarget && line.low == line.lowTarget;
    }
    // The shimmer's grains only sound while its weight can be above 0; their phases and draws
    // still run, and the last sample's output is always made, as the next chunk may fade it in.
    const bool shimmerSilent = shimmerAmount == 0.0f && shimmerAmountTarget == 0.0f;
    if (settled)
        run<true> (left, right, n, gainsSettled, shimmerSilent);
    else
        run<false> (left, right, n, gainsSettled, shimmerSilent);
    flushStates();
}

template <bool settled>
void Space::run (float* left, float* right, int n, bool gainsSettled, bool shimmerSilent) noexcept
{
    // Whole-sample read distances of the settled lengths, clamped as an interpolated read clamps.
    std::array<std::array<int, 4>, kLines> fixed {}; // main, tertiary, left tap, right tap
    std::array<double, kLines> swingScale {};
    if constexpr (settled)
    {
        for (int l = 0; l < kLines; ++l)
        {
            const auto& line = lines[(std::size_t) l];
            const auto within = [] (const std::vector<float>& buffer, double delay) {
                return (int) clampFinite (delay, 1.0, (double) ((int) buffer.size() - 2));
            };
            fixed[(std::size_t) l] = { within (line.buffers[0], line.current[0]), within (line.buffers[2], line.current[2]),
                                       within (line.buffers[0], line.tapLeft), within (line.buffers[0], line.tapRight) };
            swingScale[(std::size_t) l] = 1.2 + 0.0005 * line.current[0];
        }
    }
    const auto readWhole = [] (const std::vector<float>& buffer, int write, int delay) noexcept {
        int a = write - delay;
        if (a < 0)
            a += (int) buffer.size();
        return buffer[(std::size_t) a];
    };
    const auto modulationStep = (float) lengthSmoothing;
    const bool toneSettled = tone == toneTarget;

    for (int i = 0; i < n; ++i)
    {
        const float x = 0.5f * (left[i] + right[i]);

        if (! toneSettled)
            approach (tone, toneTarget, parameterSmoothing, 0.0001f);
        nested += (nestedTarget - nested) * parameterSmoothing;
        shimmerAmount += (shimmerAmountTarget - shimmerAmount) * parameterSmoothing;
        spreadAmount += (spreadAmountTarget - spreadAmount) * parameterSmoothing;
        const float v = std::sqrt (std::max (0.0f, shimmerAmount * 0.5f));
        const float w = std::sqrt (std::max (0.0f, 1.0f - shimmerAmount * 0.5f));

        const float f = diffuse (x);

        std::array<float, kLines> outputs;
        float total = 0.0f, feedLeft = 0.0f, feedRight = 0.0f;
        for (int l = 0; l < kLines; ++l)
        {
            auto& line = lines[(std::size_t) l];
            if constexpr (! settled)
            {
                for (std::size_t b = 0; b < 3; ++b)
                    approach (line.current[b], (double) line.target[b], lengthSmoothing, 0.002);
                approach (line.tapLeft, line.tapLeftTarget, lengthSmoothing, 0.002);
                approach (line.tapRight, line.tapRightTarget, lengthSmoothing, 0.002);
            }
            if (! gainsSettled)
            {
                approach (line.gain, line.gainTarget, parameterSmoothing, 0.0001f);
                approach (line.low, line.lowTarget, parameterSmoothing, 0.0001f);
            }

            // The countdown of line 0 starts at 0, so the test is "at or below".
            if (--line.countdown <= 0)
            {
                line.countdown = line.period;
                line.modTarget = 2.0f * (float) (nextRandom() >> 8) * 5.9604645e-8f - 1.0f;
            }
            line.mod += (line.modTarget - line.mod) * modulationStep;

            auto& main = line.buffers[0];
            auto& secondary = line.buffers[1];
            auto& tertiary = line.buffers[2];
            float a, y2;
            double secondaryDelay;
            if constexpr (settled)
            {
                a = readWhole (main, line.write[0], fixed[(std::size_t) l][0]);
                secondaryDelay = std::max (1.0, line.mod * swingScale[(std::size_t) l] * spreadAmount + line.current[1]);
            }
            else
            {
                a = readDelay (main, line.write[0], line.current[0]);
                secondaryDelay = std::max (1.0, line.mod * (1.2 + 0.0005 * line.current[0]) * spreadAmount + line.current[1]);
            }
            const float y1 = readDelay (secondary, line.write[1], secondaryDelay) - 0.55f * a;
            store (secondary[(std::size_t) line.write[1]], 0.55f * y1 + a);

            if constexpr (settled)
                y2 = readWhole (tertiary, line.write[2], fixed[(std::size_t) l][1]) - nested * y1;
            else
                y2 = readDelay (tertiary, line.write[2], line.current[2]) - nested * y1;
            store (tertiary[(std::size_t) line.write[2]], nested * y2 + y1);

            line.damp += (y2 - line.damp) * tone;
            line.shelf += (line.damp - line.shelf) * shelfPole;
            const float o = line.damp + (line.low - 1.0f) * line.shelf;
            outputs[(std::size_t) l] = o;
            total += o;
            if ((l & 1) == 0)
                feedLeft += o;
            else
                feedRight += o;
        }

        const float level = std::abs (total) * 0.70710677f;
        follower += (level - follower) * (level > follower ? limiterAttack : limiterRelease);
        if (! std::isfinite (follower))
            follower = 0.0f;
        const float wanted = follower > 2.4f ? 2.4f / follower : 1.0f;
        approach (limiter, wanted, limiterSmoothing, 0.0001f);
        if (! std::isfinite (limiter))
            limiter = 1.0f;
        const float k = std::min (limiter, 1.0f);

        const float mean = total * 0.125f;
        float tapLeft = 0.0f, tapRight = 0.0f;
        for (int l = 0; l < kLines; ++l)
        {
            auto& line = lines[(std::size_t) l];
            auto& main = line.buffers[0];
            const float shimmer = (l & 1) == 0 ? shimmerOut[1] : shimmerOut[0];
            const float fed = k * line.gain * ((outputs[(std::size_t) l] - mean) * w + v * shimmer) + f * line.signIn;
            store (main[(std::size_t) line.write[0]], fed);
            for (std::size_t b = 0; b < 3; ++b)
                if (++line.write[b] >= (int) line.buffers[b].size())
                    line.write[b] = 0;
            if constexpr (settled)
            {
                tapLeft += line.signLeft * readWhole (main, line.write[0], fixed[(std::size_t) l][2]);
                tapRight += line.signRight * readWhole (main, line.write[0], fixed[(std::size_t) l][3]);
            }
            else
            {
                tapLeft += line.signLeft * readDelay (main, line.write[0], line.tapLeft);
                tapRight += line.signRight * readDelay (main, line.write[0], line.tapRight);
            }
        }

        float wet[2] = { tapLeft * 0.2f, tapRight * 0.2f };
        for (std::size_t c = 0; c < 2; ++c)
        {
            auto& s = outputStates[c];
            s[0] += (wet[c] - s[0]) * outputPole;
            s[1] += (s[0] - s[1]) * outputPole;
            wet[c] = s[1];
        }
        left[i] = wet[0];
        right[i] = wet[1];

        const float feeds[2] = { feedLeft, feedRight };
        for (std::size_t c = 0; c < 2; ++c)
        {
            const float in = 0.42f * feeds[c];
            highPassStates[c] += (in - highPassStates[c]) * highPassPole;
            lowPassStates[c] += (in - highPassStates[c] - lowPassStates[c]) * lowPassPole;
            store (rings[c][(std::size_t) ringWrite], lowPassStates[c]);
        }
        const bool heard = ! shimmerSilent || i == n - 1;
        shimmerOut[0] = shift (shifters[0], rings[0], heard);
        shimmerOut[1] = shift (shifters[1], rings[1], heard);
        ringWrite = (ringWrite + 1) & ringMask;
    }
}

void Space::flushStates() noexcept
{
    for (auto& line : lines)
    {
        flushState (line.damp);
        flushState (line.shelf);
    }
    for (auto& s : outputStates)
        for (auto& v : s)
            flushState (v);
    for (std::size_t c = 0; c < 2; ++c)
    {
        flushState (highPassStates[c]);
        flushState (lowPassStates[c]);
        flushState (shimmerOut[c]);
    }
    flushState (follower);
    if (! std::isfinite (limiter))
        limiter = 1.0f;
}
} // namespace velmora
