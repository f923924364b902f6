/*
 * Draws one white sample per call and shapes it into the chosen colour, with state kept between
 * calls. The pink bank feeds both pink and blue. The crackle's click chance and decay come from
 * the sample rate given to prepare, and flush clears filter states that grew denormal or
 * non-finite.
 */
#include "engine/modules/NoiseColours.h"

#include "engine/dsp/Random.h"

#include <cmath>

namespace velmora
{
namespace
{
float flushed (float x) noexcept
{
    return std::isfinite (x) && std::abs (x) >= 1.0e-20f ? x : 0.0f;
}
} // namespace

float pinkNoise (PinkNoiseState& s, float w) noexcept
{
    auto* b = s.b;
    b[0] = 0.99886f * b[0] + 0.0555179f * w;
    b[1] = 0.99332f * b[1] + 0.0750759f * w;
    b[2] = 0.969f * b[2] + 0.153852f * w;
    b[3] = 0.8665f * b[3] + 0.3104856f * w;
    b[4] = 0.55f * b[4] + 0.5329522f * w;
    b[5] = -0.7616f * b[5] - 0.016898f * w;
    const float out = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + 0.5362f * w;
    // Set after the sum, so each output carries the previous draw's 0.115926 * w as a one-sample
    // delayed tap.
    b[6] = 0.115926f * w;
    return out;
}

void NoiseColours::prepare (float sampleRate) noexcept
{
    rate = sampleRate > 1.0f ? sampleRate : 48000.0f;
    // At 48000 Hz this is one click chance in 1200 per sample, about 40 a second.
    crackleChance = 40.0f / rate;
    // Time constant 0.4 ms: at 48000 Hz that is 19.2 samples, a factor of about 0.949 per sample.
    crackleDecay = std::exp (-1.0f / (0.0004f * rate));
}

void NoiseColours::reset (std::uint32_t seed) noexcept
{
    white = seed;
    pink = {};
    brown = previousPink = previousWhite = crackle = 0.0f;
}

float NoiseColours::noiseSample (int colour) noexcept
{
    const std::uint32_t before = white;
    const float w = nextBipolar (white);
    switch (colour)
    {
        case 0: return 0.433f * w;
        case 1: return 0.142f * pinkNoise (pink, w);
        case 2:
            // A leaky integrator: brown / 1.02 plus about 0.0196 * w, with its pole near 0.980.
            brown = (0.02f * w + brown) / 1.02f;
            return 4.386f * brown;
        case 3:
        {
            const float q = pinkNoise (pink, w);
            const float out = 0.2387f * (q - previousPink);
            previousPink = q;
            return out;
        }
        case 4:
        {
            const float out = 0.3059f * (w - previousWhite);
            previousWhite = w;
            return out;
        }
        default:
        {
            // A click reseeds the generator from its previous word, so the click's height is
            // not tied to the draw that triggered it.
            if ((w + 1.0f) * 0.5f < crackleChance)
            {
                // Reached with chance crackleChance per sample, as (w + 1) * 0.5 moves the bipolar
                // draw onto 0..1.
                white = before * 389569705u + 1196435762u;
                crackle = lcgBipolar (white) * 0.9f;
            }
            const float out = crackle;
            crackle *= crackleDecay;
            if (std::abs (crackle) < 1.0e-20f)
                crackle = 0.0f;
            return out;
        }
    }
}

void NoiseColours::flush() noexcept
{
    for (auto& b : pink.b)
        b = flushed (b);
    brown = flushed (brown);
    previousPink = flushed (previousPink);
    previousWhite = flushed (previousWhite);
    crackle = flushed (crackle);
}
} // namespace velmora
