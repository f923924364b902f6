/*
 * Adapts the granular engine, which runs at 48 kHz in 32-frame blocks, to any host rate and chunk
 * size. Host frames become internal frames by linear interpolation at inputStep, and each internal
 * frame is tagged with a gate flag and a freeze flag. Every full block goes through processBlock
 * into a stereo ring, which is read back with Hermite interpolation at outputStep. Triggers come
 * from sorted note onsets or from crossings of a tempo-clock division, and each one opens a gate
 * counted in internal frames. prepare must run before process.
 */
#include "engine/modules/TextureProcessorImpl.h"

#include "engine/dsp/Interpolation.h"
#include "engine/dsp/Sanitize.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora
{
namespace
{
constexpr int kMaxOnsets = 16;
// Division indices beyond this are no tempo a host can mean, and the step to an integer would
// be undefined near 2^63.
constexpr double kLargestDivisionIndex = 4611686018427387904.0; // 2^62

// NaN and infinities become silence, so one bad sample cannot spread through the interpolators and
// the ring.
inline float finiteSample (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }

inline float sanitisedRate (double sampleRate) noexcept
{
    // NaN fails both tests, so a rate of NaN, 0.5 or infinity comes out as 48000.
    return std::isfinite (sampleRate) && sampleRate > 1.0 ? static_cast<float> (sampleRate) : 48000.0f;
}

/** The memory mode that a mode index plays: 0 and 1 "Clean", 2 and 3 "Tape". */
inline std::int32_t foldedModeIndex (std::int32_t mode) noexcept
{
    const std::int32_t index = std::clamp (mode, 0, 3);
    return index < 2 ? 0 : 2;
}
} // namespace

TextureProcessor::TextureProcessor() : impl (std::make_unique<Impl>()) {}

TextureProcessor::~TextureProcessor() = default;

void TextureProcessor::prepare (double sampleRate, int)
{
    impl->prepare (sampleRate);
}

void TextureProcessor::process (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int count,
                                const TextureParams& params) noexcept
{
    impl->process (inLeft, inRight, outLeft, outRight, count, params);
}

double TextureProcessor::sampleRate() const noexcept
{
    return impl->hostRate;
}

void TextureProcessor::Impl::prepare (double sampleRate)
{
    hostRate = sanitisedRate (sampleRate);
    // The arena is allocated once; a later prepare keeps that allocation and only re-points the
    // parts.
    if (sampleMemory.size() != static_cast<std::size_t> (SampleMemory::kArenaBytes))
        sampleMemory.assign (static_cast<std::size_t> (SampleMemory::kArenaBytes), 0);
    for (int p = 0; p < SampleMemory::kPartCount; ++p)
        parts[(std::size_t) p] = sampleMemory.data() + p * SampleMemory::kPartBytes;
    init();
    prepared = true;
    modeIndex = 0;
    setPlaybackMode (kCleanPlayback);
    internalRate = kInternalRate;
    // This is the number of internal frames per host frame. At a 96 kHz host it is 48000/96000 =
    // 0.5, one internal frame every two host frames; at 44.1 kHz it is about 1.088, so a host
    // frame sometimes yields two.
    inputStep = outputStep = internalRate / hostRate;
    reset();
}

void TextureProcessor::Impl::setMode (std::int32_t mode) noexcept
{
    const std::int32_t index = foldedModeIndex (mode);
    // Only a change of the folded index restarts the memory, so 0 and 1, or 2 and 3, can alternate
    // freely.
    if (index == modeIndex)
        return;
    modeIndex = index;
    setPlaybackMode (index == 0 ? kCleanPlayback : kTapePlayback);
    internalRate = kInternalRate;
    inputStep = outputStep = internalRate / hostRate;
    reset();
}

void TextureProcessor::Impl::reset() noexcept
{
    ringLeft.fill (0.0f);
    ringRight.fill (0.0f);
    // The ring starts with 64 silent frames already counted as filled. This gives the read a
    // margin across the 32 host frames between block pushes.
    ringWrite = kHeadStartFrames;
    ringRead = 0;
    ringFill = kHeadStartFrames;
    readFraction = 0.0f;
    previousInput = {};
    inputPhase = 0.0f;
    blockFill = 0;
    gateCounter = 0;
    lastGateFlags = 0;
    lastDivisionIndex = -1;
}

void TextureProcessor::Impl::pushBlockToRing() noexcept
{
    for (int k = 0; k < kBlockFrames; ++k)
    {
        const auto& y = outputBlock[(std::size_t) k];
        // kUnityGain offsets the 1.5 of kWetGain applied in processBlock, and non-finite results
        // are stored as 0.
        ringLeft[(std::size_t) ringWrite] = finiteSample (y.left * kUnityGain);
        ringRight[(std::size_t) ringWrite] = finiteSample (y.right * kUnityGain);
        ringWrite = (ringWrite + 1) & kRingMask;
    }
    ringFill += kBlockFrames;
    if (ringFill > kRingHighWater)
    {
        // The host consumes more slowly than the effect produces; drop the oldest frames.
        ringFill = kRingHighWater;
        // Example: a push that brings ringFill to 2060 leaves it at 2040 and moves ringRead 20
        // frames forward, skipping the 20 oldest frames.
        ringRead = (ringWrite - kRingHighWater) & kRingMask;
    }
}

void TextureProcessor::Impl::process (const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                                      int count, const TextureParams& params) noexcept
{
    // Before prepare the steps and the ring are not set up, so only silence is written; a count of
    // 0 or less writes nothing.
    if (! prepared)
    {
        if (count > 0)
        {
            std::fill (outLeft, outLeft + count, 0.0f);
            std::fill (outRight, outRight + count, 0.0f);
        }
        return;
    }
    setMode (params.mode);
    if (count < 1)
        return;

    // Settings that are no number take neutral values; the ranges keep every later conversion
    // to an integer defined.
    const float spread = clampFinite (params.spread, 0.0f, 1.0f);
    const float density = std::isfinite (params.density) ? std::clamp (params.density, 0.0f, 1.0f) : 0.5f;
    // The four grain parameters in order are position, size, texture and pitch, all with the same
    // spread; size stops at 0.97 even for an input of 1.
    const TextureParam grainParams[kGrainParamCount] = {
        { clampFinite (params.position, 0.0f, 1.0f), spread },
        { std::min (std::isfinite (params.size) ? std::clamp (params.size, 0.0f, 1.0f) : 0.5f, 0.97f), spread },
        { std::isfinite (params.texture) ? std::clamp (params.texture, 0.0f, 1.0f) : 0.5f, spread },
        { clampFinite (params.pitch, -24.0f, 24.0f), spread },
    };
    const std::int32_t seedMode = std::clamp (params.seedMode, 0, 2);
    const int sourceMode = seedMode == 1 ? GrainTriggerSource::kGatedMode : GrainTriggerSource::kFreeMode;
    // Free mode hands the trigger source no gate; onset and clock modes pass this call's flags,
    // though only onset mode selects the gated source.
    const std::uint8_t* gate = seedMode == 0 ? nullptr : gateFlags.data();
    // The gate length in internal frames grows with distance from the middle density: 0.012 ×
    // 48000 = 576 frames at 0.5, and 0.252 × 48000 = 12096 frames at 0 or 1.
    double gateFrames = (0.012 + 0.24 * std::min (1.0, 2.0 * std::abs (static_cast<double> (density) - 0.5))) * internalRate;

    std::array<std::int32_t, kMaxOnsets> onsets {};
    int onsetCount = 0;
    if (seedMode == 1)
    {
        onsetCount = std::clamp (params.onsetCount, 0, kMaxOnsets);
        std::copy (params.onsets.begin(), params.onsets.begin() + onsetCount, onsets.begin());
        // Sorting lets the frame loop walk the onsets once with one cursor. Duplicates give a
        // single trigger, negative frames give none, and frames at or past count give none in this
        // call.
        std::sort (onsets.begin(), onsets.begin() + onsetCount);
    }
    int nextOnset = 0;

    // Divisions of 0.0001 beats or less, and NaN, which fails the comparison, fall back to half a
    // beat.
    const double division = params.clockBeats > 0.0001f ? static_cast<double> (params.clockBeats) : 0.5;
    bool clocked = seedMode == 2 && params.running;
    if (clocked)
    {
        // The division index is linear in the frame, so its ends bound the whole call.
        const double first = (params.beatPosition) / division;
        const double last = (static_cast<double> (count - 1) * params.beatsPerSample + params.beatPosition) / division;
        clocked = std::abs (first) < kLargestDivisionIndex && std::abs (last) < kLargestDivisionIndex;
    }
    if (! clocked)
        lastDivisionIndex = -1;
    else
    {
        // A clock tick inside a high gate only prolongs it, so a gate as long as the division
        // (252 ms against the 250 ms of "1/8" at 120 bpm) would give one grain per transport
        // start. The gate falls halfway to the next tick instead.
        const double tickFrames = division / std::abs (params.beatsPerSample) * static_cast<double> (inputStep);
        // tickFrames is the division in internal frames. At 120 bpm and 48 kHz a frame is 2/48000
        // beats, so 0.5 beats is 12000 host frames, or 12000 internal frames at inputStep 1. That
        // is below twice a 12096-frame gate, so the gate becomes 6000.
        if (tickFrames < 2.0 * gateFrames)
            gateFrames = std::max (1.0, 0.5 * tickFrames);
    }
    const auto gateLength = static_cast<std::int32_t> (gateFrames);

    const bool freeze = params.freeze;
    for (int j = 0; j < count; ++j)
    {
        bool trigger = false;
        while (nextOnset < onsetCount && onsets[(std::size_t) nextOnset] <= j)
            trigger = onsets[(std::size_t) nextOnset++] == j || trigger;
        if (clocked)
        {
            const double beats = static_cast<double> (j) * params.beatsPerSample + params.beatPosition;
            // The 1e-9 lifts a quotient that rounding left just under a whole division onto it, so
            // the tick is not a frame late.
            const auto d = static_cast<std::int64_t> (std::floor (beats / division + 1.0e-9));
            if (d != lastDivisionIndex)
            {
                lastDivisionIndex = d;
                trigger = true;
            }
        }
        if (trigger)
            gateCounter = gateLength;

        const StereoFrame current { finiteSample (inLeft[j]), finiteSample (inRight[j]) };
        inputPhase += inputStep;
        // This is a while loop because a host below 48 kHz can yield two internal frames from one
        // host frame.
        while (inputPhase >= 1.0f)
        {
            inputPhase -= 1.0f;
            // w places the internal frame between the previous and current host samples. For
            // example, phase 0.9 plus step 0.5 leaves 0.4, so w = 0.6 of the way from previous to
            // current.
            const float w = 1.0f - inputPhase;
            auto& frame = inputBlock[(std::size_t) blockFill];
            frame.left = previousInput.left + (current.left - previousInput.left) * w;
            frame.right = previousInput.right + (current.right - previousInput.right) * w;
            freezeFlags[(std::size_t) blockFill] = freeze ? 1 : 0;
            // Rising and falling mark the first frame of a change, judged by bit 0 of the previous
            // frame's flags.
            const bool wasHigh = (lastGateFlags & 1) != 0;
            std::uint8_t flags = 0;
            if (gateCounter >= 1)
            {
                --gateCounter;
                flags = wasHigh ? gateFlags::kHigh : gateFlags::kRising;
            }
            else
                flags = wasHigh ? gateFlags::kFalling : gateFlags::kLow;
            gateFlags[(std::size_t) blockFill] = lastGateFlags = flags;
            if (++blockFill == kBlockFrames)
            {
                blockFill = 0;
                processBlock (sourceMode, gate, freezeFlags.data(), density, grainParams, inputBlock.data(),
                              outputBlock.data());
                pushBlockToRing();
            }
        }
        previousInput = current;

        // Hermite interpolation needs four ring frames; below that the output is silent and the
        // read position does not move.
        if (ringFill < 4)
        {
            outLeft[j] = outRight[j] = 0.0f;
            continue;
        }
        const auto at = [this] (int offset) { return (ringRead + offset) & kRingMask; };
        const auto i0 = (std::size_t) at (-1), i1 = (std::size_t) at (0), i2 = (std::size_t) at (1),
                   i3 = (std::size_t) at (2);
        outLeft[j] = interpolateHermite (ringLeft[i0], ringLeft[i1], ringLeft[i2], ringLeft[i3], readFraction);
        outRight[j] = interpolateHermite (ringRight[i0], ringRight[i1], ringRight[i2], ringRight[i3], readFraction);
        // Ring frames are consumed at outputStep per host frame, on average the rate at which
        // blocks produce them, so ringFill stays near its head start.
        readFraction += outputStep;
        while (readFraction >= 1.0f)
        {
            readFraction -= 1.0f;
            ringRead = (ringRead + 1) & kRingMask;
            --ringFill;
        }
    }
}
} // namespace velmora
