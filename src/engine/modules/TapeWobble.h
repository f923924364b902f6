#pragma once

#include <array>

namespace velmora
{
/** The short modulated delay that gives a tape sound its wow and flutter: a 128-sample ring per
    channel read at an offset that a slow wow and two flutters move, at most about 122 samples
    behind the write point. Works on blocks of interleaved stereo pairs in place. */
class TapeWobble
{
public:
    static constexpr int kRingSize = 128;

    /** Clears the rings and the modulation; the only call that touches the phases and the rate. */
    void prepare (double sampleRate) noexcept;

    /** Depth of the wobble, 0..1 (1 until set). */
    void setAmount (float amount) noexcept;

    /** n interleaved stereo pairs, in place. */
    void process (float* pairs, int n) noexcept;

    /** Advances a phase by an increment, wrapping at 1, and returns 0.5 + 0.5 sin(2 pi phase),
        read from the engines' shared sine table. */
    static float phaseStep (double& phase, double increment) noexcept;

    // Seams for tests.
    float readOffset() const noexcept { return offset; }
    double wowRate() const noexcept { return wowIncrement; }

private:
    struct Channel
    {
        std::array<float, kRingSize> ring {};
        int write = 0;
        float output = 0.0f;
    };

    double inverseRate = 1.0 / 48000.0;
    float offset = 0.0f;
    float amount = 1.0f;
    float smoothing = 0.6f;
    double wowIncrement = 0.125 / 48000.0; // cycles per sample
    double wowPhase = 0.0, slowPhase = 0.0, fastPhase = 0.0;
    double lastWowStep = 0.0, lastSlowStep = 0.0, lastFastStep = 0.0;
    std::array<Channel, 2> channels {};
};
} // namespace velmora
