/*
 * Implements the divide-down organ voice and the three-tap ensemble of the Strings model.
 * DivideDownVoice::render keeps a phase that counts from 0 to 8. Each time the phase crosses a
 * whole step, it adds band-limited corrections for the resets of the saws with periods 8, 4, 2 and
 * 1. Its gain and frequency ramps carry their state between blocks. Ensemble writes both channels
 * into one circular line and reads three modulated taps for each side.
 */
#include "engine/models/StringsParts.h"

#include "engine/dsp/BandLimitedSteps.h"
#include "engine/dsp/BlockRamp.h"
#include "engine/dsp/EngineTables.h"

#include <algorithm>

namespace velmora
{
void DivideDownVoice::render (float f, const float* w, float g, float* out, std::size_t n) noexcept
{
    // The phase spans 8 units per cycle, so it advances 8f per sample. Each halving below moves
    // the note down an octave. For example, f = 0.1 gives a = 0.8, then 0.4 with h = 1.
    float a = 8.0f * f;
    int h = 0;
    while (a > 0.5f && h < 4)
    {
        a *= 0.5f;
        ++h;
    }
    // NaN fails the first test: a broken frequency leaves the voice silent rather than undefined.
    if (! (a >= 0.0f) || h >= 4)
        return;

    float q[7];
    // Shifting by two slots per octave lets the higher footages take the lower ones' saws. With h
    // = 1, q is {0, 0, w0..w4}.
    for (int j = 0; j < 7; ++j)
        q[j] = j < 2 * h ? 0.0f : w[j - 2 * h];

    // Each saw's gain combines neighbouring footage weights, with the weight at odd index j
    // counted twice on one saw and subtracted on the next.
    BlockRamp g0 (gains[0], (q[0] + 2.0f * q[1]) * g, n);
    BlockRamp g1 (gains[1], (q[2] - q[1] + 2.0f * q[3]) * g, n);
    BlockRamp g2 (gains[2], (q[4] - q[3] + 2.0f * q[5]) * g, n);
    BlockRamp g3 (gains[3], (q[6] - q[5]) * g, n);
    BlockRamp frequencyRamp (frequency, a, n);

    for (std::size_t i = 0; i < n; ++i)
    {
        const float step = frequencyRamp.next();
        const float G0 = g0.next(), G1 = g1.next(), G2 = g2.next(), G3 = g3.next();
        phase += step;
        int s = static_cast<int> (phase);
        float following = 0.0f;
        if (s != previousStep)
        {
            float jump;
            // Reaching 8 wraps the phase, and both the period-8 and period-4 saws reset.
            if (s == 8)
            {
                s = 0;
                phase -= 8.0f;
                jump = -G0 - G1;
            }
            else
            {
                // Steps that are multiples of 4 reset the period-4 saw. Even steps reset the
                // period-2 saw, and every step resets the period-1 saw.
                jump = (s & 3) == 0 ? -G1 : 0.0f;
            }
            if ((s & 1) == 0)
                jump -= G2;
            jump -= G3;
            if (jump != 0.0f)
            {
                // d is the fraction of this sample's step that has passed since the crossing.
                const float d = (phase - static_cast<float> (s)) / step;
                nextSample += jump * blepThisSample (d);
                following = jump * blepNextSample (d);
            }
        }
        // The output lags by one sample, so the blep part that falls before the crossing can still
        // be added to nextSample.
        out[i] += 2.0f * nextSample;
        previousStep = s;
        // Each term is a saw centred on zero. For example, the G1 term with phase in 0..4 runs
        // (phase - 2) × 0.25, from -0.5 to 0.5.
        nextSample = G0 * (phase - 4.0f) * 0.125f + G1 * (phase - static_cast<float> (s & 4) - 2.0f) * 0.25f
                     + G2 * (phase - static_cast<float> (s & 6) - 1.0f) * 0.5f + G3 * (phase - static_cast<float> (s & 7) - 0.5f)
                     + following;
    }
}

void Ensemble::init (EngineArena& arena) noexcept
{
    // If the arena has no room, line stays null and process does nothing.
    line = arena.allocate<float> (kLineLength);
    amount = depth = 0.0f;
    writeIndex = 0;
    slowPhase = fastPhase = 0;
}

void Ensemble::reset() noexcept
{
    if (line != nullptr)
        std::fill_n (line, kLineLength, 0.0f);
    writeIndex = 0;
}

void Ensemble::process (float* left, float* right, std::size_t n) noexcept
{
    if (line == nullptr)
        return;
    constexpr std::uint32_t fastOffsets[3] = { 0u, 1417929187u, 2835268395u };
    constexpr std::uint32_t slowOffsets[3] = { 0u, 1417406496u, 2834745704u };
    constexpr int mask = kLineLength - 1;
    // Reads the line with linear interpolation, wrapping both neighbours with the mask.
    auto read = [this] (float p) {
        const int i = static_cast<int> (p);
        const float a = line[i & mask];
        return a + (line[(i + 1) & mask] - a) * (p - static_cast<float> (i));
    };
    for (std::size_t i = 0; i < n; ++i)
    {
        // Adding mask is the same as subtracting 1 modulo 1024, so the write index moves backward
        // and base + delay reads older samples.
        writeIndex = (writeIndex + mask) & mask;
        slowPhase += 67289u;
        fastPhase += 589980u;
        float delay[3];
        // Each delay is centred on 192 samples. With depth 1 it spans 16 to 368, which stays
        // inside each channel's 512-sample half.
        for (int k = 0; k < 3; ++k)
            delay[k] = 16.0f * depth * kSineTable[(fastPhase + fastOffsets[k]) >> 23]
                       + 160.0f * depth * kSineTable[(slowPhase + slowOffsets[k]) >> 23] + 192.0f;
        line[writeIndex] = left[i];
        line[(writeIndex + 512) & mask] = right[i];
        const float base = static_cast<float> (writeIndex);
        // Two taps read the channel's own half and the third reads the other channel's half.
        const float wetLeft = 0.33f * (read (base + delay[0]) + read (base + delay[1]) + read (base + 512.0f + delay[2]));
        const float wetRight = 0.33f * (read (base + 512.0f + delay[0]) + read (base + 512.0f + delay[1]) + read (base + delay[2]));
        // Amount 1 gives the full wet signal plus half the dry one.
        left[i] = amount * wetLeft + (1.0f - 0.5f * amount) * left[i];
        right[i] = amount * wetRight + (1.0f - 0.5f * amount) * right[i];
    }
}
} // namespace velmora
