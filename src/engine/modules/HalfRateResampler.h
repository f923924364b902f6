#pragma once

#include "engine/modules/GrainTriggerSource.h"

#include <array>

namespace velmora
{
/** Symmetric 48-tap half-band-ish low-pass for 2:1 decimation, unity gain at 0 Hz. */
extern const std::array<float, 48> kDownsampler2xTaps;

/** Interpolation kernel for 1:2: the first output phase uses it as listed, the second reversed.
    Sums to 1. */
extern const std::array<float, 24> kUpsampler2xTaps;

/** 2:1 down-sampler of one channel. */
class Downsampler2x
{
public:
    static constexpr int kTaps = 48;

    void reset() noexcept;

    /** n input samples (n even) give n / 2 outputs; an odd n writes nothing. */
    void process (const float* in, float* out, int n) noexcept;

private:
    // Each value is written twice, kTaps apart, so the newest kTaps values always lie in one run.
    std::array<float, 2 * kTaps> history {};
    int writePosition = kTaps - 1;
};

/** 1:2 up-sampler of one channel. */
class Upsampler2x
{
public:
    static constexpr int kTaps = 24;

    void reset() noexcept;

    /** n inputs give 2n outputs. */
    void process (const float* in, float* out, int n) noexcept;

private:
    std::array<float, kTaps> history {}; // [0] newest
};

/** Pairs of frames into one half-rate frame: a trigger in either frame starts one grain, with its
    phase measured in half-rate frames; the centre is the first frame's. n / 2 records from n. */
void decimateTriggers (const GrainTrigger* in, GrainTrigger* out, int n) noexcept;
} // namespace velmora
