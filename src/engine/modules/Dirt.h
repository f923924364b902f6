#pragma once

#include "engine/modules/TapeWobble.h"

#include <cstdint>
#include <vector>

namespace velmora
{
struct FxPatch;

/** What one Dirt unit is given for a chunk. */
struct DirtArgs
{
    bool on = false;
    float bits = 16.0f;
    float rate = 48000.0f; // hold rate, Hz
    float mix = 1.0f;
    int type = 0;
    float wowAmount = 0.0f;
    float hiss = 0.0f;
    float drive = 0.0f;
    float tone = 0.5f;
};

/** One of the three Dirt units: crush (bit and rate reduction), tape (mu-law grit, hiss, wow and
    flutter) or drive (soft saturation into a low-pass), chosen per call by the type. Works on a
    stereo chunk in place and mixes its own wet signal; a unit that is off keeps running until its
    10 ms fade has reached 0 and then costs nothing. */
class Dirt
{
public:
    static constexpr int kCrush = 0;
    static constexpr int kTape = 1;
    static constexpr int kDrive = 3;

    /** Sizes the scratch for the largest chunk; the only call that allocates. */
    void prepare (double sampleRate, int maxBlock);

    /** Fade and mix to 0 and the hold restarted; the tape wobble carries on. */
    void reset() noexcept;

    void process (float* left, float* right, int n, const DirtArgs& args) noexcept;

    // Seams for tests.
    float fade() const noexcept { return onFade; }
    const TapeWobble& tapeWobble() const noexcept { return wobble; }

private:
    float sampleRate = 48000.0f;
    float onFade = 0.0f;
    float mix = 0.0f;
    float holdPhase = 1.0f;
    float heldLeft = 0.0f, heldRight = 0.0f;
    float driveLeft = 0.0f, driveRight = 0.0f;
    float mixPole = 0.0f;
    float pole = 0.0f, poleTone = -1.0f; // the drive's low-pass, worked out again when the tone moves
    std::uint32_t noiseState = 0x92D68CA2u;
    std::vector<float> scratch; // interleaved pairs
    std::vector<float> gains;   // the wet amount of each sample of the chunk
    TapeWobble wobble;
};

/** The arguments the effects chain passes to the crush, tape or drive unit (type) from the
    chunk's smoothed settings. Settings that are no finite number take the record's defaults. */
DirtArgs dirtArgs (const FxPatch& patch, int type, double sampleRate);
} // namespace velmora
