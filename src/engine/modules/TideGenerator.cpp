#include "engine/modules/TideGenerator.h"

#include "engine/modules/TideGeneratorImpl.h"
#include "engine/modules/TideTables.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
namespace
{
// A float-to-int truncation that stays defined for NaN, infinities and huge values, so that a
// bad input can make a wrong sample but never a wild table index.
int truncateToIndex (float x)
{
    return (x > -2.0e9f && x < 2.0e9f) ? static_cast<int> (x) : 0;
}

// The bank's points as floats, each the 16-bit point over 32768 (exact in a float), so that a
// sample's four reads need no conversions.
struct FloatCurveBank
{
    float points[kTideCurveCount][kTideCurvePoints];

    FloatCurveBank() noexcept
    {
        for (int c = 0; c < kTideCurveCount; ++c)
            for (int p = 0; p < kTideCurvePoints; ++p)
                points[c][p] = static_cast<float> (kTideCurveBank[c][p]) / 32768.0f;
    }
};

// The 16-bit bank is constant-initialised, so it is complete before this copy is made.
const FloatCurveBank floatCurveBank;

float curvePoint (int curve, int point)
{
    return floatCurveBank.points[curve][point];
}

// Reads the curve bank at position s (curve index plus crossfade) by the warped phase w.
inline float readCurveBank (float s, float w)
{
    const int k = std::clamp (truncateToIndex (s), 0, kTideCurveCount - 2);
    const float t = s - static_cast<float> (k);
    const float x = w * 1024.0f;
    const int j = truncateToIndex (x);
    const float d = x - static_cast<float> (j);
    const int i = j & 1023; // a phase of exactly 1 reads point 0
    const float lo = curvePoint (k, i) + (curvePoint (k, i + 1) - curvePoint (k, i)) * d;
    const float hi = curvePoint (k + 1, i) + (curvePoint (k + 1, i + 1) - curvePoint (k + 1, i)) * d;
    return lo + (hi - lo) * t;
}

float readFold (float g, float amount)
{
    const float z = ((0.46f * amount + 0.03f) * g + 0.5f) * 1024.0f;
    const int j = std::clamp (truncateToIndex (z), 0, kTideFoldPoints - 2);
    return kTideFoldBipolar[j] + (kTideFoldBipolar[j + 1] - kTideFoldBipolar[j]) * (z - static_cast<float> (j));
}

float channelValue (float raw)
{
    const float v = std::clamp (raw * 0.125f, -1.0f, 1.0f);
    return std::isfinite (v) ? v : 0.0f;
}

// The render clamps some non-finite settings into finite ones (an infinite rate becomes the
// top frequency); a value drawn from such settings is still no value.
bool finiteShape (const TideParams& params)
{
    return std::isfinite (params.shape) && std::isfinite (params.slope) && std::isfinite (params.smooth);
}
} // namespace

float warpPulseWidth (float phase, float increment, float slope)
{
    // The rise never gets shorter than two increments, so the peak is never skipped.
    const float e = 2.0f * std::abs (increment);
    const float p = e > slope ? e : std::min (1.0f - e, slope);
    return phase < p ? (0.5f / p) * phase : (0.5f / (1.0f - p)) * (phase - p) + 0.5f;
}

void TideGenerator::Impl::render (float frequency, float slope, float shape, float smoothness, float shift, float* out,
                                  std::size_t size)
{
    if (size == 0)
        return;

    const float f = std::min (frequency, 0.25f);
    if (slope < 0.5f)
        slope = (slope - 0.5f) * 0.6f / (std::abs (slope - 0.5f) + 0.1f) + 0.5f;

    // Shape and folding are pulled towards neutral as the frequency rises, where they would alias.
    const float slopeSpread = 5.0f * std::abs (slope - 0.5f) + 3.0f;
    const float a = std::clamp (1.0f - (slopeSpread * f - 0.03125f) / 0.46875f, 0.0f, 1.0f);
    const float a3 = a * a * a;
    const float shapeTarget = (shape - 0.5f) * a3 + 0.5f;
    float smoothTarget = smoothness;
    if (smoothness > 0.5f)
    {
        const float b = std::clamp (
            1.0f - ((10.0f * a3 * std::abs (shape - 0.5f) + 3.0f) * slopeSpread * f - 0.0416667f) / 0.4583333f, 0.0f,
            1.0f);
        smoothTarget = b * b * b * (smoothness - 0.5f) + 0.5f;
    }

    const float count = static_cast<float> (size);
    const float frequencyStep = (f - frequencyGlide) / count;
    const float slopeStep = (slope - slopeGlide) / count;
    const float shiftStep = (2.0f * shift - 1.0f - shiftGlide) / count;
    const float shapeStep = (shapeTarget * 5.9999f - shapeGlide) / count;
    const float foldStep = (std::max (0.0f, 2.0f * (smoothTarget - 0.5f)) - foldGlide) / count;

    // The glides and phase in locals over the render: as members, every store to out could have
    // changed them for all the compiler knew, so each sample went through memory.
    float frequencyNow = frequencyGlide, slopeNow = slopeGlide, shiftNow = shiftGlide, shapeNow = shapeGlide,
          foldNow = foldGlide, phase = masterPhase, step = increment;
    for (std::size_t n = 0; n < size; ++n)
    {
        frequencyNow += frequencyStep;
        slopeNow += slopeStep;
        shiftNow += shiftStep;
        shapeNow += shapeStep;
        foldNow += foldStep;

        step = std::min (0.25f, frequencyNow);
        phase += frequencyNow;
        if (phase >= 1.0f)
            phase -= 1.0f;

        const float w = warpPulseWidth (phase, step, slopeNow);
        const float g = 2.0f * readCurveBank (shapeNow, w) - 1.0f;
        const float h = foldNow > 0.0f ? readFold (g, foldNow) : 0.0f;
        const float y = g + (h - g) * foldNow;
        const float value = y * 5.0f * (shiftNow < 0.0f ? -1.0f : 1.0f);

        // The value pans across the four channels; channel c is fully on at |5.1 * shift| = c + 1.
        const float position = std::abs (5.1f * shiftNow);
        for (int c = 0; c < kChannels; ++c)
            out[n * kChannels + static_cast<std::size_t> (c)] =
                std::max (0.0f, 1.0f - std::abs (static_cast<float> (c + 1) - position)) * value;
    }
    frequencyGlide = frequencyNow;
    slopeGlide = slopeNow;
    shiftGlide = shiftNow;
    shapeGlide = shapeNow;
    foldGlide = foldNow;
    masterPhase = phase;
    increment = step;

    if (smoothTarget < 0.5f)
        smooth (smoothTarget, out, size);

    recoverFromNonFiniteState();
}

void TideGenerator::Impl::smooth (float smoothness, float* out, std::size_t size)
{
    // At smoothness 0 the two poles follow the ramp's own speed; towards 0.5 they open fully.
    const float s2 = 2.0f * smoothness;
    const float amount = s2 * s2 * s2 * s2;
    const float q = increment * 0.5f;
    const float k = q + (1.0f - q) * amount;
    for (std::size_t n = 0; n < size; ++n)
    {
        for (int c = 0; c < kChannels; ++c)
        {
            float& x = out[n * kChannels + static_cast<std::size_t> (c)];
            smoothStage1[c] += (x - smoothStage1[c]) * k;
            smoothStage2[c] += (smoothStage1[c] - smoothStage2[c]) * k;
            x = smoothStage2[c];
        }
    }
}

void TideGenerator::Impl::recoverFromNonFiniteState()
{
    // A NaN or infinite input would otherwise stay in the glides and the phase for good.
    bool finite = std::isfinite (frequencyGlide) && std::isfinite (slopeGlide) && std::isfinite (shiftGlide) &&
                  std::isfinite (shapeGlide) && std::isfinite (foldGlide) && std::isfinite (masterPhase) &&
                  std::isfinite (increment);
    for (int c = 0; c < kChannels; ++c)
        finite = finite && std::isfinite (smoothStage1[c]) && std::isfinite (smoothStage2[c]);
    if (finite)
        return;

    frequencyGlide = kInitialFrequency;
    slopeGlide = shiftGlide = shapeGlide = foldGlide = 0.0f;
    masterPhase = increment = 0.0f;
    std::fill (std::begin (smoothStage1), std::end (smoothStage1), 0.0f);
    std::fill (std::begin (smoothStage2), std::end (smoothStage2), 0.0f);
}

float TideGenerator::Impl::nextValue (const TideParams& params, int count, float sampleRate)
{
    if (count < 1)
        return lastValue;

    const float rate = sampleRate > 1.0f ? sampleRate : 48000.0f;
    const float frequency = params.rate / rate;
    const bool finiteInput = finiteShape (params) && std::isfinite (params.rate);
    while (count > 0)
    {
        const int n = std::min (count, kBlockSize);
        render (frequency, params.slope, params.shape, params.smooth, kShift, &blockOut[0][0],
                static_cast<std::size_t> (n));
        lastValue = finiteInput ? channelValue (blockOut[n - 1][0]) : 0.0f;
        count -= n;
    }
    return lastValue;
}

void TideGenerator::Impl::reset()
{
    std::fill (std::begin (smoothStage1), std::end (smoothStage1), 0.0f);
    std::fill (std::begin (smoothStage2), std::end (smoothStage2), 0.0f);
    lastValue = 0.0f;
}

void TideGenerator::Impl::renderPreview (const TideParams& params, float* values, int count)
{
    reset();
    if (values == nullptr)
        return;

    // One cycle over count points; single-sample renders make every glide land at once.
    const float frequency = 1.0f / static_cast<float> (count > 1 ? count : 48000);
    const bool finiteInput = finiteShape (params);
    for (int i = 0; i < count; ++i)
    {
        render (frequency, params.slope, params.shape, params.smooth, kShift, &blockOut[0][0], 1);
        lastValue = finiteInput ? channelValue (blockOut[0][0]) : 0.0f;
        values[i] = lastValue;
    }
}

TideGenerator::TideGenerator() : impl (std::make_unique<Impl>())
{
}

TideGenerator::~TideGenerator() = default;

float TideGenerator::nextValue (const TideParams& params, int count, float sampleRate)
{
    return impl->nextValue (params, count, sampleRate);
}

void TideGenerator::reset()
{
    impl->reset();
}

void TideGenerator::renderPreview (const TideParams& params, float* values, int count)
{
    impl->renderPreview (params, values, count);
}
} // namespace velmora
