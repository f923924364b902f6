#pragma once

#include <array>

namespace velmora
{
/** The last stage of the effects chain: a low shelf at 150 Hz, a high shelf at 6 kHz and a peak
    limiter that keeps every sample at or under the ceiling (never above 0 dBFS) and lets no
    non-number out. */
class OutputStage
{
public:
    static constexpr float kLowShelfHz = 150.0f;
    static constexpr float kHighShelfHz = 6000.0f;

    struct Biquad
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    };

    /** A shelf with slope 0.8 normalised by a0; a gain that is no finite number is 0 dB. */
    static Biquad shelf (bool high, double sampleRate, float gainDb) noexcept;

    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    void process (float* left, float* right, int n, bool on, float lowDb, float highDb, float ceilingDb) noexcept;

    // Seams for tests.
    float limiterGain() const noexcept { return gain; }

private:
    double sampleRate = 48000.0;
    Biquad low, high;
    float lastLow = 1.0e9f, lastHigh = 1.0e9f;
    std::array<std::array<float, 2>, 2> lowStates {}, highStates {}; // [channel][s1, s2]
    float gain = 1.0f;
};
} // namespace velmora
