#pragma once

#include <memory>

namespace velmora
{
// The settings one tide value or preview is drawn from.
struct TideParams
{
    float rate = 0.0f;   // cycles per second
    float shape = 0.0f;  // 0..1: which curve of the bank the ramp is read through
    float slope = 0.0f;  // 0..1: where the rise ends within a cycle; 0.5 is symmetric
    float smooth = 0.0f; // 0..1: low-pass below 0.5, wave folding above
};

// The four-channel slope generator behind the TIDE modulation source and its previews. The
// system reads channel 0 only, driven with a shift that puts the whole value there.
class TideGenerator
{
public:
    TideGenerator();
    ~TideGenerator();
    TideGenerator (const TideGenerator&) = delete;
    TideGenerator& operator= (const TideGenerator&) = delete;

    // Advances by count samples (in chunks of at most 64) and returns the new value, within
    // about +-0.625. count < 1 returns the last value without advancing.
    float nextValue (const TideParams& params, int count, float sampleRate);

    // Restarts the output smoothing and the last value; the ramp keeps its phase.
    void reset();

    // Writes one cycle of the settings as count values in -1..1 (rate is not used).
    void renderPreview (const TideParams& params, float* values, int count);

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};
} // namespace velmora
