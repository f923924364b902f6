#pragma once

#include "engine/modules/TideGenerator.h"

#include <cstddef>

namespace velmora
{
// Bends a 0..1 phase so that it reaches 0.5 (the peak of every tide curve) at phase slope
// instead of half way, and 1 at the end of the cycle.
float warpPulseWidth (float phase, float increment, float slope);

// The tide generator's state and its block render. Kept in its own header so the render can be
// exercised directly; everything else goes through TideGenerator.
struct TideGenerator::Impl
{
    static constexpr int kBlockSize = 64;
    static constexpr int kChannels = 4;
    static constexpr float kInitialFrequency = 0.01f;
    // With this shift the whole value lands on channel 0, the only one the system reads.
    static constexpr float kShift = 0.598f;

    float frequencyGlide = kInitialFrequency;
    float slopeGlide = 0.0f;
    float shiftGlide = 0.0f;
    float shapeGlide = 0.0f;
    float foldGlide = 0.0f;
    float masterPhase = 0.0f;
    float increment = 0.0f;
    float smoothStage1[kChannels]{};
    float smoothStage2[kChannels]{};
    float blockOut[kBlockSize][kChannels]{};
    float lastValue = 0.0f;

    // Renders size samples of the four channels into out (sample-major), gliding every
    // parameter from where the previous render left it to this render's target.
    void render (float frequency, float slope, float shape, float smoothness, float shift, float* out,
                 std::size_t size);

    float nextValue (const TideParams& params, int count, float sampleRate);
    void reset();
    void renderPreview (const TideParams& params, float* values, int count);

private:
    void smooth (float smoothness, float* out, std::size_t size);
    void recoverFromNonFiniteState();
};
} // namespace velmora
