/*
 * Models a string as a delay line closed through a loss filter, optionally stretched by an
 * allpass, noise and a bridge term in the loop. process takes per-block targets from setUpBlock,
 * then runs the plain or dispersive loop through runBlock. runBlock steps the loop at rate steps
 * per sample and interpolates between the last two loop outputs. Each step reads the line at the
 * compensated delay, filters it in closeLoop, and writes it back in writeAndTap, which also takes
 * the pickup tap for aux.
 */
#include "engine/models/ResonatorString.h"

#include "engine/dsp/Interpolation.h"
#include "engine/dsp/Pitch.h"
#include "engine/dsp/Random.h"
#include "engine/models/ResonatorTables.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
namespace
{
constexpr int kLineMask = ResonatorString::kLineSize - 1;
constexpr int kStretchMask = ResonatorString::kStretchSize - 1;
constexpr float kEngineRate = 48000.0f;

// Delays are read through masked indices, so any delay is safe for memory; this only keeps a
// runaway loop (noise or bridge terms fed by an extreme signal) from reaching an undefined
// float-to-integer conversion. Inside the range the delay is used as it is.
float convertibleDelay (float t) noexcept
{
    constexpr float kLimit = 1.0e6f;
    // NaN fails every comparison and becomes 0; values at or beyond ±1e6, infinities included, are
    // pinned to ±1e6.
    if (! (t > -kLimit))
        return t != t ? 0.0f : -kLimit;
    return t < kLimit ? t : kLimit;
}
} // namespace

ResonatorString::Timing ResonatorString::timingFor (float f) noexcept
{
    float period = 1.0f / f;
    // NaN and negative frequencies land on kMinPeriod, while zero gives an infinite period that
    // lands on kMaxPeriod.
    if (! (period > kMinPeriod))
        period = kMinPeriod;
    else if (period > kMaxPeriod)
        period = kMaxPeriod;
    // Clamped at kMaxPeriod, rate is f·kMaxPeriod, below 1: a period twice kMaxPeriod gives rate
    // 0.5 and a loop step every other sample. Unclamped, rate is near 1 and is set to exactly 1.
    float rate = f * period;
    if (! (rate > 0.0f) || rate >= 0.9999f)
        rate = 1.0f;
    return { period, rate };
}

void ResonatorString::init (bool isDispersive) noexcept
{
    // Field by field: this runs on the audio thread, where a temporary string would put 12 kB on
    // the stack.
    frequency = 220.0f / 48000.0f;
    dispersion = 0.25f;
    brightness = 0.5f;
    damping = 0.3f;
    position = 0.8f;
    delay = 48000.0f / 220.0f;
    pickup = smoothedDispersion = delayCompensation = delayCompensationIncrement = 0.0f;
    dispersive = isDispersive;
    noise = ratePhase = 0.0f;
    output = previousOutput = auxOutput = previousAuxOutput = curvedBridge = 0.0f;
    writeIndex = stretchIndex = 0;
    line.fill (0.0f);
    stretch.fill (0.0f);
    x1 = x2 = 0.0f;
    brightnessCoefficient = brightnessIncrement = decayCoefficient = decayIncrement = 0.0f;
    lowPass = Svf();
    dcX1 = dcY1 = 0.0f;
}

ResonatorString::BlockSetup ResonatorString::setUpBlock (std::size_t size) noexcept
{
    const float n = static_cast<float> (size);
    const float f = frequency;
    const float d = damping;
    const float b = brightness;

    const Timing timing = timingFor (f);
    const float p = timing.period;
    const float c = timing.rate;
    // With rate 1 the phase goes to 2 and back to 1 each sample, so every sample steps the loop
    // and outputs the latest loop value exactly.
    if (c == 1.0f)
        ratePhase = 1.0f;

    // The loop loses 120 semitones of gain in 0.07 s at damping 0, 2^8 times slower at damping 1.
    const float decaySemitones = std::max (-127.0f, -120.0f * p / (c * 0.07f * kEngineRate * semitonesToRatio ((2.0f - d) * d * 96.0f)));
    // decaySemitones is the loss over one trip round the loop, p/c samples long: at damping 0, a
    // 100-sample trip loses 120·100/3360 ≈ 3.6 semitones.
    float decayTarget = semitonesToRatio (decaySemitones);

    float brightnessTarget = b * b;
    float cutoffOffset = std::min (84.0f, 24.0f + 48.0f * d * d + 24.0f * brightnessTarget);
    float cutoff = std::min (0.499f, f * semitonesToRatio (cutoffOffset));
    // Near full damping the loop opens and stops losing gain: the string rings on.
    if (d >= 0.95f)
    {
        const float k = (d - 0.95f) * 20.0f;
        brightnessTarget += (1.0f - brightnessTarget) * k;
        decayTarget += (1.0f - decayTarget) * k;
        cutoff += (0.4999f - cutoff) * k;
        cutoffOffset += (128.0f - cutoffOffset) * k;
    }
    // Increments are added once per loop step, so at rate 1 values reach their targets on the last
    // sample. With fewer steps, the next block continues from where this one stopped.
    brightnessIncrement = (brightnessTarget - brightnessCoefficient) / n;
    decayIncrement = (decayTarget - decayCoefficient) / n;
    lowPass.setCoefficients (tanPiPrecise (cutoff), 2.0f);
    // The low-pass delays the loop by this share of a period; reading earlier keeps the pitch.
    const float compensation = 1.0f - interpolateLinear (kSvfShift, kResonatorTableSize, cutoffOffset);
    delayCompensationIncrement = (compensation - delayCompensation) / n;

    BlockSetup setup;
    setup.period = p;
    setup.rate = c;
    setup.delayIncrement = (p - delay) / n;
    // Position 0.5 sets the pickup at half the delay; position 0 or 1 sets it at 0.01 of the
    // delay.
    setup.pickupIncrement = (0.5f - 0.98f * std::abs (position - 0.5f) - pickup) / n;
    setup.dispersionIncrement = (dispersion - smoothedDispersion) / n;
    // 1 at brightness 1 and 1/16 at brightness 0.
    setup.noiseCoefficient = semitonesToRatio ((b - 1.0f) * 48.0f);
    return setup;
}

void ResonatorString::process (const float* in, float* out, float* aux, std::size_t size) noexcept
{
    // Also keeps setUpBlock from dividing by zero.
    if (size == 0)
        return;
    const BlockSetup setup = setUpBlock (size);
    if (dispersive)
        processDispersive (setup, in, out, aux, size);
    else
        processPlain (setup, in, out, aux, size);
}

template <typename LoopSample>
void ResonatorString::runBlock (float rate, float* out, float* aux, std::size_t size, LoopSample&& loopSample) noexcept
{
    for (std::size_t i = 0; i < size; ++i)
    {
        ratePhase += rate;
        if (ratePhase > 1.0f)
        {
            ratePhase -= 1.0f;
            loopSample (i);
        }
        // Outputs are added, so several strings can share one cleared buffer. Between loop steps
        // the output glides from the previous loop output to the current one.
        out[i] += previousOutput + (output - previousOutput) * ratePhase;
        aux[i] += previousAuxOutput + (auxOutput - previousAuxOutput) * ratePhase;
    }
}

float ResonatorString::readLine (float position) const noexcept
{
    const int k = static_cast<int> (position);
    const float t = position - static_cast<float> (k);
    const int base = writeIndex + k;
    // Entry writeIndex+m was written m steps ago, so position is the age read, with Hermite
    // interpolation between entries base and base+1.
    return interpolateHermite (line[static_cast<std::size_t> ((base - 1) & kLineMask)], line[static_cast<std::size_t> (base & kLineMask)],
                               line[static_cast<std::size_t> ((base + 1) & kLineMask)],
                               line[static_cast<std::size_t> ((base + 2) & kLineMask)], t);
}

float ResonatorString::closeLoop (float x) noexcept
{
    // The taps sum to 1 at DC for any brightness: brightness 1 passes x1 alone, brightness 0 gives
    // 0.25, 0.5, 0.25, cancelling the highest frequency. Being symmetric round x1, the filter
    // delays the loop by one step.
    const float y = ((1.0f - brightnessCoefficient) * 0.25f * (x + x2) + (1.0f + brightnessCoefficient) * 0.5f * x1) * decayCoefficient;
    x2 = x1;
    x1 = x;
    brightnessCoefficient += brightnessIncrement;
    decayCoefficient += decayIncrement;
    return lowPass.process (y).lowPass;
}

void ResonatorString::writeAndTap (float s) noexcept
{
    const int oldIndex = writeIndex;
    line[static_cast<std::size_t> (oldIndex)] = s;
    writeIndex = (oldIndex - 1) & kLineMask;
    previousOutput = output;
    previousAuxOutput = auxOutput;
    output = s;

    const float q = pickup * delay;
    const int j = static_cast<int> (q);
    const float later = line[static_cast<std::size_t> ((writeIndex + j) & kLineMask)];
    const float earlier = line[static_cast<std::size_t> ((oldIndex + j) & kLineMask)];
    // Interpolates between the entries aged j and j+1, so aux hears the line at pickup times the
    // delay.
    auxOutput = later + (earlier - later) * (q - static_cast<float> (j));
}

void ResonatorString::processPlain (const BlockSetup& setup, const float* in, float* out, float* aux, std::size_t size) noexcept
{
    runBlock (setup.rate, out, aux, size, [&] (std::size_t i) {
        delayCompensation += delayCompensationIncrement;
        delay += setup.delayIncrement;
        // The subtracted step is the one taken by closeLoop's filter.
        const float x = readLine (convertibleDelay (delayCompensation * delay - 1.0f)) + in[i];
        const float s = closeLoop (x);
        pickup += setup.pickupIncrement;
        writeAndTap (s);
    });
}

void ResonatorString::processDispersive (const BlockSetup& setup, const float* in, float* out, float* aux, std::size_t size) noexcept
{
    const float cN = setup.noiseCoefficient;
    runBlock (setup.rate, out, aux, size, [&] (std::size_t i) {
        // At brightness 1 the noise is fresh each step with gain 1/1.2; darker settings smooth it
        // more and raise its gain, about 3.8 at brightness 0.
        noise += ((2.0f * Random::nextFloat() - 1.0f) / (cN + 0.2f) - noise) * cN;
        delayCompensation += delayCompensationIncrement;
        delay += setup.delayIncrement;
        smoothedDispersion += setup.dispersionIncrement;
        pickup += setup.pickupIncrement;

        const float e = smoothedDispersion;
        // The split reaches 0.475 of the loop at e = 1; noise jitters the delay only above 0.75,
        // and the bridge acts only below 0.
        const float stretchPoint = e > 0.0f ? (2.0f - e) * e * 0.475f : 0.0f;
        const float noiseAmount = e > 0.75f ? (e - 0.75f) * 4.0f : 0.0f;
        const float bridgeAmount = e < 0.0f ? -e : 0.0f;

        const float total = convertibleDelay ((noiseAmount * noiseAmount * 0.025f * noise + 1.0f
                                               - bridgeAmount * bridgeAmount * 0.01f * curvedBridge)
                                              * (delayCompensation * delay - 1.0f));
        const float stretchDelay = stretchPoint * total;
        float x;
        // Otherwise the line is read straight at total.
        if (stretchDelay >= 4.0f && total - stretchDelay >= 4.0f)
        {
            // Allpass in the loop: each partial is delayed a little more than the one below it.
            const float a = e * -0.618f / (std::abs (e) + 0.15f);
            const float u = stretch[static_cast<std::size_t> ((stretchIndex + static_cast<int> (stretchDelay)) & kStretchMask)];
            const float v = readLine (total - stretchDelay) + u * a;
            stretch[static_cast<std::size_t> (stretchIndex)] = v;
            stretchIndex = (stretchIndex - 1) & kStretchMask;
            x = u - v * a;
        }
        else
        {
            x = readLine (total);
        }

        const float y = kDcPole * dcY1 + x - dcX1;
        dcX1 = x;
        dcY1 = y;
        // At e = -1 the signal is fully DC-blocked. Then x = 0.525 sets the bridge term to 1 and
        // shortens the next delay by 1%, while x = -0.525 sets it to -1.5 and lengthens the delay
        // by 1.5%.
        x += (y - x) * bridgeAmount;
        // The bridge shortens the loop while the string swings one way, more on the other side.
        curvedBridge = 2.0f * std::max (0.0f, std::abs (x) - 0.025f) * (x > 0.0f ? 1.0f : -1.5f);

        const float s = closeLoop (x + in[i]);
        writeAndTap (s);
    });
}
} // namespace velmora
