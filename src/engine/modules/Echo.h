#pragma once

#include <vector>

namespace velmora
{
struct FxPatch;

/** What the effects chain gives the Echo for a chunk, in plain units. */
struct EchoSettings
{
    float timeSeconds = 0.375f;
    float repeats = 0.35f;     // feedback, 0..1.1
    float dampingBase = 0.3f;  // 0..1
    float mix = 0.3f;
    float width = 1.0f;        // 0 independent lines, 1 ping-pong
    float tape = 0.0f;         // wobble and darker, harder repeats
};

/** The delay state that decides between a glide and a crossfade. Delays in samples are doubles:
    at four seconds a float's step is larger than the last stretch of a glide, which would stop
    short of its target. */
struct EchoDelays
{
    double current = 0.0;
    double target = 0.0;
    double old = 0.0;
    float progress = 1.0f; // crossfade progress; 1 = no crossfade running
};

/** The Echo's settings from the chunk's smoothed record; values that are no finite number take
    the record's defaults, the others are limited to their ranges. */
EchoSettings echoSettings (const FxPatch& patch);

/** The delay in samples for a time, kept inside a line of the given length. */
double echoDelaySamples (float timeSeconds, double sampleRate, int lineLength);

/** A new delay of more than half a sample from the target: small moves glide, jumps of more than
    a quarter of the delay heard now (and any start from almost no delay) crossfade. */
EchoDelays nextEchoDelays (const EchoDelays& delays, double newDelay);

/** Cutoff of the damping low-pass in the repeats. */
float echoDampingCutoffHz (float dampingBase, float tape);

/** The stereo delay of the effects chain: four seconds of memory, click-free time changes,
    damped and saturated repeats, cross-feed by width (ping-pong at full width), tape wobble.
    Adds its wet signal to the buffers it is given. */
class Echo
{
public:
    /** Sizes both lines to four seconds and clears; the only call that allocates. */
    void prepare (double sampleRate);
    void clear() noexcept;

    /** Per chunk, before process. */
    void setSettings (const EchoSettings& settings) noexcept;

    void process (float* left, float* right, int n) noexcept;

    // Seams for tests.
    int lineLength() const noexcept { return length; }
    const EchoDelays& delays() const noexcept { return delay; }
    float wobbleOffset() const noexcept { return lastWobble; }

private:
    std::vector<float> lineLeft, lineRight;
    int length = 0;
    double sampleRate = 48000.0;
    int writePosition = 0;
    EchoDelays delay;
    float crossfadeStep = 0.001f;
    float feedback = 0.3f, dampingBase = 0.3f, mix = 0.3f, width = 1.0f, tape = 0.0f;
    float dampLeft = 0.0f, dampRight = 0.0f;
    double wowPhase = 0.0, flutterPhase = 0.37;
    float lastWobble = 0.0f;
};
} // namespace velmora
