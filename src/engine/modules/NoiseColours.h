#pragma once

#include <cstdint>

namespace velmora
{
// The seven states of the pink-noise filter.
struct PinkNoiseState
{
    float b[7]{};
};

// One sample of pink noise from the white sample w: a bank of first-order filters whose sum
// falls by 3 dB per octave across the audio band.
float pinkNoise (PinkNoiseState& state, float w) noexcept;

// The six noise colours of a string, each scaled to an RMS of about 0.25: 0 white, 1 pink,
// 2 brown, 3 blue, 4 violet, 5 crackle (about 40 decaying clicks a second).
class NoiseColours
{
public:
    void prepare (float sampleRate) noexcept;
    // Seeds the white generator and clears every filter state.
    void reset (std::uint32_t seed) noexcept;

    float noiseSample (int colour) noexcept;

    // End of a span: filter states that are denormal-small or not finite go to 0.
    void flush() noexcept;

private:
    float rate = 48000.0f;
    float crackleChance = 40.0f / 48000.0f;
    float crackleDecay = 0.0f;
    std::uint32_t white = 0;
    PinkNoiseState pink;
    float brown = 0.0f;
    float previousPink = 0.0f;
    float previousWhite = 0.0f;
    float crackle = 0.0f;
};
} // namespace velmora
