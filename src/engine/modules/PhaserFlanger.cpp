/*
 * Maps a patch to sweep settings and runs the Swirl sweep on stereo chunks. processChunk cuts a
 * chunk into 32-sample blocks and calls update before each one. update advances the shared LFO
 * phase and chaos map and sets either the phaser's stage coefficients or the flanger's target
 * delays. Each block then runs through the allpass phaser sample by sample, or through the flanger
 * four samples at a time where its delays allow. Each wet sample is blended with its input through
 * the sweep fade, and flush cleans channel states at the end.
 */
#include "engine/modules/PhaserFlanger.h"

#include "engine/dsp/FastTanh.h"
#include "engine/dsp/Sanitize.h"
#include "parameters/SoundPatch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace velmora
{
namespace
{
// Beats per LFO cycle for sync choices 1..10: choice 3 at 120 bpm gives 120 / 60 / 1 = 2 Hz.
constexpr float kSwirlDivisionBeats[10] = { 4.0f, 2.0f, 1.0f, 0.5f, 0.25f, 2.0f / 3.0f, 1.0f / 3.0f, 8.0f, 16.0f, 32.0f };

float storedState (float v)
{
    const float a = std::abs (v);
    // Denormals, infinities and NaN (which fails both comparisons) are stored as 0.
    return a >= 1.0e-20f && a <= 3.0e38f ? v : 0.0f;
}
} // namespace

float swirlSyncedRateHz (int sync, double bpm)
{
    // The negated test also turns away a NaN bpm; choices above 10 take the last entry.
    if (sync < 1 || ! (bpm > 0.0) || ! std::isfinite (bpm))
        return -1.0f;
    return static_cast<float> (bpm / 60.0 / kSwirlDivisionBeats[std::min (sync, 10) - 1]);
}

PhaserFlangerSettings phaserFlangerSettings (const FxPatch& p)
{
    const FxPatch d;
    PhaserFlangerSettings s;
    s.mode = p.swirlVoicing == 1 ? 5 : 4;
    s.stageCount = 6;
    s.freeRate = clampFinite (finiteOr (p.swirlRate, d.swirlRate), 0.02f, 10.0f);
    s.syncedRate = swirlSyncedRateHz (p.swirlSync, p.bpm);
    const float sweep = finiteOr (p.swirlSweep, d.swirlSweep);
    s.sweepDepth = clampFinite (sweep, 0.0f, 1.0f);
    s.feedback = clampFinite (finiteOr (p.swirlColour, d.swirlColour), 0.0f, 1.0f) * 0.95f;
    s.stereoOffset = 0.6f;
    s.chaosAmount = 0.08f;
    // The wet share reaches 1 at a sweep of 0.25; a sweep of 0.1 gives 0.4.
    s.wetAmount = std::min (1.0f, 4.0f * s.sweepDepth);
    s.sweepWanted = p.swirlOn && sweep > 0.002f;
    return s;
}

void PhaserFlanger::prepare (double rate) noexcept
{
    sampleRate = rate > 0.0 ? rate : 48000.0;
    // Five milliseconds, which is 240 samples at 48000 Hz, held to 8..1024 samples.
    baseDelay = static_cast<float> (std::clamp (sampleRate * 0.005, 8.0, 1024.0));
    // The delay glides with a 2 ms time constant; the fade crosses its full range in 10 ms, 480
    // samples at 48000 Hz.
    delaySmoothing = static_cast<float> (1.0 - std::exp (-1.0 / (sampleRate * 0.002)));
    fadeStep = static_cast<float> (1.0 / (sampleRate * 0.01));
    reset();
    // After reset the sweep starts as the phaser, with its fade target at 0, so it is faded out.
    setMode (4);
    sweepTarget = 0.0f;
}

void PhaserFlanger::reset() noexcept
{
    for (auto& c : channels)
    {
        for (auto& stage : c.stages)
            stage.reset();
        c.feedbackSample = 0.0f;
        c.line = {};
        c.dry = {};
        c.write = 0;
        c.lastOutput = 0.0f;
        c.delay = c.targetDelay = baseDelay;
    }
    counter = 0;
    chaos = 0.31f;
    follower = 0.0f;
    phase = 0.0;
    sweepFade = 0.0f;
    // The dry line is read baseDelay samples back, so the fade waits until it holds input: 242
    // samples at 48000 Hz.
    startCountdown = static_cast<int> (baseDelay) + 2;
}

void PhaserFlanger::setMode (int newMode) noexcept
{
    mode = std::clamp (newMode, 0, 5);
    flanger = mode == 5;
    if (flanger)
    {
        // The flanger runs no stages, and with triangle false it sweeps on the raised cosine.
        modeStages = 0;
        low = 200.0f;
        high = 2600.0f;
        spread = 0.0f;
        triangle = false;
    }
    else
    {
        modeStages = 6;
        low = 160.0f;
        high = 3600.0f;
        spread = 0.6f;
        triangle = true;
    }
}

void PhaserFlanger::setSettings (const PhaserFlangerSettings& s) noexcept
{
    if (s.mode != mode)
        setMode (s.mode);
    stageOverride = s.stageCount;
    freeRate = clampFinite (s.freeRate, 0.0f, 10.0f);
    // A non-finite synced rate counts as free running.
    syncedRate = std::isfinite (s.syncedRate) ? std::min (s.syncedRate, 1000.0f) : -1.0f;
    sweepDepth = clampFinite (s.sweepDepth, 0.0f, 1.0f);
    feedback = clampFinite (s.feedback, 0.0f, 0.95f);
    stereoOffset = clampFinite (s.stereoOffset, 0.0f, 2.0f);
    chaosAmount = clampFinite (s.chaosAmount, 0.0f, 1.0f);
    wetAmount = clampFinite (s.wetAmount, 0.0f, 1.0f);
    sweepTarget = s.sweepWanted ? 1.0f : 0.0f;
}

int PhaserFlanger::stageCount() const noexcept
{
    return std::clamp (stageOverride > 0 ? stageOverride : modeStages, 0, kMaxStages);
}

void PhaserFlanger::update (int b) noexcept
{
    b = std::clamp (b, 1, 32);
    for (auto& c : channels)
        c.feedbackDrive = 0.9f;
    const double rate = syncedRate > 0.0f ? syncedRate : freeRate;

    // The chaos map steps about 20 times a second whatever the rate.
    ++counter;
    const int updatesPerSecond = static_cast<int> (sampleRate / b);
    // At 48000 Hz with 32-sample blocks there are 1500 updates a second, so the period is 75 and
    // the chaos map takes 20 steps a second.
    const int period = updatesPerSecond <= 20 ? 1 : updatesPerSecond / 20;
    if (counter >= period)
    {
        counter = 0;
        // A logistic map whose factor runs from 3.2 to 3.99 as chaosAmount runs 0..1; the clamp
        // keeps it from settling at 0.
        chaos = std::clamp ((0.79f * chaosAmount + 3.2f) * chaos * (1.0f - chaos), 0.0001f, 0.9999f);
    }
    // A slow one-pole follower of chaos minus 0.5, stepping once per block.
    follower += (chaos - 0.5f - follower) * 0.05f;

    // Cycles advanced in this block, sped or slowed by the follower: 0.3 Hz, 32 samples and 48000
    // Hz give 0.0002.
    phase += (chaosAmount * 0.4 * follower + 1.0) * rate * b / sampleRate;
    phase -= std::floor (phase);

    const int n = stageCount();
    for (int ch = 0; ch < 2; ++ch)
    {
        auto& c = channels[(size_t) ch];
        // The right channel lags by half the stereo offset: an offset of 0.6 gives 0.3 of a cycle.
        double t = phase + (ch == 0 ? 0.0 : stereoOffset * 0.5);
        t -= std::floor (t);
        const double u = triangle ? 1.0 - std::abs (2.0 * t - 1.0) : (1.0 - std::cos (2.0 * std::numbers::pi * t)) * 0.5;
        const double a = std::clamp (sweepDepth * u + (1.0 - sweepDepth) * 0.5 + chaosAmount * 0.15 * follower, 0.0, 1.0);
        if (flanger)
        {
            // Half-swing around baseDelay, limited so the delay stays 4 samples inside the ring:
            // base 240 at depth 1 gives 216, so the delay runs 24..456 samples.
            const double span = std::max (0.0, std::min ((double) baseDelay * 0.9 * sweepDepth, kRingSize - baseDelay - 4.0));
            c.targetDelay = static_cast<float> (std::clamp ((2.0 * a - 1.0) * span + baseDelay, 1.0, 2044.0));
            continue;
        }
        for (int j = 0; j < n; ++j)
        {
            // Stage j sits j / (n - 1) of the spread above a; with 6 stages and a spread of 0.6,
            // the last stage sits 0.6 higher.
            const double position = n <= 1 ? a : std::clamp (a + (double) j / (n - 1) * spread, 0.0, 1.0);
            // Exponential map from low to high: position 0.5 over 160..3600 Hz gives about 759 Hz,
            // kept between 10 Hz and 0.45 of the rate.
            const double f = std::clamp (low * std::pow ((double) high / low, position), 10.0, 0.45 * sampleRate);
            c.stages[(size_t) j].setCoefficient (static_cast<float> (std::tan (std::numbers::pi * f / sampleRate)));
        }
    }

    if (flanger)
        correction = 1.0f;
    else
    {
        const float m = wetAmount;
        const float o = std::clamp (0.85f - n * 0.09f, 0.1f, 0.85f);
        // Normalises the mix's power, taken as (1-m)^2 + m^2 + 2m(1-m)o, with o falling from 0.85
        // as stages are added. With 6 stages o = 0.31, so m = 0.5 gives 1 / sqrt(0.655), about
        // 1.236, and m = 1 gives 1.
        correction = 1.0f / std::sqrt (std::max (0.000001f, (1.0f - m) * (1.0f - m) + m * m + 2.0f * m * (1.0f - m) * o));
    }
}

float PhaserFlanger::phaseStages (Channel& c, float s) const noexcept
{
    float d = s + c.feedbackSample * feedback;
    const int n = stageCount();
    for (int j = 0; j < n; ++j)
        d = 2.0f * c.stages[(size_t) j].processLowPass (d) - d;
    return d;
}

float PhaserFlanger::flange (Channel& c, float s, float shapedOutput) noexcept
{
    const int w = c.write;
    // Feedback enters what the line stores, so it recirculates; the dry line gets input only.
    c.line[(size_t) w] = storedState (s + shapedOutput * feedback);
    if (w == 0)
        c.line[kRingSize] = c.line[0];
    c.dry[(size_t) w] = std::isfinite (s) ? s : 0.0f;
    c.delay += (c.targetDelay - c.delay) * delaySmoothing;
    // Fractional read point: w = 10 and a delay of 24.5 give -14.5, which reads between slots 2033
    // and 2034 with frac 0.5.
    const float position = static_cast<float> (w) - clampFinite (c.delay, 1.0f, 2044.0f);
    const float floorPosition = std::floor (position);
    const int whole = static_cast<int> (floorPosition);
    const float frac = position - floorPosition;
    const float a = c.line[(size_t) (whole & (kRingSize - 1))];
    const float read = a + (c.line[(size_t) ((whole + 1) & (kRingSize - 1))] - a) * frac;
    c.lastOutput = std::isfinite (read) ? read : 0.0f;
    // The dry signal is delayed by baseDelay, the centre that the wet read sweeps around.
    const float dry = c.dry[(size_t) ((w - static_cast<int> (baseDelay)) & (kRingSize - 1))];
    c.write = (w + 1) & (kRingSize - 1);
    return (1.0f - wetAmount) * dry + wetAmount * read;
}

float PhaserFlanger::process (int channel, float s) noexcept
{
    auto& c = channels[(size_t) (channel & 1)];
    if (! flanger)
    {
        const float d = phaseStages (c, s);
        // Kept for the next sample's feedback, so the loop sees tanh of the stages' output.
        c.feedbackSample = fastTanh (d * c.feedbackDrive);
        return ((1.0f - wetAmount) * s + wetAmount * d) * correction;
    }
    return flange (c, s, fastTanh (0.9f * c.lastOutput));
}

void PhaserFlanger::processPair (float l, float r, float& wl, float& wr) noexcept
{
    // What process gives each channel, with the two channels' tanh in the lanes of one register.
    auto& a = channels[0];
    auto& b = channels[1];
    if (! flanger)
    {
        const float dl = phaseStages (a, l), dr = phaseStages (b, r);
        const Float4 shaped = fastTanh (Float4 { dl * a.feedbackDrive, dr * b.feedbackDrive, 0.0f, 0.0f });
        a.feedbackSample = shaped[0];
        b.feedbackSample = shaped[1];
        wl = ((1.0f - wetAmount) * l + wetAmount * dl) * correction;
        wr = ((1.0f - wetAmount) * r + wetAmount * dr) * correction;
        return;
    }
    const Float4 shaped = fastTanh (Float4 { 0.9f * a.lastOutput, 0.9f * b.lastOutput, 0.0f, 0.0f });
    wl = flange (a, l, shaped[0]);
    wr = flange (b, r, shaped[1]);
}

void PhaserFlanger::flush() noexcept
{
    for (auto& c : channels)
    {
        for (auto& stage : c.stages)
            flushState (stage.state);
        flushState (c.feedbackSample);
        flushState (c.lastOutput);
        // A NaN delay would stay NaN through the glide, so the delay restarts at base.
        if (! std::isfinite (c.delay))
            c.delay = baseDelay;
    }
}

void PhaserFlanger::flangeFour (Channel& c, const float* in, Float4 delays, float* wet) noexcept
{
    // What flange gives the four samples one after another: every read lies more than 5 samples
    // back, before the four writes, so the reads can go first, then the feedback's tanh of each
    // previous read, then the writes.
    constexpr int mask = kRingSize - 1;
    const int w = c.write;
    // The four slots this group writes, wrapped: w = 2046 gives 2046, 2047, 0 and 1.
    const Int4 writes = (Int4 { 0, 1, 2, 3 } + w) & mask;
    const Float4 position = __builtin_convertvector (writes, Float4) - delays;
    const Float4 floorPosition = floor4 (position);
    const Float4 frac = position - floorPosition;
    Float4 here, there;
    loadPairs4 (c.line.data(), __builtin_convertvector (floorPosition, Int4) & mask, here, there);
    const Float4 read = here + (there - here) * frac;
    const Float4 finiteLimit = splat4 (std::numeric_limits<float>::max());
    // Lanes whose magnitude is beyond the largest float, or that are NaN, become 0, just as flange
    // keeps only finite reads.
    const Float4 lastOutputs = (Float4) ((Uint4) (magnitude4 (read) <= finiteLimit) & (Uint4) read);
    // Each sample's tanh uses the previous sample's read: lane 0 takes the lastOutput left by the
    // previous group, and lanes 1..3 take reads 0..2.
    const Float4 previous = __builtin_shuffle (splat4 (c.lastOutput), lastOutputs, Int4 { 0, 4, 5, 6 });
    const Float4 shaped = fastTanh (0.9f * previous);

    const Float4 s = load4 (in);
    const Float4 v = s + shaped * feedback;
    const Float4 size = magnitude4 (v);
    // storedState done with masks: magnitudes in 1e-20..3e38 pass, and all others become 0.
    const Float4 stored = (Float4) ((Uint4) (size >= 1.0e-20f) & (Uint4) (size <= 3.0e38f) & (Uint4) v);
    const Float4 dryIn = (Float4) ((Uint4) (magnitude4 (s) <= finiteLimit) & (Uint4) s);
    // Slots w..w+3 are contiguous when w is at most 2044.
    if (w <= kRingSize - 4)
    {
        store4 (stored, c.line.data() + w);
        store4 (dryIn, c.dry.data() + w);
    }
    else
        for (int k = 0; k < 4; ++k)
        {
            c.line[(size_t) writes[k]] = stored[k];
            c.dry[(size_t) writes[k]] = dryIn[k];
        }
    // Slot 0 was written if the group starts there or wraps past the end, so the copy of slot 0 at
    // the line's end follows it.
    if (w == 0 || w > kRingSize - 4)
        c.line[kRingSize] = c.line[0];

    // Four dry samples from baseDelay back, gathered lane by lane when they wrap.
    const int dryStart = (w - static_cast<int> (baseDelay)) & mask;
    Float4 dry;
    if (dryStart <= kRingSize - 4)
        dry = load4 (c.dry.data() + dryStart);
    else
        for (int k = 0; k < 4; ++k)
            dry[k] = c.dry[(size_t) ((dryStart + k) & mask)];
    store4 ((1.0f - wetAmount) * dry + wetAmount * read, wet);
    c.lastOutput = lastOutputs[3];
    c.write = (w + 4) & mask;
}

void PhaserFlanger::flangeRun (const float* left, const float* right, float* wetLeft, float* wetRight, int n) noexcept
{
    auto& a = channels[0];
    auto& b = channels[1];
    const Float4 one = splat4 (1.0f), longest = splat4 (2044.0f);
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        // Each channel's delay glides sample by sample; held inside 1 .. 2044 as flange holds it
        // (a NaN delay reads at 1, as the larger of NaN and 1 is 1).
        float delayLeft = a.delay, delayRight = b.delay;
        Float4 left4, right4;
        for (int k = 0; k < 4; ++k)
        {
            delayLeft += (a.targetDelay - delayLeft) * delaySmoothing;
            delayRight += (b.targetDelay - delayRight) * delaySmoothing;
            left4[k] = delayLeft;
            right4[k] = delayRight;
        }
        const Float4 heldLeft = min4 (max4 (left4, one), longest), heldRight = min4 (max4 (right4, one), longest);
        // A delay of 5 or less sends the group sample by sample through flangePairs, whose flange
        // glides the delays itself. a.delay and b.delay stay unchanged here so the glide is not
        // applied twice.
        if (anyLane ((heldLeft <= 5.0f) | (heldRight <= 5.0f)))
        {
            flangePairs (left + i, right + i, wetLeft + i, wetRight + i, 4);
            continue;
        }
        a.delay = delayLeft;
        b.delay = delayRight;
        flangeFour (a, left + i, heldLeft, wetLeft + i);
        flangeFour (b, right + i, heldRight, wetRight + i);
    }
    // The last n % 4 samples, or a whole run shorter than 4, go one at a time.
    flangePairs (left + i, right + i, wetLeft + i, wetRight + i, n - i);
}

void PhaserFlanger::flangePairs (const float* left, const float* right, float* wetLeft, float* wetRight, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        processPair (left[i], right[i], wetLeft[i], wetRight[i]);
}

void PhaserFlanger::blend (float& left, float& right, float wetLeft, float wetRight) noexcept
{
    // While the countdown runs the fade stays put; after it, the fade steps linearly toward its
    // target by fadeStep per sample.
    if (startCountdown > 0)
        --startCountdown;
    else
        sweepFade = sweepFade < sweepTarget ? std::min (sweepTarget, sweepFade + fadeStep) : std::max (sweepTarget, sweepFade - fadeStep);
    if (sweepFade >= 1.0f)
    {
        left = wetLeft;
        right = wetRight;
    }
    else
    {
        left = left + (wetLeft - left) * sweepFade;
        right = right + (wetRight - right) * sweepFade;
    }
}

void PhaserFlanger::processChunk (float* left, float* right, int n) noexcept
{
    // Blocks of 32, the last one shorter: 70 samples run as 32, 32 and 6.
    for (int start = 0; start < n; start += 32)
    {
        const int count = std::min (32, n - start);
        update (count);
        float* const l = left + start;
        float* const r = right + start;
        if (! flanger)
        {
            for (int i = 0; i < count; ++i)
            {
                float wetLeft, wetRight;
                processPair (l[i], r[i], wetLeft, wetRight);
                blend (l[i], r[i], wetLeft, wetRight);
            }
            continue;
        }
        float wetLeft[32], wetRight[32];
        flangeRun (l, r, wetLeft, wetRight, count);
        // Fully in and wanted so, the fade has nothing to move and the wet samples go out as they
        // are.
        if (startCountdown == 0 && sweepFade == 1.0f && sweepTarget == 1.0f)
        {
            std::copy (wetLeft, wetLeft + count, l);
            std::copy (wetRight, wetRight + count, r);
        }
        else
            for (int i = 0; i < count; ++i)
                blend (l[i], r[i], wetLeft[i], wetRight[i]);
    }
    flush();
}
} // namespace velmora
