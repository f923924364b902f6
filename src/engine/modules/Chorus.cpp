#include "engine/modules/Chorus.h"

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
    write = 0;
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

bool Chorus::rampsGains() const noexcept
{
    // A gain on its target to the bit stays there: the ramp gives the target back.
    for (const auto& c : channels)
        for (size_t group = 0; group < (size_t) kGroups; ++group)
            if (anyLane ((Int4) c.gains[group] != (Int4) c.targets[group]))
                return true;
    return false;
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

namespace
{
/** One sample of a tap group's oscillators: a rotation by the coefficient. */
[[gnu::always_inline]] inline void turn (Float4& sine, Float4& cosine, Float4 coefficient) noexcept
{
    cosine -= coefficient * sine;
    sine += coefficient * cosine;
}

/** One step of a tap group's gains toward their targets. */
[[gnu::always_inline]] inline void ramp (Float4& gain, Float4 target, Float4 step) noexcept
{
    const Float4 up = gain + step, down = gain - step;
    gain = select4 (gain < target, select4 (up < target, up, target), select4 (target < down, down, target));
}

/** What a run of the Chorus reads its lines with. */
struct TapReach
{
    Float4 span, one, longest, length, last;
};

/** A tap group's gained, interpolated reads at its oscillators' delays. */
[[gnu::always_inline]] inline Float4 readTaps (const float* line, Float4 sine, Float4 baseDelay, Float4 gain, float writePosition,
                                               const TapReach& reach) noexcept
{
    // Held inside 1 .. longest; a broken oscillator (NaN) reads at 1, as the larger of NaN and 1
    // is 1.
    const Float4 delay = min4 (max4 ((sine + 1.0f) * reach.span + baseDelay, reach.one), reach.longest);
    // From 1 on, the distance leaves the position at most the write position less 1, and never
    // -0, so adding 0 where it is not negative leaves it as it is.
    Float4 position = writePosition - delay;
    position += (Float4) ((Uint4) (position < 0.0f) & (Uint4) reach.length);
    // The position lies in 0 .. length (a tiny negative one rounds up to the length itself), so
    // the truncation of the position held at the last sample is the last sample held over the
    // truncation.
    const Int4 whole = __builtin_convertvector (min4 (position, reach.last), Int4);
    // The line keeps a copy of its first sample after its last, so the next sample of any read is
    // simply the one after it.
    Float4 here, there;
    loadPairs4 (line, whole, here, there);
    const Float4 frac = position - __builtin_convertvector (whole, Float4);
    return gain * (here + (there - here) * frac);
}
} // namespace

template <bool secondGroupSounds, bool ramping>
void Chorus::processRun (float* left, float* right, int n) noexcept
{
    // The states live in registers over the run; as members every line write could overwrite them
    // for all the compiler knows, and each sample would load and store them again.
    auto& l = channels[0];
    auto& r = channels[1];
    float* const lineLeft = l.buffer.data();
    float* const lineRight = r.buffer.data();
    Float4 sineLeft0 = l.sine[0], cosineLeft0 = l.cosine[0], sineRight0 = r.sine[0], cosineRight0 = r.cosine[0];
    Float4 sineLeft1 = l.sine[1], cosineLeft1 = l.cosine[1], sineRight1 = r.sine[1], cosineRight1 = r.cosine[1];
    // While the second group is silent only its oscillators turn: those of taps 4 and 5 of both
    // channels in one register. Its last two lanes rest (sine 0, cosine 1, coefficient 0), and a
    // turn leaves them as they are.
    constexpr Int4 firstHalves { 0, 1, 4, 5 };
    Float4 sineBoth1 = __builtin_shuffle (sineLeft1, sineRight1, firstHalves);
    Float4 cosineBoth1 = __builtin_shuffle (cosineLeft1, cosineRight1, firstHalves);
    Float4 gainLeft0 = l.gains[0], gainRight0 = r.gains[0], gainLeft1 = l.gains[1], gainRight1 = r.gains[1];
    const Float4 coefficient0 = coefficients[0], coefficient1 = coefficients[1];
    const Float4 coefficientBoth1 = __builtin_shuffle (coefficient1, Int4 { 0, 1, 0, 1 });
    const Float4 baseDelay0 = l.baseDelay[0], baseDelay1 = l.baseDelay[1]; // the same on both channels
    const Float4 step = splat4 (rampStep);
    const TapReach reach { splat4 (depth * 0.007f * sampleRate), splat4 (1.0f), splat4 (static_cast<float> (length - 2)),
                           splat4 (static_cast<float> (length)), splat4 (static_cast<float> (length - 1)) };
    // Settled gains hold all run, and so do their totals, summed once here in the same order.
    Float4 heldTotals {};
    if constexpr (! ramping)
    {
        float totalLeft = 0.0f, totalRight = 0.0f;
        for (size_t g = 0; g < (size_t) (secondGroupSounds ? kGroups : 1); ++g)
            for (size_t k = 0; k < kFloat4Width; ++k)
            {
                totalLeft += l.gains[g][k];
                totalRight += r.gains[g][k];
            }
        heldTotals = Float4 { totalLeft, totalRight, totalLeft, totalRight };
    }
    const Float4 finiteLimit = splat4 (std::numeric_limits<float>::max());

    // Pass one: each sample's write, then its taps read, summed and averaged, kept for pass two.
    // Each channel's taps and gains are summed tap after tap, as one running sum would, the two
    // channels side by side: { sum left, sum right, total left, total right }. A silent tap adds a
    // zero, which leaves the sums as they were.
    Float4 averages[kRun];
    int w = write;
    for (int i = 0; i < n; ++i)
    {
        // A broken sample would sit in the line for 44 ms, longer than a chunk.
        Float4 in { left[i], right[i], 0.0f, 0.0f };
        in = (Float4) ((Uint4) (magnitude4 (in) <= finiteLimit) & (Uint4) in) + 1.0e-20f;
        lineLeft[w] = in[0];
        lineRight[w] = in[1];
        if (w == 0)
        {
            lineLeft[length] = lineLeft[0];
            lineRight[length] = lineRight[0];
        }
        const float writePosition = static_cast<float> (w);
        if (++w >= length)
            w = 0;

        // Each tap's gain ramps toward its target (a gain on its target stays there); the
        // oscillators turn whether a tap sounds or not.
        if constexpr (ramping)
        {
            ramp (gainLeft0, l.targets[0], step);
            ramp (gainRight0, r.targets[0], step);
            ramp (gainLeft1, l.targets[1], step);
            ramp (gainRight1, r.targets[1], step);
        }
        turn (sineLeft0, cosineLeft0, coefficient0);
        turn (sineRight0, cosineRight0, coefficient0);
        if constexpr (secondGroupSounds)
        {
            turn (sineLeft1, cosineLeft1, coefficient1);
            turn (sineRight1, cosineRight1, coefficient1);
        }
        else
            turn (sineBoth1, cosineBoth1, coefficientBoth1);

        Float4 sums {};
        const auto addGroup = [&sums] (Float4 a, Float4 b, Float4 c, Float4 d) {
            if constexpr (ramping)
            {
                transpose4 (a, b, c, d);
                sums += a;
                sums += b;
                sums += c;
                sums += d;
            }
            else
            {
                // Only the sums: lanes 0 and 1 take the taps in order, the others are not used.
                const Float4 low = __builtin_shuffle (a, b, Int4 { 0, 4, 1, 5 });
                const Float4 high = __builtin_shuffle (a, b, Int4 { 2, 6, 3, 7 });
                sums += low;
                sums += __builtin_shuffle (low, Int4 { 2, 3, 2, 3 });
                sums += high;
                sums += __builtin_shuffle (high, Int4 { 2, 3, 2, 3 });
                (void) c;
                (void) d;
            }
        };
        addGroup (readTaps (lineLeft, sineLeft0, baseDelay0, gainLeft0, writePosition, reach),
                  readTaps (lineRight, sineRight0, baseDelay0, gainRight0, writePosition, reach), gainLeft0, gainRight0);
        if constexpr (secondGroupSounds)
            addGroup (readTaps (lineLeft, sineLeft1, baseDelay1, gainLeft1, writePosition, reach),
                      readTaps (lineRight, sineRight1, baseDelay1, gainRight1, writePosition, reach), gainLeft1, gainRight1);
        const Float4 totals = ramping ? __builtin_shuffle (sums, Int4 { 2, 3, 2, 3 }) : heldTotals;
        const Float4 averaged = select4 (totals > 0.0001f, sums / totals, sums);
        averages[i] = select4 (Int4 { -1, -1, 0, 0 }, averaged, Float4 {});
    }
    if constexpr (! secondGroupSounds)
    {
        sineLeft1 = __builtin_shuffle (sineBoth1, sineLeft1, Int4 { 0, 1, 6, 7 });
        sineRight1 = __builtin_shuffle (sineBoth1, sineRight1, Int4 { 2, 3, 6, 7 });
        cosineLeft1 = __builtin_shuffle (cosineBoth1, cosineLeft1, Int4 { 0, 1, 6, 7 });
        cosineRight1 = __builtin_shuffle (cosineBoth1, cosineRight1, Int4 { 2, 3, 6, 7 });
    }
    write = w;
    l.sine = { sineLeft0, sineLeft1 };
    l.cosine = { cosineLeft0, cosineLeft1 };
    r.sine = { sineRight0, sineRight1 };
    r.cosine = { cosineRight0, cosineRight1 };
    l.gains = { gainLeft0, gainLeft1 };
    r.gains = { gainRight0, gainRight1 };

    // Pass two: the allpasses, sample after sample with nothing else on their chain, and the width.
    Float4 state[kAllpasses];
    for (size_t s = 0; s < (size_t) kAllpasses; ++s)
        state[s] = allpasses[s].state;
    for (int i = 0; i < n; ++i)
    {
        Float4 y = averages[i];
        for (size_t s = 0; s < (size_t) kAllpasses; ++s)
        {
            const Float4 g = allpasses[s].g;
            const Float4 lp = (g * y + state[s]) * allpasses[s].gain;
            state[s] = (y - lp) * g + lp;
            y = 2.0f * lp - y;
        }
        widen (0.6667f * y[0], 0.6667f * y[1], width, left[i], right[i]);
    }
    for (size_t s = 0; s < (size_t) kAllpasses; ++s)
        allpasses[s].state = state[s];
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
    if (rampsGains())
        processRun<true, true> (&left, &right, 1);
    else
        processRun<true, false> (&left, &right, 1);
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
    for (int start = 0; start < n; start += kRun)
    {
        if (rate != coefficientsRate)
            update();
        const int count = std::min (kRun, n - start);
        const bool ramping = rampsGains();
        if (secondGroupSounds)
            ramping ? processRun<true, true> (left + start, right + start, count)
                    : processRun<true, false> (left + start, right + start, count);
        else
            ramping ? processRun<false, true> (left + start, right + start, count)
                    : processRun<false, false> (left + start, right + start, count);
    }
    flush();
}
} // namespace velmora
