/*
 * Applies one of three effects to a stereo chunk in place, chosen by args.type: drive shapes each
 * sample with fastTanh and smooths it through a one-pole low-pass; any other type holds and
 * quantises samples at a hold rate; tape also sends the held pairs through hiss, a mu-law round
 * trip and the TapeWobble. Each sample's wet amount is a 10 ms on/off fade times a mix that glides
 * by a one-pole. process copies its state into locals and writes it back at the end of the chunk.
 * prepare must run first, because it sizes the scratch and gains buffers the tape path needs.
 * dirtArgs turns a patch's settings into the arguments for one type.
 */
#include "engine/modules/Dirt.h"

#include "engine/dsp/FastTanh.h"
#include "engine/dsp/Float4.h"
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
// A value that is not finite takes the fallback, then the result is clamped to 0..1.
float amount01 (float value, float fallback)
{
    return clampFinite (finiteOr (value, fallback), 0.0f, 1.0f);
}

// std::round without the library call (SSE2 has no rounding instruction): halves away from zero,
// the sign of a zero kept, numbers past 2^23 already whole.
float roundHalfAway (float v)
{
    // The negated test also returns NaN and infinities unchanged, and keeps values too large for
    // the int cast out of it.
    if (! (std::abs (v) < 8388608.0f))
        return v;
    const float t = static_cast<float> (static_cast<int> (v));
    const float d = v - t;
    // For example, 2.5 gives t = 2 and d = 0.5, so 3; -2.5 gives -3; -0.3 truncates to +0, and
    // copysign turns that into -0.
    return std::copysign (d >= 0.5f ? t + 1.0f : (d <= -0.5f ? t - 1.0f : t), v);
}

// Held samples are the rounded levels; NaN holds 0 and infinities a huge finite level, so the
// hold never carries a non-finite value into the next chunk.
float quantise (float x, float levels)
{
    // With levels 4 (3 bits), 0.3 scales to 1.2, rounds to 1 and holds 0.25; the ±1e30 clamp keeps
    // infinities finite.
    return roundHalfAway (clampFinite (x * levels, -1.0e30f, 1.0e30f)) / levels;
}

// quantise on four samples, each lane the bits of the one-sample form.
Float4 quantise4 (Float4 x, float levels)
{
    Float4 v = x * levels;
    // Only NaN fails v == v, so NaN lanes become 0, as clampFinite does in the one-sample form.
    v = select4 (v == v, v, splat4 (0.0f));
    v = select4 (v < -1.0e30f, splat4 (-1.0e30f), select4 (v > 1.0e30f, splat4 (1.0e30f), v));
    // roundHalfAway: the lanes past 2^23 keep their value (and are not converted).
    const Int4 small = magnitude4 (v) < 8388608.0f;
    const Float4 t = __builtin_convertvector (__builtin_convertvector (select4 (small, v, splat4 (0.0f)), Int4), Float4);
    const Float4 d = v - t;
    const Float4 r = select4 (d >= 0.5f, t + 1.0f, select4 (d <= -0.5f, t - 1.0f, t));
    // Copies v's sign bit onto r's magnitude, which is the copysign of roundHalfAway.
    const Float4 rounded = (Float4) (((Uint4) r & 0x7FFFFFFFu) | ((Uint4) v & 0x80000000u));
    return select4 (small, rounded, v) / levels;
}

} // namespace

// A rate of 1 or less, or NaN, counts as 48000. The scratch holds two floats per frame for at
// least 64 frames.
void Dirt::prepare (double rate, int maxBlock)
{
    sampleRate = static_cast<float> (rate > 1.0 ? rate : 48000.0);
    const auto pairs = (size_t) std::max (64, maxBlock);
    scratch.assign (2 * pairs, 0.0f);
    // One wet amount per sample of the largest chunk, so no chunk the scratch takes can wrap it.
    gains.assign (std::max<size_t> (4096, pairs), 0.0f);
    wobble.prepare (sampleRate);
    // One-pole coefficient for a 10 ms glide; at 48000 Hz it is exp(-1/480), about 0.9979.
    mixPole = static_cast<float> (std::exp (-1.0 / (sampleRate * 0.01)));
    // The tone is always clamped to 0..1, so -1 never matches and the drive's pole is worked out
    // on the first drive chunk.
    poleTone = -1.0f;
    heldLeft = heldRight = 0.0f;
    reset();
}

void Dirt::reset() noexcept
{
    onFade = 0.0f;
    mix = 0.0f;
    // A phase of 1 makes the first hold step pass 1, so a sample is held at once instead of
    // holding 0.
    holdPhase = 1.0f;
    driveLeft = driveRight = 0.0f;
}

void Dirt::process (float* left, float* right, int n, const DirtArgs& args) noexcept
{
    // An unit that is off and fully faded returns before touching the buffers.
    if (n <= 0 || (! args.on && onFade <= 0.0f))
        return;

    // Tape needs room for n interleaved pairs; without it the chunk takes the plain hold path
    // below.
    const bool tape = args.type == kTape && (size_t) n * 2 <= scratch.size();
    if (tape)
        wobble.setAmount (args.wowAmount);

    const float mixTarget = clampFinite (args.mix, 0.0f, 1.0f);
    // At 48000 Hz the fade moves 1/480 per sample, 480 samples from silent to full.
    const float fadeStep = 1.0f / (sampleRate * 0.01f);
    const float fadeDelta = args.on ? fadeStep : -fadeStep;

    // The fade, mix and states in locals over the chunk: as members, every write to the buffers
    // had them stored and loaded again around it.
    float fade = onFade, wetMix = mix;
    // Called once per sample in order on every path, so the fade and mix advance the same way
    // whichever branch runs; the mix snaps to its target once it is within 0.0001.
    const auto nextWet = [&] {
        fade = std::clamp (fade + fadeDelta, 0.0f, 1.0f);
        wetMix += (mixTarget - wetMix) * (1.0f - mixPole);
        if (std::abs (mixTarget - wetMix) < 0.0001f)
            wetMix = mixTarget;
        return wetMix * fade;
    };

    if (args.type == kDrive)
    {
        const float tone = clampFinite (args.tone, 0.0f, 1.0f);
        if (tone != poleTone)
        {
            // Cutoff 600 * 2^(5 * tone) Hz, from 600 Hz at tone 0 to 19200 Hz at tone 1; the exp
            // only runs when the tone changes.
            pole = static_cast<float> (std::exp (-(2.0 * std::numbers::pi) * 600.0 * std::exp2 (5.0 * tone) / sampleRate));
            poleTone = tone;
        }
        // Gain runs 1..7 and make-up 1..1.5: at drive 1, small signals come out as tanh(7x)/7 *
        // 1.5, about 1.5x.
        const float gain = 1.0f + 6.0f * clampFinite (args.drive, 0.0f, 1.0f);
        const float makeUp = 1.0f + (gain - 1.0f) * 0.5f / 6.0f;
        float yLeft = driveLeft, yRight = driveRight;
        // The low-pass is recursive, so filtering and mixing go one sample at a time even where
        // the shaping went four at a time.
        const auto step = [&] (int i, float shapedLeft, float shapedRight) {
            const float wet = nextWet();
            yLeft += (shapedLeft - yLeft) * (1.0f - pole);
            yRight += (shapedRight - yRight) * (1.0f - pole);
            left[i] += (yLeft - left[i]) * wet;
            right[i] += (yRight - right[i]) * wet;
        };
        // The saturation hangs on the input alone: four samples to a register, each lane the
        // scalar's bits.
        int i = 0;
        for (; i + 4 <= n; i += 4)
        {
            const Float4 shapedLeft = fastTanh (gain * load4 (left + i)) / gain * makeUp;
            const Float4 shapedRight = fastTanh (gain * load4 (right + i)) / gain * makeUp;
            for (int k = 0; k < 4; ++k)
                step (i + k, shapedLeft[k], shapedRight[k]);
        }
        // Handles the last n % 4 samples of the chunk.
        for (; i < n; ++i)
            step (i, fastTanh (gain * left[i]) / gain * makeUp, fastTanh (gain * right[i]) / gain * makeUp);
        driveLeft = yLeft;
        driveRight = yRight;
    }
    else
    {
        // Levels per polarity: 16 bits gives 32768 and 3 bits gives 4.
        const float levels = std::exp2 (clampFinite (args.bits, 1.0f, 16.0f) - 1.0f);
        // The hold rate is clamped to 50 Hz..sample rate, so the step is at most 1; a 2000 Hz hold
        // at 48000 Hz takes a new sample every 24 samples.
        const float holdStep = clampFinite (args.rate, 50.0f, sampleRate) / sampleRate;
        float phase = holdPhase, holdLeft = heldLeft, holdRight = heldRight;
        const auto hold = [&] (int i) {
            phase += holdStep;
            if (phase >= 1.0f)
            {
                // Keeps the fraction, so the hold period stays exact across chunks.
                phase -= std::floor (phase);
                holdLeft = quantise (left[i], levels);
                holdRight = quantise (right[i], levels);
            }
        };
        if (! tape)
        {
            for (int i = 0; i < n; ++i)
            {
                const float wet = nextWet();
                hold (i);
                left[i] += (holdLeft - left[i]) * wet;
                right[i] += (holdRight - right[i]) * wet;
            }
        }
        else
        {
            const float hissLevel = clampFinite (args.hiss, 0.0f, 1.0f) * 0.06f;
            // A linear congruential generator, advanced only while hiss is on; the noise state is
            // written back at the end of the chunk.
            std::uint32_t noiseWord = noiseState;
            float* const pairs = scratch.data();
            float* const wets = gains.data();
            int i = 0;
            // The tape holds at the full rate: every sample passes 1 and is held, so the holds
            // and the coder's round trips go four samples to a register.
            if (holdStep == 1.0f)
                for (; i + 4 <= n; i += 4)
                {
                    Float4 noise {};
                    for (int k = 0; k < 4; ++k)
                    {
                        // The wet amounts, phase and noise still advance one sample at a time, so
                        // they match what the scalar loop below would give.
                        wets[i + k] = nextWet();
                        phase += holdStep;
                        if (phase >= 1.0f)
                            phase -= std::floor (phase);
                        if (hissLevel > 0.0f)
                        {
                            noiseWord = noiseWord * 1664525u + 1013904223u;
                            // The top 24 bits of the word map to -1..1 before scaling; both
                            // channels get the same noise.
                            noise[k] = (static_cast<float> (noiseWord >> 8) * (1.0f / 8388608.0f) - 1.0f) * hissLevel;
                        }
                    }
                    const Float4 heldL = quantise4 (load4 (left + i), levels);
                    const Float4 heldR = quantise4 (load4 (right + i), levels);
                    const Float4 codedL = muLawRoundTrip4 (heldL + noise);
                    const Float4 codedR = muLawRoundTrip4 (heldR + noise);
                    store4 (__builtin_shufflevector (codedL, codedR, 0, 4, 1, 5), pairs + 2 * i);
                    store4 (__builtin_shufflevector (codedL, codedR, 2, 6, 3, 7), pairs + 2 * i + 4);
                    // The last frame's held values carry into the tail loop and the next chunk.
                    holdLeft = heldL[3];
                    holdRight = heldR[3];
                }
            for (; i < n; ++i)
            {
                const float wet = nextWet();
                hold (i);
                float noise = 0.0f;
                if (hissLevel > 0.0f)
                {
                    noiseWord = noiseWord * 1664525u + 1013904223u;
                    noise = (static_cast<float> (noiseWord >> 8) * (1.0f / 8388608.0f) - 1.0f) * hissLevel;
                }
                pairs[2 * i] = muLawRoundTrip (holdLeft + noise);
                pairs[2 * i + 1] = muLawRoundTrip (holdRight + noise);
                wets[i] = wet;
            }
            noiseState = noiseWord;

            // The wet amounts were stored in gains beforehand, since nextWet must run in sample
            // order while the pairs are being built.
            wobble.process (pairs, n);
            for (int i = 0; i < n; ++i)
            {
                const float wet = wets[i];
                const float l = pairs[2 * i];
                const float r = pairs[2 * i + 1];
                // A non-finite value from the wobble counts as 0 rather than reaching the output.
                left[i] += ((std::isfinite (l) ? l : 0.0f) - left[i]) * wet;
                right[i] += ((std::isfinite (r) ? r : 0.0f) - right[i]) * wet;
            }
        }
        holdPhase = phase;
        heldLeft = holdLeft;
        heldRight = holdRight;
    }
    onFade = fade;
    mix = wetMix;

    // Runs on every call, including chunks that took the hold path.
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
        // Amounts of 0.002 or less switch the unit off, so its fade runs out instead of running at
        // a near-zero setting.
        args.on = patch.dirtOn && crush > 0.002f;
        // 16 bits at crush 0 down to 3 bits at crush 1.
        args.bits = 16.0f - 13.0f * crush;
        // Moves geometrically from the sample rate at crush 0 to 2000 Hz at crush 1; at 48000 Hz
        // and crush 0.5 that is 48000 * sqrt(1/24), about 9798 Hz.
        args.rate = rate * std::pow (2000.0f / rate, crush);
    }
    else if (type == Dirt::kTape)
    {
        const float tape = amount01 (patch.dirtTape, defaults.dirtTape);
        args.on = patch.dirtOn && tape > 0.002f;
        args.wowAmount = tape;
        // At full tape, hiss 0.6 becomes a noise level of 0.036 in process.
        args.hiss = 0.6f * tape * tape;
    }
    else
    {
        const float drive = amount01 (patch.dirtDrive, defaults.dirtDrive);
        args.on = patch.dirtOn && drive > 0.002f;
        // The tone is not set here, so the record's default tone applies.
        args.drive = drive;
    }
    return args;
}
} // namespace velmora
