#include "engine/modules/Chorus.h"

#include "engine/dsp/Sanitize.h"
#include "parameters/SoundPatch.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmora
{
namespace
{
constexpr float kRateSpread[Chorus::kTaps] = { 1.0f, 1.09f, 0.91f, 1.16f, 0.85f, 1.05f };

ChorusSettings chorusSettings (float rate, float rateDefault, float depth, float depthDefault)
{
    ChorusSettings s;
    s.rate = clampFinite (finiteOr (rate, rateDefault), 0.01f, 8.0f);
    s.depth = clampFinite (finiteOr (depth, depthDefault), 0.0f, 1.0f);
    s.width = std::clamp (0.7f * s.depth + 0.3f, 0.0f, 1.0f);
    return s;
}
} // namespace

ChorusSettings swirlChorusSettings (const FxPatch& p)
{
    const FxPatch d;
    return chorusSettings (p.swirlRate, d.swirlRate, p.swirlDepth, d.swirlDepth);
}

ChorusSettings ensembleChorusSettings (const FxPatch& p)
{
    const FxPatch d;
    return chorusSettings (p.ensembleRate, d.ensembleRate, p.ensembleDepth, d.ensembleDepth);
}

void Chorus::prepare (double rate_)
{
    sampleRate = static_cast<float> (rate_ > 0.0 ? rate_ : 48000.0);
    length = std::max (8, static_cast<int> (std::ceil (sampleRate * 0.044)) + 4);
    for (auto& c : channels)
    {
        c.buffer.assign ((size_t) length + 1, 0.0f);
        // The silent lanes read where the first tap does, always inside the line.
        c.baseDelay = { splat4 (0.005f * sampleRate), splat4 (0.005f * sampleRate) };
        for (int k = 0; k < kTaps; ++k)
            c.baseDelay[(size_t) (k / 4)][k % 4] = 0.005f * static_cast<float> (k + 1) * sampleRate;
    }
    rampStep = 1.0f / std::max (1.0f, sampleRate * 0.03f);
    update();
    reset();
}

void Chorus::reset() noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        auto& c = channels[(size_t) ch];
        std::fill (c.buffer.begin(), c.buffer.end(), 0.0f);
        c.write = 0;
        c.gains = {};
        c.targets = {};
        c.sine = {};
        c.cosine = { splat4 (1.0f), splat4 (1.0f) };
        for (int k = 0; k < kTaps; ++k)
        {
            const double angle = 2.0 * std::numbers::pi * k / kTaps + (ch == 1 ? width * std::numbers::pi : 0.0);
            c.sine[(size_t) (k / 4)][k % 4] = static_cast<float> (std::sin (angle));
            c.cosine[(size_t) (k / 4)][k % 4] = static_cast<float> (std::cos (angle));
        }
    }
    for (auto& a : allpasses)
        a.state = Float4 {};
}

void Chorus::setSettings (const ChorusSettings& s) noexcept
{
    rate = clampFinite (s.rate, 0.0f, 8.0f);
    depth = clampFinite (s.depth, 0.0f, 1.0f);
    width = clampFinite (s.width, 0.0f, 1.0f);
}

void Chorus::setTapGainTargets (const std::array<float, kTaps>& targets) noexcept
{
    for (auto& c : channels)
        for (int k = 0; k < kTaps; ++k)
            c.targets[(size_t) (k / 4)][k % 4] = clampFinite (targets[(size_t) k], 0.0f, 1.0f);
}

RotationOscillator Chorus::oscillator (int channel, int tap) const noexcept
{
    const auto& c = channels[(size_t) (channel & 1)];
    return { c.sine[(size_t) (tap / 4)][tap % 4], c.cosine[(size_t) (tap / 4)][tap % 4], coefficients[(size_t) (tap / 4)][tap % 4] };
}

float Chorus::tapGain (int channel, int tap) const noexcept
{
    return channels[(size_t) (channel & 1)].gains[(size_t) (tap / 4)][tap % 4];
}

void Chorus::update() noexcept
{
    coefficientsRate = rate;
    for (int k = 0; k < kTaps; ++k)
    {
        const float f = std::clamp (rate * kRateSpread[k], 0.0f, 0.49f * sampleRate);
        coefficients[(size_t) (k / 4)][k % 4] = static_cast<float> (2.0 * std::sin (std::numbers::pi * f / sampleRate));
    }
    for (int s = 0; s < kAllpasses; ++s)
    {
        const double f = std::clamp (800.0 * (1 << s), 20.0, 0.45 * sampleRate);
        const auto g = static_cast<float> (std::tan (std::numbers::pi * f / sampleRate));
        allpasses[(size_t) s].g = splat4 (g);
        allpasses[(size_t) s].gain = splat4 (1.0f / (1.0f + g));
    }
}

Float4 Chorus::stepTaps (Channel& c, size_t group, float span) noexcept
{
    // Each tap's gain ramps toward its target; the oscillators turn whether a tap sounds or not.
    Float4& gain = c.gains[group];
    const Float4 target = c.targets[group];
    const Float4 up = gain + rampStep, down = gain - rampStep;
    gain = select4 (gain < target, select4 (up < target, up, target), select4 (target < down, down, target));
    c.cosine[group] -= coefficients[group] * c.sine[group];
    c.sine[group] += coefficients[group] * c.cosine[group];
    return (c.sine[group] + 1.0f) * span + c.baseDelay[group];
}

Float4 Chorus::readTaps (const Channel& c, size_t group, Float4 delay) const noexcept
{
    const Float4 longest = splat4 (static_cast<float> (length - 2));
    const Float4 one = splat4 (1.0f);
    delay = select4 (delay != delay, Float4 {}, delay); // a broken oscillator reads at 1
    delay = select4 (delay < one, one, select4 (delay > longest, longest, delay));
    Float4 position = static_cast<float> (c.write) - delay;
    position = select4 (position < 0.0f, position + static_cast<float> (length), position);
    const Int4 truncated = __builtin_convertvector (position, Int4);
    const Int4 last = Int4 {} + (length - 1);
    const Int4 whole = truncated > last ? last : truncated;
    // The line keeps a copy of its first sample after its last, so the next sample of any read is
    // simply the one after it.
    Float4 here, there;
    loadPairs4 (c.buffer.data(), whole, here, there);
    const Float4 frac = position - __builtin_convertvector (whole, Float4);
    return c.gains[group] * (here + (there - here) * frac);
}

void Chorus::processSample (float& left, float& right, bool secondGroupSounds) noexcept
{
    // A broken sample would sit in the line for 44 ms, longer than a chunk.
    const float in[2] = { left, right };
    for (size_t ch = 0; ch < 2; ++ch)
    {
        auto& c = channels[ch];
        c.buffer[(size_t) c.write] = (std::isfinite (in[ch]) ? in[ch] : 0.0f) + 1.0e-20f;
        if (c.write == 0)
            c.buffer[(size_t) length] = c.buffer[0];
    }
    const float span = depth * 0.007f * sampleRate;
    // Each channel's taps and gains are summed tap after tap, as one running sum would; turned over,
    // the two channels' sums and gain totals run side by side in one register:
    // { sum left, sum right, total left, total right }. A silent tap adds a zero, which leaves the
    // sums as they were.
    Float4 sums {};
    for (size_t group = 0; group < (size_t) kGroups; ++group)
    {
        const Float4 delayLeft = stepTaps (channels[0], group, span);
        const Float4 delayRight = stepTaps (channels[1], group, span);
        if (group > 0 && ! secondGroupSounds)
            break;
        Float4 a = readTaps (channels[0], group, delayLeft), b = readTaps (channels[1], group, delayRight);
        Float4 c = channels[0].gains[group], d = channels[1].gains[group];
        transpose4 (a, b, c, d);
        sums += a;
        sums += b;
        sums += c;
        sums += d;
    }
    const Float4 totals = __builtin_shuffle (sums, Int4 { 2, 3, 2, 3 });
    const Float4 averaged = select4 (totals > 0.0001f, sums / totals, sums);
    Float4 y = select4 (Int4 { -1, -1, 0, 0 }, averaged, Float4 {});
    for (auto& a : allpasses)
    {
        const Float4 lp = (a.g * y + a.state) * a.gain;
        a.state = (y - lp) * a.g + lp;
        y = 2.0f * lp - y;
    }
    for (auto& c : channels)
        if (++c.write >= length)
            c.write = 0;
    widen (0.6667f * y[0], 0.6667f * y[1], width, left, right);
}

void Chorus::widen (float wet1, float wet2, float w, float& out1, float& out2) noexcept
{
    const float mid = (wet1 + wet2) * 0.5f;
    const float side = (wet1 - wet2) * 0.5f * (1.0f + 1.3f * w);
    out1 = mid + side;
    out2 = mid - side;
}

void Chorus::process (float inLeft, float inRight, float& outLeft, float& outRight) noexcept
{
    float left = inLeft, right = inRight;
    processSample (left, right, true);
    outLeft = left;
    outRight = right;
}

void Chorus::flush() noexcept
{
    for (size_t lane = 0; lane < 2; ++lane)
        for (auto& a : allpasses)
        {
            float s = a.state[lane];
            flushState (s);
            a.state[lane] = s;
        }
    for (auto& c : channels)
        for (size_t group = 0; group < (size_t) kGroups; ++group)
            for (int lane = 0; lane < 4; ++lane)
            {
                const float sine = c.sine[group][lane], cosine = c.cosine[group][lane];
                const float power = sine * sine + cosine * cosine;
                if (! std::isfinite (power) || power < 1.0e-12f)
                {
                    c.sine[group][lane] = 0.0f;
                    c.cosine[group][lane] = 1.0f;
                }
            }
}

void Chorus::processChunk (float* left, float* right, int n) noexcept
{
    // While the second tap group is silent and wants to stay so, its gains stay 0 all chunk.
    bool secondGroupSounds = false;
    for (const auto& c : channels)
        for (int lane = 0; lane < 4; ++lane)
            secondGroupSounds = secondGroupSounds || c.gains[1][lane] > 0.0f || c.targets[1][lane] > 0.0f;
    // The coefficients follow the rate alone (the sample rate's own are set in prepare): worked
    // out again at 0, 32, ... they would come out the same while the rate holds.
    for (int i = 0; i < n; ++i)
    {
        if (i % 32 == 0 && rate != coefficientsRate)
            update();
        processSample (left[i], right[i], secondGroupSounds);
    }
    flush();
}
} // namespace velmora
