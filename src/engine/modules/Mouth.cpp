/*
 * Runs the talking filter and its breath noise for the effects chain. mouthSettings turns a patch
 * into MouthSettings, and setSettings clamps them into the Mouth. Each channel holds four filter
 * lanes: three formants and one low-pass, of which only the mode's own lanes keep their state.
 * processChunk drives everything. For each 32-sample block it calls update, which glides vowel and
 * cutoff and recomputes coefficients through the cached Coefficients::set. It then adds breath,
 * follows envelopes, applies the tanh drive and runs filterRun in four- or eight-float form.
 * Finally it restores the other mode's lanes and flushes the states. prepare must run before any
 * processing.
 */
#include "engine/modules/Mouth.h"

#include "engine/dsp/FastTanh.h"
#include "engine/dsp/Sanitize.h"
#include "parameters/SoundPatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace velmora
{
namespace
{
// Formant frequencies (Hz) and gains of the five vowels the vowel position moves through.
constexpr float kFormantHz[5][3] = {
    { 730.0f, 1090.0f, 2440.0f },
    { 530.0f, 1840.0f, 2480.0f },
    { 270.0f, 2290.0f, 3010.0f },
    { 570.0f, 840.0f, 2410.0f },
    { 300.0f, 870.0f, 2240.0f },
};
// Row i gives the gains of the three formants in kFormantHz row i.
constexpr float kFormantGain[5][3] = {
    { 1.0f, 0.5f, 0.18f },
    { 1.0f, 0.55f, 0.22f },
    { 1.0f, 0.6f, 0.3f },
    { 1.0f, 0.45f, 0.15f },
    { 1.0f, 0.4f, 0.12f },
};

// A non-finite value takes the fallback; the result is clamped to 0..1.
float unit (float value, float fallback)
{
    return clampFinite (finiteOr (value, fallback), 0.0f, 1.0f);
}

#if defined(__GNUC__) && defined(__x86_64__)
// Mouth::filterRun with both channels' four filters in one eight-float register, where the
// processor has AVX (checked at run time): each lane does the four-float form's operations in its
// order, and nothing is contracted without FMA in the target, so the output is the same to the bit.
// The states come in and go out as the two four-float registers they are kept in.
template <bool FilterMode>
__attribute__ ((target ("avx"), noinline)) void mouthFilterRunEightWide (
    Float4* s1Pair, Float4* s2Pair, Float4 a1Four, Float4 a2Four, Float4 a3Four, const float* gains,
    float outputGain, float* left, float* right, const float* drivenLeft, const float* drivenRight, int n) noexcept
{
    // The two channels' four-float states lie side by side, so lanes 0..3 are left and 4..7 right.
    Float8 s1, s2;
    std::memcpy (&s1, s1Pair, sizeof (s1));
    std::memcpy (&s2, s2Pair, sizeof (s2));
    // The shared coefficients are copied into both halves.
    const Float8 a1 = __builtin_shufflevector (a1Four, a1Four, 0, 1, 2, 3, 0, 1, 2, 3);
    const Float8 a2 = __builtin_shufflevector (a2Four, a2Four, 0, 1, 2, 3, 0, 1, 2, 3);
    const Float8 a3 = __builtin_shufflevector (a3Four, a3Four, 0, 1, 2, 3, 0, 1, 2, 3);
    const float g0 = gains[0], g1 = gains[1], g2 = gains[2];
    for (int i = 0; i < n; ++i)
    {
        const float dl = drivenLeft[i], dr = drivenRight[i];
        const Float8 d { dl, dl, dl, dl, dr, dr, dr, dr };
        const Float8 e = d - s2;
        const Float8 bp = a1 * s1 + a2 * e;
        const Float8 lp = s2 + a2 * s1 + a3 * e;
        const Float8 n1 = 4.0f * fastTanh ((2.0f * bp - s1) * 0.25f);
        s2 = 2.0f * lp - s2;
        s1 = n1;
        // Filter mode reads lane 3 and lane 7. Vowel mode adds the formant lanes in the same order
        // as the four-float mix, which keeps the bits equal.
        if constexpr (FilterMode)
        {
            left[i] = lp[3] * outputGain;
            right[i] = lp[7] * outputGain;
        }
        else
        {
            float sumLeft = 0.0f, sumRight = 0.0f;
            sumLeft += g0 * bp[0];
            sumRight += g0 * bp[4];
            sumLeft += g1 * bp[1];
            sumRight += g1 * bp[5];
            sumLeft += g2 * bp[2];
            sumRight += g2 * bp[6];
            left[i] = 0.9f * sumLeft * outputGain;
            right[i] = 0.9f * sumRight * outputGain;
        }
    }
    // Every lane is written back; processChunk restores the lanes of the other mode afterwards.
    std::memcpy (s1Pair, &s1, sizeof (s1));
    std::memcpy (s2Pair, &s2, sizeof (s2));
}
#endif
} // namespace

MouthSettings mouthSettings (const FxPatch& p)
{
    const FxPatch d;
    MouthSettings s;
    s.mode = p.mouthMode == 1 ? Mouth::kFilter : Mouth::kVowel;
    s.vowel = unit (p.mouthVowel, d.mouthVowel);
    // The cutoff rises exponentially with the vowel: 20 Hz at 0, 600 Hz at 0.5, 18000 Hz at 1.
    s.cutoffTarget = std::clamp (20.0f * std::pow (900.0f, s.vowel), 20.0f, 18000.0f);
    s.open = unit (p.mouthOpen, d.mouthOpen);
    s.talk = unit (p.mouthTalk, d.mouthTalk);
    // Drive runs 1..3 here (2 at open 0.5), well inside the clamp.
    s.drive = std::clamp (2.0f * s.open + 1.0f, 1.0f, 24.0f);
    s.outputGain = s.mode == Mouth::kVowel ? 2.2f : 1.0f;
    s.breath = unit (p.mouthBreath, d.mouthBreath);
    return s;
}

void MouthBreath::prepare (double sampleRate) noexcept
{
    // A non-positive rate falls back to 48000.
    const double rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    // One-pole coefficients for a 5 ms attack and an 80 ms release; at 48000 the attack is about
    // 0.0042.
    attack = static_cast<float> (1.0 - std::exp (-1.0 / (rate * 0.005)));
    release = static_cast<float> (1.0 - std::exp (-1.0 / (rate * 0.08)));
    clear();
}

void MouthBreath::clear() noexcept
{
    followers = {};
}

namespace
{
// One sample of the breath, on whichever copies of the followers and noise the caller holds.
[[gnu::always_inline]] inline void breathe (float& left, float& right, float amount, float& e0, float& e1,
                                            std::uint32_t& noiseState, float attack, float release) noexcept
{
    const float in0 = std::abs (left), in1 = std::abs (right);
    e0 += (in0 - e0) * (in0 > e0 ? attack : release);
    e1 += (in1 - e1) * (in1 > e1 ? attack : release);
    // Linear congruential step. The top 24 bits scaled by 2^-23 give 0..2, so the noise lies in
    // [−1, 1) before scaling by 1.5·amount.
    noiseState = noiseState * 1664525u + 1013904223u;
    const float noise = 1.5f * std::min (amount, 1.0f) * (static_cast<float> (noiseState >> 8) * (1.0f / 8388608.0f) - 1.0f);
    left += noise * e0;
    right += noise * e1;
}
} // namespace

void MouthBreath::apply (float& left, float& right, float amount) noexcept
{
    // The negated comparison also skips a NaN amount.
    if (! (amount > 0.002f))
        return;
    breathe (left, right, amount, followers[0], followers[1], noiseState, attack, release);
}

void MouthBreath::applyRun (float* left, float* right, int n, float amount) noexcept
{
    if (! (amount > 0.002f))
        return;
    // State is copied to locals for the loop and written back once at the end.
    float e0 = followers[0], e1 = followers[1];
    std::uint32_t noise = noiseState;
    for (int i = 0; i < n; ++i)
        breathe (left[i], right[i], amount, e0, e1, noise, attack, release);
    followers = { e0, e1 };
    noiseState = noise;
}

void MouthBreath::flush() noexcept
{
    for (auto& e : followers)
        flushState (e);
}

void Mouth::Coefficients::set (double hz, double damping, double rate) noexcept
{
    // The first call always computes, since the cached values start at −1.
    if (hz == setHz && damping == setDamping && rate == setRate)
        return;
    setHz = hz;
    setDamping = damping;
    setRate = rate;
    // Prewarped gain g = tan(π·fc/rate), then b1 = 1/(1 + g(g + k)). At fc = rate/4 with damping
    // 1, g = 1 and a1 = a2 = a3 = 1/3.
    const double fc = std::clamp (hz, 10.0, 0.49 * rate);
    const double kk = std::clamp (damping, 0.02, 4.0);
    const double g = std::tan (std::numbers::pi * fc / rate);
    const double b1 = 1.0 / (1.0 + g * (g + kk));
    a1 = static_cast<float> (b1);
    a2 = static_cast<float> (g * b1);
    a3 = static_cast<float> (g * g * b1);
    k = static_cast<float> (kk);
}

void Mouth::prepare (double rate) noexcept
{
    sampleRate = rate > 0.0 ? rate : 48000.0;
    attack = static_cast<float> (1.0 - std::exp (-1.0 / (sampleRate * 0.005)));
    release = static_cast<float> (1.0 - std::exp (-1.0 / (sampleRate * 0.12)));
    // A glide length of 0 forces update to recompute the glide. update(32) then sets coefficients
    // from the current settings.
    glideLength = 0;
    clear();
    update (32);
}

void Mouth::clear() noexcept
{
    lanes.s1 = {};
    lanes.s2 = {};
    envelopes = {};
    keptEnvelope = 0.0f;
}

void Mouth::setSettings (const MouthSettings& s) noexcept
{
    // Any mode but kFilter becomes the vowel mode.
    settings.mode = s.mode == kFilter ? kFilter : kVowel;
    settings.vowel = clampFinite (s.vowel, 0.0f, 1.0f);
    settings.cutoffTarget = clampFinite (s.cutoffTarget, 20.0f, 18000.0f);
    settings.open = clampFinite (s.open, 0.0f, 1.0f);
    settings.talk = clampFinite (s.talk, 0.0f, 1.0f);
    settings.drive = clampFinite (s.drive, 1.0f, 24.0f);
    settings.outputGain = clampFinite (s.outputGain, 0.0f, 4.0f);
    settings.breath = clampFinite (s.breath, 0.0f, 1.0f);
    // The keep mask follows the new mode at once; the frequencies stay as the last update left
    // them.
    setLaneCoefficients();
}

void Mouth::update (int b) noexcept
{
    b = std::clamp (b, 1, 32);
    if (b != glideLength)
    {
        // The glide uses a 5 ms time constant over b samples. At 48000 with b = 32 it is about
        // 0.125 a block.
        glide = static_cast<float> (1.0 - std::exp (-b / (sampleRate * 0.005)));
        glideLength = b;
    }
    smoothedCutoff += (settings.cutoffTarget - smoothedCutoff) * glide;
    smoothedVowel += (settings.vowel - smoothedVowel) * glide;
    // A float glide stalls an ulp or so short of its target; the last step lands on it, so a
    // vowel at its end really is that vowel.
    if (std::abs (settings.cutoffTarget - smoothedCutoff) < 0.001f)
        smoothedCutoff = settings.cutoffTarget;
    if (std::abs (settings.vowel - smoothedVowel) < 1.0e-6f)
        smoothedVowel = settings.vowel;
    // A non-finite glide jumps straight to the targets.
    if (! std::isfinite (smoothedCutoff) || ! std::isfinite (smoothedVowel))
    {
        smoothedCutoff = settings.cutoffTarget;
        smoothedVowel = settings.vowel;
    }

    // Only the left channel's follower reaches keptEnvelope, so it alone moves vowel and cutoff.
    const float envelope = clampFinite (keptEnvelope, 0.0f, 16.0f);
    // Damping falls from 2 at open 0 to 0.06 at open 1, where resonance is strongest.
    const float damping = std::clamp (2.0f - 1.94f * settings.open, 0.06f, 2.0f);
    // Talk raises the cutoff by 2·envelope·talk octaves: an envelope of 0.5 at full talk doubles
    // it.
    cutoff = std::clamp (smoothedCutoff * std::exp2 (2.0f * envelope * settings.talk), 20.0f, 0.49f * (float) sampleRate);
    lowPass.set (cutoff, damping, sampleRate);

    const float position = std::clamp (smoothedVowel + 0.35f * envelope * settings.talk, 0.0f, 1.0f);
    // Position 0.6 gives 2.4, so row 2 with t = 0.4. Position 1 gives row 3 with t = 1, exactly
    // the last vowel; the min keeps row + 1 inside the table.
    const int row = std::min (3, static_cast<int> (4.0f * position));
    const float t = 4.0f * position - static_cast<float> (row);
    // Formant damping runs from 0.45 at open 0 down to 0.15 at open 1.
    const float formantDamping = std::clamp (0.45f - 0.3f * settings.open, 0.08f, 0.5f);
    for (int i = 0; i < 3; ++i)
    {
        const float hz = kFormantHz[row][i] + (kFormantHz[row + 1][i] - kFormantHz[row][i]) * t;
        formantHz[(std::size_t) i] = std::clamp (hz, 10.0f, 0.49f * (float) sampleRate);
        formants[(std::size_t) i].set (formantHz[(std::size_t) i], formantDamping, sampleRate);
        formants[(std::size_t) i].gain = kFormantGain[row][i] + (kFormantGain[row + 1][i] - kFormantGain[row][i]) * t;
    }
    setLaneCoefficients();
}

void Mouth::setLaneCoefficients() noexcept
{
    for (int f = 0; f < 4; ++f)
    {
        const auto& k = f < 3 ? formants[(std::size_t) f] : lowPass;
        lanes.a1[f] = k.a1;
        lanes.a2[f] = k.a2;
        lanes.a3[f] = k.a3;
        // The mask is all ones in the lanes of the other mode: lane 3 in vowel mode, lanes 0..2 in
        // filter mode.
        lanes.keep[f] = (f == 3) == (settings.mode == kFilter) ? 0u : ~0u;
    }
}

void Mouth::followEnvelope (int ch, float sample) noexcept
{
    float& env = envelopes[(std::size_t) ch];
    const float level = std::abs (sample);
    env += (level - env) * (level > env ? attack : release);
    if (ch == 0)
        keptEnvelope = env;
}

void Mouth::stepFilters (int ch, Float4 d, Float4& bp, Float4& lp) noexcept
{
    // The trapezoidal state-variable filter with a soft-limited band-pass state, four at once.
    const Float4 s1 = lanes.s1[(std::size_t) ch], s2 = lanes.s2[(std::size_t) ch];
    const Float4 e = d - s2;
    bp = lanes.a1 * s1 + lanes.a2 * e;
    lp = s2 + lanes.a2 * s1 + lanes.a3 * e;
    // The saturated band-pass state keeps even full resonance bounded (at most 4).
    const Float4 n1 = 4.0f * fastTanh ((2.0f * bp - s1) * 0.25f);
    const Float4 n2 = 2.0f * lp - s2;
    // Lanes under the keep mask hold their old state; only the mode's own filters advance.
    lanes.s1[(std::size_t) ch] = select4 (lanes.keep, s1, n1);
    lanes.s2[(std::size_t) ch] = select4 (lanes.keep, s2, n2);
}

float Mouth::mixOutput (Float4 bp, Float4 lp) const noexcept
{
    // The mix leaves out outputGain, so process returns the ungained signal.
    if (settings.mode == kFilter)
        return lp[3];
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i)
        sum += formants[(std::size_t) i].gain * bp[i];
    return 0.9f * sum;
}

float Mouth::process (int channel, float sample) noexcept
{
    // Only bit 0 of the channel is used, so any int maps to 0 or 1.
    const int ch = channel & 1;
    followEnvelope (ch, sample);
    const float d = fastTanh (sample * settings.drive);
    Float4 bp, lp;
    stepFilters (ch, Float4 { d, d, d, d }, bp, lp);
    return mixOutput (bp, lp);
}

void Mouth::flush() noexcept
{
    for (std::size_t c = 0; c < 2; ++c)
        for (int f = 0; f < 4; ++f)
        {
            float s1 = lanes.s1[c][f], s2 = lanes.s2[c][f];
            flushState (s1);
            flushState (s2);
            lanes.s1[c][f] = s1;
            lanes.s2[c][f] = s2;
        }
    for (auto& e : envelopes)
        flushState (e);
    flushState (keptEnvelope);
}

void Mouth::filterRun (float* left, float* right, const float* drivenLeft, const float* drivenRight, int n,
                       bool eightWide) noexcept
{
#if defined(__GNUC__) && defined(__x86_64__)
    // The eight-float form exists only on GNU-style x86-64 builds; elsewhere the four-float loop
    // runs.
    if (eightWide)
    {
        const float gains[3] = { formants[0].gain, formants[1].gain, formants[2].gain };
        (settings.mode == kFilter ? &mouthFilterRunEightWide<true> : &mouthFilterRunEightWide<false>) (
            lanes.s1.data(), lanes.s2.data(), lanes.a1, lanes.a2, lanes.a3, gains, settings.outputGain, left, right,
            drivenLeft, drivenRight, n);
        return;
    }
#endif
    Float4 s1l = lanes.s1[0], s2l = lanes.s2[0], s1r = lanes.s1[1], s2r = lanes.s2[1];
    const Float4 a1 = lanes.a1, a2 = lanes.a2, a3 = lanes.a3;
    const float outputGain = settings.outputGain;
    // stepFilters without the selection: the lanes do not mix, so the other mode's lanes may run
    // on for the chunk and are put back at its end.
    const auto step = [&] (Float4& s1, Float4& s2, float driven, Float4& bp, Float4& lp) {
        const Float4 d { driven, driven, driven, driven };
        const Float4 e = d - s2;
        bp = a1 * s1 + a2 * e;
        lp = s2 + a2 * s1 + a3 * e;
        const Float4 n1 = 4.0f * fastTanh ((2.0f * bp - s1) * 0.25f);
        s2 = 2.0f * lp - s2;
        s1 = n1;
    };
    Float4 bpl, lpl, bpr, lpr;
    if (settings.mode == kFilter)
    {
        for (int i = 0; i < n; ++i)
        {
            step (s1l, s2l, drivenLeft[i], bpl, lpl);
            step (s1r, s2r, drivenRight[i], bpr, lpr);
            left[i] = lpl[3] * outputGain;
            right[i] = lpr[3] * outputGain;
        }
    }
    else
    {
        const float g0 = formants[0].gain, g1 = formants[1].gain, g2 = formants[2].gain;
        const auto mix = [&] (Float4 bp) {
            float sum = 0.0f;
            sum += g0 * bp[0];
            sum += g1 * bp[1];
            sum += g2 * bp[2];
            return 0.9f * sum;
        };
        for (int i = 0; i < n; ++i)
        {
            step (s1l, s2l, drivenLeft[i], bpl, lpl);
            step (s1r, s2r, drivenRight[i], bpr, lpr);
            left[i] = mix (bpl) * outputGain;
            right[i] = mix (bpr) * outputGain;
        }
    }
    lanes.s1 = { s1l, s1r };
    lanes.s2 = { s2l, s2r };
}

void Mouth::processChunk (float* left, float* right, int n, MouthBreath& breath, bool allowEightWide) noexcept
{
    const bool eightWide = allowEightWide && processorHasAvx();
    // filterRun moves every lane, so the states at chunk start are kept to put the other mode's
    // lanes back.
    const auto heldS1 = lanes.s1, heldS2 = lanes.s2;
    const float drive = settings.drive;
    for (int start = 0; start < n; start += 32)
    {
        // The breath, the followers and the drive hang on the input alone: each 32 samples' worth
        // goes ahead of the filters, the drive's tanh four samples to a register.
        const int m = std::min (32, n - start);
        // update runs before each block with its own length, so a short final block glides less.
        update (m);
        float* const l = left + start;
        float* const r = right + start;
        // The breath goes in first, so the followers and the filters see the input with breath
        // added.
        breath.applyRun (l, r, m, settings.breath);

        float e0 = envelopes[0], e1 = envelopes[1];
        alignas (16) float drivenLeft[32], drivenRight[32];
        for (int i = 0; i < m; ++i)
        {
            const float levelLeft = std::abs (l[i]), levelRight = std::abs (r[i]);
            e0 += (levelLeft - e0) * (levelLeft > e0 ? attack : release);
            e1 += (levelRight - e1) * (levelRight > e1 ? attack : release);
            drivenLeft[i] = l[i] * drive;
            drivenRight[i] = r[i] * drive;
        }
        envelopes = { e0, e1 };
        // The next block's update reads this left-channel follower.
        keptEnvelope = e0;
        // Zero-pads up to the next multiple of four, so the four-at-once tanh reads defined
        // values: m = 30 pads 30 and 31.
        for (int i = m; i < 32 && (i & 3) != 0; ++i)
            drivenLeft[i] = drivenRight[i] = 0.0f;
        for (int i = 0; i < m; i += 4)
        {
            store4 (fastTanh (load4 (drivenLeft + i)), drivenLeft + i);
            store4 (fastTanh (load4 (drivenRight + i)), drivenRight + i);
        }

        filterRun (l, r, drivenLeft, drivenRight, m, eightWide);
    }
    // Restores the other mode's lanes, undoing what filterRun let them run on.
    for (std::size_t c = 0; c < 2; ++c)
    {
        lanes.s1[c] = select4 (lanes.keep, heldS1[c], lanes.s1[c]);
        lanes.s2[c] = select4 (lanes.keep, heldS2[c], lanes.s2[c]);
    }
    // flushState runs on every filter state and follower at the end of each chunk.
    flush();
    breath.flush();
}
} // namespace velmora
