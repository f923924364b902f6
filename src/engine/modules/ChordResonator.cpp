#include "engine/modules/ChordResonator.h"

#include "engine/dsp/Float4.h"
#include "engine/dsp/Sanitize.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace velmora
{
namespace
{
constexpr std::array<float, ChordResonator::kPartials> kPartialGains { 0.8f, 1.0f, 0.7f };
constexpr float kDamping = 1.0f / 42.0f; // 1/Q: narrow enough to sing, wide enough to glide
} // namespace

void ChordResonator::prepare (double rate) noexcept
{
    sampleRate = rate > 1.0 ? (float) rate : 48000.0f;
    init();
}

void ChordResonator::init() noexcept
{
    for (auto& r : resonators)
        r = Resonator {};
    factors = Factors {};
    inputPower = outputPower = 0.0f;
    makeUp = 8.0f;
    active = false;
}

void ChordResonator::process (float* left, float* right, int n, float tuneAmount) noexcept
{
    const float tune = clampFinite (tuneAmount, 0.0f, 1.0f);
    if (n < 1 || (tune <= 0.0f && ! active))
        return;

    // The glide and fade factors follow from the call's length and the rate alone, and the
    // coefficients from a resonator's pitch alone: worked out again only when those moved, as they
    // rarely do once a chord's pitches have arrived (a tangent, a power of 2 and a division for
    // every resonator on every call were a tenth of the bank's time).
    if (! factors.valid || factors.length != n)
    {
        factors.glide = std::exp (-(float) n / (sampleRate * 0.04f));
        factors.fade = std::exp (-(float) n / (sampleRate * 0.06f));
        factors.length = n;
        factors.valid = true;
    }
    const float glide = factors.glide;
    const float fade = factors.fade;
    const float ceilingHz = 0.42f * sampleRate;
    for (int t = 0; t < kTones; ++t)
    {
        const float tone = chordTones[(std::size_t) t];
        const bool sounds = std::isfinite (tone) && tone >= 0.0f;
        for (int p = 0; p < kPartials; ++p)
        {
            auto& r = resonators[(std::size_t) (t * kPartials + p)];
            if (sounds)
            {
                const float target = tone + 12.0f * (float) p;
                if (r.pitch < 0.0f)
                    r.pitch = target;
                else
                    r.pitch += (target - r.pitch) * (1.0f - glide);
            }
            if (! r.tuned || std::bit_cast<std::uint32_t> (r.pitch) != std::bit_cast<std::uint32_t> (r.tunedPitch))
            {
                float hz = 440.0f * std::exp2 ((r.pitch - 69.0f) / 12.0f);
                r.valid = r.pitch >= 0.0f && hz > 30.0f && hz < ceilingHz;
                if (! r.valid)
                    hz = ceilingHz;
                r.hz = hz;
                r.g = std::tan (3.14159265f * hz / sampleRate);
                r.a1 = 1.0f / (1.0f + r.g * (r.g + kDamping));
                r.a2 = r.a1 * r.g;
                r.tunedPitch = r.pitch;
                r.tuned = true;
            }
            const float gainTarget = sounds && r.valid ? kPartialGains[(std::size_t) p] : 0.0f;
            r.gain += (gainTarget - r.gain) * (1.0f - fade);
        }
    }

    // The bank runs side by side over vector lanes, one lane per resonator; a silent resonator's lane is held at 0 as its states are cleared.
    // Each sample's sums are then formed resonator after resonator, as one running sum would.
    for (std::size_t k = 0; k < kBank; ++k)
    {
        auto& r = resonators[k];
        const bool on = r.gain >= 0.0001f;
        if (! on)
            r.states = {};
        lanes.on[k] = on ? 1.0f : 0.0f;
        lanes.g[k] = r.g;
        lanes.a1[k] = r.a1;
        lanes.a2[k] = r.a2;
        lanes.gain[k] = r.gain;
        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            lanes.s1[ch][k] = r.states[ch][0];
            lanes.s2[ch][k] = r.states[ch][1];
        }
    }

    static_assert (kLanes % kFloat4Width == 0);
    constexpr std::size_t kGroups = kLanes / kFloat4Width;
    // The coefficients and states in locals over the whole call, and both channels stepped in the
    // same sample: as members each state went through memory, and one channel alone left too few
    // independent recursions to fill the wait of each one's chain. The same operations per lane.
    Float4 a1[kGroups], a2[kGroups], g[kGroups], gain[kGroups];
    Int4 on[kGroups];
    Float4 s1[2][kGroups], s2[2][kGroups];
    for (std::size_t q = 0; q < kGroups; ++q)
    {
        const std::size_t k = q * kFloat4Width;
        a1[q] = load4 (&lanes.a1[k]);
        a2[q] = load4 (&lanes.a2[k]);
        g[q] = load4 (&lanes.g[k]);
        gain[q] = load4 (&lanes.gain[k]);
        on[q] = load4 (&lanes.on[k]) != 0.0f;
        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            s1[ch][q] = load4 (&lanes.s1[ch][k]);
            s2[ch][q] = load4 (&lanes.s2[ch][k]);
        }
    }
    if (! factors.followerValid)
    {
        factors.follower = std::exp (-1.0f / (0.3f * sampleRate));
        factors.followerValid = true;
    }
    const float c = factors.follower;
    for (int start = 0; start < n; start += kSpan)
    {
        const int m = std::min (kSpan, n - start);
        for (int i = 0; i < m; ++i)
        {
            const float input[2] = { left[start + i], right[start + i] };
            for (std::size_t q = 0; q < kGroups; ++q)
            {
                for (std::size_t ch = 0; ch < 2; ++ch)
                {
                    const float x = input[ch];
                    const Float4 state1 = s1[ch][q], state2 = s2[ch][q];
                    const Float4 bp = (x - state2) * a2[q] + state1 * a1[q];
                    const Float4 n1 = 2.0f * bp - state1;
                    const Float4 n2 = 2.0f * (bp * g[q] + state2) - state2;
                    // States below 1e-20 in magnitude become 0, and a silent lane stays at 0.
                    const Int4 keep1 = on[q] & ~(magnitude4 (n1) < 1.0e-20f);
                    const Int4 keep2 = on[q] & ~(magnitude4 (n2) < 1.0e-20f);
                    s1[ch][q] = select4 (keep1, n1, splat4 (0.0f));
                    s2[ch][q] = select4 (keep2, n2, splat4 (0.0f));
                    store4 (gain[q] * bp * kDamping, lanes.products[ch][(std::size_t) i].data() + q * kFloat4Width);
                }
            }
        }
        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            // Four samples at a time, each resonator's products of those samples turned into one
            // register: the same running sums, four side by side.
            auto& sums = lanes.sums[ch];
            const auto& products = lanes.products[ch];
            int i = 0;
            for (; i + 4 <= m; i += 4)
            {
                Float4 sum {};
                for (std::size_t k = 0; k < kLanes; k += kFloat4Width)
                {
                    Float4 p0 = load4 (&products[(std::size_t) i][k]), p1 = load4 (&products[(std::size_t) i + 1][k]);
                    Float4 p2 = load4 (&products[(std::size_t) i + 2][k]), p3 = load4 (&products[(std::size_t) i + 3][k]);
                    transpose4 (p0, p1, p2, p3);
                    if (lanes.on[k] != 0.0f)
                        sum += p0;
                    if (lanes.on[k + 1] != 0.0f)
                        sum += p1;
                    if (lanes.on[k + 2] != 0.0f)
                        sum += p2;
                    if (lanes.on[k + 3] != 0.0f)
                        sum += p3;
                }
                store4 (sum, &sums[(std::size_t) i]);
            }
            for (; i < m; ++i)
            {
                float sum = 0.0f;
                for (std::size_t k = 0; k < kBank; ++k)
                    if (lanes.on[k] != 0.0f)
                        sum += products[(std::size_t) i][k];
                sums[(std::size_t) i] = sum;
            }
        }

        for (int j = 0; j < m; ++j)
        {
            const int i = start + j;
            const float sumLeft = lanes.sums[0][(std::size_t) j], sumRight = lanes.sums[1][(std::size_t) j];
            const float l = left[i], rr = right[i];
            inputPower += ((l * l + rr * rr) * 0.5f - inputPower) * (1.0f - c);
            outputPower += ((sumLeft * sumLeft + sumRight * sumRight) * 0.5f - outputPower) * (1.0f - c);
            if (! std::isfinite (inputPower) || ! std::isfinite (outputPower))
                inputPower = outputPower = 0.0f;
            if (inputPower > 1.0e-9f && outputPower > 1.0e-12f)
                makeUp += (std::clamp (std::sqrt (inputPower / outputPower), 1.0f, 100.0f) - makeUp) * (1.0f - c);

            const float outLeft = (1.0f - tune) * l + tune * std::clamp (sumLeft * makeUp, -4.0f, 4.0f);
            const float outRight = (1.0f - tune) * rr + tune * std::clamp (sumRight * makeUp, -4.0f, 4.0f);
            left[i] = std::isfinite (outLeft) ? outLeft : 0.0f;
            right[i] = std::isfinite (outRight) ? outRight : 0.0f;
        }
    }

    for (std::size_t q = 0; q < kGroups; ++q)
        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            store4 (s1[ch][q], &lanes.s1[ch][q * kFloat4Width]);
            store4 (s2[ch][q], &lanes.s2[ch][q * kFloat4Width]);
        }
    for (std::size_t k = 0; k < kBank; ++k)
        for (std::size_t ch = 0; ch < 2; ++ch)
            resonators[k].states[ch] = { lanes.s1[ch][k], lanes.s2[ch][k] };

    // A broken input must not leave the bank ringing NaN for good.
    for (auto& r : resonators)
        for (auto& s : r.states)
            for (auto& v : s)
                flushState (v);
    active = tune > 0.0f;
}
} // namespace velmora
