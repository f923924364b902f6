/*
 * Wobble sweeps a two-pole low-pass filter in time with the music and blends it into a stereo pair
 * in place. prepare sets the sample rate and calls reset, which returns the filter to its starting
 * state. Each process call first settles this block's constants: the LFO's shape, the resonance,
 * the cycle length and the beats per sample. It then runs sample by sample, easing the wet level
 * toward its target and renewing the cutoff every 16 samples. The beat it reaches is stored in
 * beat, so a stopped transport carries on from that point in the next call.
 */
#include "engine/modules/Wobble.h"

#include "engine/dsp/Sanitize.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
void Wobble::prepare (double rate) noexcept
{
    // A rate of 1 Hz or less, including zero and negative rates, falls back to 48 kHz.
    sampleRate = rate > 1.0 ? rate : 48000.0;
    reset();
}

void Wobble::reset() noexcept
{
    beat = 0.0;
    wet = 0.0f;
    g = 0.1f;
    k = 1.0f;
    cutoff = kBaseHz;
    states = {};
}

void Wobble::process (float* left, float* right, int n, bool on, double ppq, bool playing, double bpm, float beats,
                      float depth, float res, float shape, float mix) noexcept
{
    if (n < 1)
        return;
    double p = playing && std::isfinite (ppq) ? ppq : beat;
    // s runs from 1 to 15, and norm = tanh(s) rescales tanh(sin·s) to span exactly -1..1, so the
    // LFO below always covers 0..1 whatever the shape.
    const float s = 1.0f + 14.0f * clampFinite (shape, 0.0f, 1.0f);
    const float norm = std::tanh (s);
    const float target = on ? clampFinite (mix, 0.0f, 1.0f) : 0.0f;
    // This is a one-pole coefficient with a 10 ms time constant. At 48 kHz q = exp(-1/480) ≈
    // 0.99792, so wet closes about 0.2% of its remaining gap each sample.
    const auto q = (float) std::exp (-1.0 / (sampleRate * 0.01));
    const float r = clampFinite (res, 0.0f, 1.0f);
    // The damping falls as the resonance rises: res 0 gives k = 1/0.7 ≈ 1.43 and res 1 gives k =
    // 1/12 ≈ 0.083.
    k = 1.0f / (0.7f + 11.3f * r * r);
    const float d = clampFinite (depth, 0.0f, 1.0f);
    const double cycle = beats > 0.001f && std::isfinite (beats) ? (double) beats : 1.0;
    const double tempo = bpm > 1.0 && std::isfinite (bpm) ? bpm : 120.0;
    // step is beats per sample. At 120 bpm and 48 kHz it is 2/48000 ≈ 4.17e-5.
    const double step = tempo / 60.0 / sampleRate;
    const double nyquistGuard = 0.45 * sampleRate;

    float* io[2] = { left, right };
    for (int i = 0; i < n; ++i)
    {
        wet += (target - wet) * (1.0f - q);
        // The cutoff and g are recomputed only on every 16th sample and held in between, so tanh,
        // exp2 and tan run once per 16 samples.
        if ((i & 15) == 0)
        {
            const double c = p / cycle;
            const double phase = c - std::floor (c);
            const double lfo = std::tanh (std::sin (6.283185307179586 * phase) * s) * 0.5 / norm + 0.5;
            // At depth 1 the cutoff ranges from 180 Hz to 180·2^5 = 5760 Hz. It is kept between 20
            // Hz and 0.45 of the sample rate so that tan() stays well below its pole at Nyquist.
            const double hz = std::clamp (kBaseHz * std::exp2 (5.0 * d * lfo), 20.0, nyquistGuard);
            cutoff = (float) hz;
            g = (float) std::tan (3.141592653589793 * hz / sampleRate);
        }
        const float h = 1.0f / (1.0f + g * (g + k));
        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            auto& st = states[ch];
            const float x = io[ch][i];
            // This is a trapezoidal state-variable step: bp and lp are solved from the two states
            // with h, and each state becomes 2·output − state.
            const float bp = (g * (x - st[1]) + st[0]) * h;
            st[0] = 2.0f * bp - st[0];
            const float lp = g * bp + st[1];
            st[1] = 2.0f * lp - st[1];
            io[ch][i] = x + (lp - x) * wet;
        }
        p += step;
    }
    // A beat that overflowed or went NaN restarts at 0, so it never poisons later blocks.
    if (! std::isfinite (p))
        p = 0.0;
    beat = p;
    for (auto& st : states)
        for (auto& v : st)
            flushState (v);
}
} // namespace velmora
