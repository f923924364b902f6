#include "engine/modules/Dirt.h"

#include "engine/dsp/SampleConversion.h"
#include "engine/dsp/FastTanh.h"
#include "engine/dsp/Sanitize.h"
#include "engine/modules/MuLaw.h"
#include "parameters/SoundPatch.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmora
{
namespace
{
float amount01 (float value, float fallback)
{
    return clampFinite (finiteOr (value, fallback), 0.0f, 1.0f);
}

// std::round without the library call (SSE2 has no rounding instruction): halves away from zero,
// the sign of a zero kept, numbers past 2^23 already whole.
float roundHalfAway (float v)
{
    if (! (std::abs (v) < 8388608.0f))
        return v;
    const float t = static_cast<float> (static_cast<int> (v));
    const float d = v - t;
    return std::copysign (d >= 0.5f ? t + 1.0f : (d <= -0.5f ? t - 1.0f : t), v);
}

// Held samples are the rounded levels; NaN holds 0 and infinities a huge finite level, so the
// hold never carries a non-finite value into the next chunk.
float quantise (float x, float levels)
{
    return roundHalfAway (clampFinite (x * levels, -1.0e30f, 1.0e30f)) / levels;
}

float muLawRoundTrip (float x)
{
    return static_cast<float> (decodeMuLaw (encodeMuLaw (toInt16Saturating (x * 32768.0f)))) * (1.0f / 32768.0f);
}
} // namespace

void Dirt::prepare (double rate, int maxBlock)
{
    sampleRate = static_cast<float> (rate > 1.0 ? rate : 48000.0);
    const auto pairs = (size_t) std::max (64, maxBlock);
    scratch.assign (2 * pairs, 0.0f);
    // One wet amount per sample of the largest chunk, so no chunk the scratch takes can wrap it.
    gains.assign (std::max<size_t> (4096, pairs), 0.0f);
    wobble.prepare (sampleRate);
    heldLeft = heldRight = 0.0f;
    reset();
}

void Dirt::reset() noexcept
{
    onFade = 0.0f;
    mix = 0.0f;
    holdPhase = 1.0f;
    driveLeft = driveRight = 0.0f;
}

void Dirt::process (float* left, float* right, int n, const DirtArgs& args) noexcept
{
    if (n <= 0 || (! args.on && onFade <= 0.0f))
        return;

    const bool tape = args.type == kTape && (size_t) n * 2 <= scratch.size();
    if (tape)
        wobble.setAmount (args.wowAmount);

    const float tone = clampFinite (args.tone, 0.0f, 1.0f);
    const auto pole = static_cast<float> (std::exp (-(2.0 * std::numbers::pi) * 600.0 * std::exp2 (5.0 * tone) / sampleRate));
    const auto mixPole = static_cast<float> (std::exp (-1.0 / (sampleRate * 0.01)));
    const float levels = std::exp2 (clampFinite (args.bits, 1.0f, 16.0f) - 1.0f);
    const float mixTarget = clampFinite (args.mix, 0.0f, 1.0f);
    const float holdStep = clampFinite (args.rate, 50.0f, sampleRate) / sampleRate;
    const float gain = 1.0f + 6.0f * clampFinite (args.drive, 0.0f, 1.0f);
    const float makeUp = 1.0f + (gain - 1.0f) * 0.5f / 6.0f;
    const float hissLevel = clampFinite (args.hiss, 0.0f, 1.0f) * 0.06f;
    const float fadeStep = 1.0f / (sampleRate * 0.01f);

    for (int i = 0; i < n; ++i)
    {
        onFade = std::clamp (onFade + (args.on ? fadeStep : -fadeStep), 0.0f, 1.0f);
        mix += (mixTarget - mix) * (1.0f - mixPole);
        if (std::abs (mixTarget - mix) < 0.0001f)
            mix = mixTarget;
        const float wet = mix * onFade;

        if (args.type == kDrive)
        {
            const Float4 shaped = fastTanh (Float4 { gain * left[i], gain * right[i], 0.0f, 0.0f });
            const float yl = shaped[0] / gain * makeUp;
            const float yr = shaped[1] / gain * makeUp;
            driveLeft += (yl - driveLeft) * (1.0f - pole);
            driveRight += (yr - driveRight) * (1.0f - pole);
            left[i] += (driveLeft - left[i]) * wet;
            right[i] += (driveRight - right[i]) * wet;
            continue;
        }

        holdPhase += holdStep;
        if (holdPhase >= 1.0f)
        {
            holdPhase -= std::floor (holdPhase);
            heldLeft = quantise (left[i], levels);
            heldRight = quantise (right[i], levels);
        }

        if (! tape)
        {
            left[i] += (heldLeft - left[i]) * wet;
            right[i] += (heldRight - right[i]) * wet;
            continue;
        }

        float noise = 0.0f;
        if (hissLevel > 0.0f)
        {
            noiseState = noiseState * 1664525u + 1013904223u;
            noise = (static_cast<float> (noiseState >> 8) * (1.0f / 8388608.0f) - 1.0f) * hissLevel;
        }
        scratch[(size_t) (2 * i)] = muLawRoundTrip (heldLeft + noise);
        scratch[(size_t) (2 * i + 1)] = muLawRoundTrip (heldRight + noise);
        gains[(size_t) i] = wet;
    }

    if (tape)
    {
        wobble.process (scratch.data(), n);
        for (int i = 0; i < n; ++i)
        {
            const float wet = gains[(size_t) i];
            const float l = scratch[(size_t) (2 * i)];
            const float r = scratch[(size_t) (2 * i + 1)];
            left[i] += ((std::isfinite (l) ? l : 0.0f) - left[i]) * wet;
            right[i] += ((std::isfinite (r) ? r : 0.0f) - right[i]) * wet;
        }
    }

    flushState (driveLeft);
    flushState (driveRight);
}

DirtArgs dirtArgs (const FxPatch& patch, int type, double sampleRate)
{
    const float rate = static_cast<float> (sampleRate > 1.0 ? sampleRate : 48000.0);
    const FxPatch defaults;
    DirtArgs args;
    args.type = type;
    args.rate = rate;
    args.mix = amount01 (patch.dirtMix, defaults.dirtMix);
    if (type == Dirt::kCrush)
    {
        const float crush = amount01 (patch.dirtCrush, defaults.dirtCrush);
        args.on = patch.dirtOn && crush > 0.002f;
        args.bits = 16.0f - 13.0f * crush;
        args.rate = rate * std::pow (2000.0f / rate, crush);
    }
    else if (type == Dirt::kTape)
    {
        const float tape = amount01 (patch.dirtTape, defaults.dirtTape);
        args.on = patch.dirtOn && tape > 0.002f;
        args.wowAmount = tape;
        args.hiss = 0.6f * tape * tape;
    }
    else
    {
        const float drive = amount01 (patch.dirtDrive, defaults.dirtDrive);
        args.on = patch.dirtOn && drive > 0.002f;
        args.drive = drive;
    }
    return args;
}
} // namespace velmora
