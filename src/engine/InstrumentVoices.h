#pragma once

#include "engine/StringVoice.h"
#include "parameters/SoundPatch.h"
#include "processor/NoteEvent.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace velmora
{
// The shared burst of band-passed noise that a pick hit adds to both channels.
struct PickNoise
{
    double sampleRate = 48000.0;
    float level = 0.0f;
    float s1 = 0.0f;
    float s2 = 0.0f;
    std::uint32_t generator = 0;

    void prepare (double rate);
    // Adds count samples into left and right while the burst lasts.
    void render (float* left, float* right, int count, float chop);
};

// The six string voices of the built-in synthesizer, string 0 the lowest, with the pick noise,
// the glue compressor, the output level, a soft ceiling and the editor's scope ring.
class InstrumentVoices
{
public:
    static constexpr int numStrings = 6;
    static constexpr int kScopeSize = 2048;
    static constexpr int kMaxEvents = NoteEventList::capacity;

    // Takes the voices' rate: twice the host rate. Allocates; called from preparation only.
    void prepare (double sampleRate);
    // Sends every sounding string into a fast release.
    void releaseAll();

    // One sub-block: left and right are overwritten with count samples. Events act before the
    // sample at their offset; equal offsets keep their order.
    void renderBlock (float* left, float* right, int count, const NoteEvent* events, int eventCount,
                      const SoundPatch& params);
    void applyEvent (const NoteEvent& event, const SoundPatch& params);
    void renderSpan (float* left, float* right, int count, const SoundPatch& params);

    // The output stage's soft ceiling: unchanged up to 0.95, never beyond 1.
    static float softCeiling (float y);

    // The editor's view: the newest count samples of the left output, oldest first.
    void copyScope (float* destination, int count) const;

    std::array<StringVoice, numStrings> strings;
    PickNoise pickNoise;

    double sampleRate() const { return rate; }
    int scopeWriteIndex() const { return scopeIndex.load (std::memory_order_relaxed); }

private:
    void applyGlueAndCeiling (float* left, float* right, int count, const SoundPatch& params);

    double rate = 96000.0;
    // The editor reads the ring while the audio thread writes it: relaxed atomics, no lock.
    std::array<std::atomic<float>, kScopeSize> scope {};
    std::atomic<std::int32_t> scopeIndex { 0 };
    float glueAttack = 0.0f, glueRelease = 0.0f, glueSlowRelease = 0.0f;
    float glueFollower = 0.0f;
    float glueLastGain = 1.0f;
    std::array<int, kMaxEvents> order {};
    // The strings' filter lanes and their outputs while renderTogether takes them side by side.
    static constexpr int kLaneStride = 2 * numStrings;
    alignas (16) std::array<float, StringVoice::kRun * kLaneStride> laneIo {};
    std::array<float, 2 * StringVoice::kRun * numStrings> laneOut {};
};
} // namespace velmora
