#include "engine/modules/CrossModulator.h"

#include "engine/dsp/SoftClip.h"
#include "engine/modules/CrossModulatorImpl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace velmora
{
static_assert (std::is_trivially_copyable_v<CrossModulator::Impl>, "the record is zero-filled, never constructed");

CrossModulator::CrossModulator() : impl (std::make_unique<Impl>())
{
    std::memset (impl.get(), 0, sizeof (Impl));
}

CrossModulator::~CrossModulator() = default;

void CrossModulator::prepare (double sampleRate, int)
{
    const double rate = sampleRate > 1.0 && std::isfinite (sampleRate) ? sampleRate : 48000.0;
    impl->rate = rate;
    impl->reset (static_cast<float> (rate));
    impl->prepared = true;
}

double CrossModulator::sampleRate() const noexcept
{
    return impl->prepared ? impl->rate : 48000.0;
}

void CrossModulator::process (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int count,
                              float shift, float drive) noexcept
{
    const float params[2] = { shift, drive };
    impl->process (inLeft, inRight, outLeft, outRight, count, params);
}

int quantiseShiftInput (float left, float right) noexcept
{
    float mono = (left + right) * 0.5f;
    if (! std::isfinite (mono))
        mono = 0.0f;
    // Rounded half away from zero, as lroundf does, without its call: the fraction left by the
    // truncation is exact for every value up to 32767.
    const float x = std::clamp (mono, -1.0f, 1.0f) * 32767.0f;
    const int whole = static_cast<int> (x);
    const float fraction = x - static_cast<float> (whole);
    return whole + (fraction >= 0.5f ? 1 : 0) - (fraction <= -0.5f ? 1 : 0);
}

void CrossModulator::Impl::reset (float sampleRate) noexcept
{
    oscillator.reset (sampleRate);
    allpass.reset();
    feedback = 0.0f;
    previous = {};
}

void CrossModulator::Impl::process (const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                                    int count, const float* params) noexcept
{
    if (count <= 0)
        return;
    if (! prepared)
    {
        std::fill (outLeft, outLeft + count, 0.0f);
        std::fill (outRight, outRight + count, 0.0f);
        return;
    }
    const float amount = std::isfinite (params[0]) ? params[0] : 0.0f;
    const float drive = std::isfinite (params[1]) ? params[1] : 0.0f;
    parameters.shift = std::clamp (amount, -1.0f, 1.0f) * 0.42f + 0.5f;
    parameters.drive = std::clamp (drive, 0.0f, 1.0f);
    parameters.balance = 0.95f;
    parameters.wet = 1.0f;

    for (int i = 0; i < count; i += kMaxBlock)
        processBlock (inLeft + i, inRight + i, outLeft + i, outRight + i, std::min (kMaxBlock, count - i));
}

namespace
{
std::int16_t toShortSample (float value) noexcept
{
    const float scaled = std::trunc (value * 32768.0f);
    if (! (scaled > -32768.0f))
        return -32768;
    return static_cast<std::int16_t> (std::min (scaled, 32767.0f));
}
} // namespace

void CrossModulator::Impl::processBlock (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n) noexcept
{
    // The input's quantising, the oscillator and the output's conversion run inside the sample
    // loop, where they fill the wait of the regeneration's chain (each sample's allpass input
    // waits on the sample before's output), instead of in passes of their own. The oscillator
    // and the feedback in locals: the output stores could have changed members.
    QuadratureOscillator osc = oscillator;
    const float oscillatorStep = osc.glideStep (shiftFrequency (parameters.shift), n);
    float fb = feedback;

    const float inverseN = 1.0f / static_cast<float> (n);
    const float dd = (parameters.drive - previous.drive) * inverseN;
    const float db = (parameters.balance - previous.balance) * inverseN;
    const float dw = (parameters.wet - previous.wet) * inverseN;
    float d = previous.drive, b = previous.balance, w = previous.wet;
    const float* bs = kSidebandBalance[0];
    const float* bc = kSidebandBalance[1];

    for (int i = 0; i < n; ++i)
    {
        const int quantised = quantiseShiftInput (inLeft[i], inRight[i]);
        float sine, cosine;
        osc.next (oscillatorStep, sine, cosine);

        b += db;
        // The mono input sits in the right half of a 16-bit frame whose left half is 0.
        const float x = static_cast<float> (quantised) / 32768.0f + static_cast<float> (0) / 32768.0f;
        d += dd;
        const float m = (2.0f - d) * d;
        const float g = (2.0f - m) * m;
        const float u = x + (1.0f + 2.0f * (b - 0.5f) * (b - 0.5f)) * g * fb;
        const float c = softClip (u);
        const float v = x + g * (c - x);

        float a = 0.0f, q0 = 0.0f;
        allpass.process (v, a, q0);
        const float p = a * sine;
        const float q = q0 * cosine;
        const float sum = p + q;
        const float diff = p - q;

        const float jb = 256.0f * b;
        const int k = std::clamp (static_cast<int> (jb), 0, kSidebandBalancePoints - 2);
        const float t = jb - static_cast<float> (k);
        const float s = bs[k] + (bs[k + 1] - bs[k]) * t;
        const float c2 = bc[k] + (bc[k + 1] - bc[k]) * t;

        const float right = s * sum + c2 * diff;
        const float left = c2 * sum + s * diff;
        fb += 0.2f * (left - fb);
        // The regeneration path is a one-sample ring: nothing non-finite may enter it.
        if (! std::isfinite (fb))
            fb = 0.0f;

        w += dw;
        outLeft[i] = static_cast<float> (toShortSample (left + (1.0f - w) * (x - left))) / 32768.0f;
        outRight[i] = static_cast<float> (toShortSample (right + (1.0f - w) * (x - right))) / 32768.0f;
    }

    oscillator = osc;
    feedback = fb;
    previous = parameters;
    previous.drive = d;
    previous.balance = b;
    previous.wet = w;
}
} // namespace velmora
