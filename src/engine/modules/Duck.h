#pragma once

namespace velmora
{
/** The volume ducker: dips on every beat division while the transport plays ("Beat"), or fires a
    delayed dip on each note onset ("Hits"), and recovers over the release with a curve. Works in
    place; its depth fades in and out by itself. */
class Duck
{
public:
    static constexpr int kBeat = 0;
    static constexpr int kHits = 1;

    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    /** beats: length of one division; depth and curve 0..1; onsets are offsets in this chunk, in
        ascending order. */
    void process (float* left, float* right, int n, bool on, int follow, double ppq, bool playing, double bpm,
                  float beats, float depth, float releaseMs, float curve, const int* onsets, int onsetCount) noexcept;

    /** The chain runs the stage while it is on, its depth is still fading or its gain is not back
        at rest. */
    bool isAudible() const noexcept { return depthLevel >= 0.0001f || gain <= 0.9999f; }

    // Seams for tests.
    float gainValue() const noexcept { return gain; }
    float depthValue() const noexcept { return depthLevel; }
    int counterValue() const noexcept { return counter; }

private:
    double sampleRate = 48000.0;
    float depthLevel = 0.0f;
    float gain = 1.0f;
    int counter = -1;
};
} // namespace velmora
