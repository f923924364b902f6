#pragma once

#include <array>

namespace velmora
{
/** The synced filter wobble: a resonant low-pass whose cutoff an LFO one division long sweeps
    between 180 Hz and five octaves above, a sine that squares up as the shape rises. It follows
    the host's beat while the transport plays and keeps its own beat while it is stopped. Works in
    place and fades its own wet level in and out (10 ms). */
class Wobble
{
public:
    static constexpr float kBaseHz = 180.0f;

    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    /** beats: length of one LFO cycle; depth, res, shape, mix 0..1. */
    void process (float* left, float* right, int n, bool on, double ppq, bool playing, double bpm, float beats,
                  float depth, float res, float shape, float mix) noexcept;

    /** The chain runs the stage while it is on or still audible. */
    bool isAudible() const noexcept { return wet >= 0.0001f; }

    // Seams for tests.
    float wetLevel() const noexcept { return wet; }
    float cutoffHz() const noexcept { return cutoff; }
    double position() const noexcept { return beat; }

private:
    double sampleRate = 48000.0;
    double beat = 0.0;
    float wet = 0.0f;
    float g = 0.1f, k = 1.0f;
    float cutoff = kBaseHz;
    std::array<std::array<float, 2>, 2> states {}; // [channel][s1, s2]
};
} // namespace velmora
