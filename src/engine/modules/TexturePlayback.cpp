/*
 * Runs one memory mode of the texture effect frame by frame: each input frame is recorded into the
 * sample memory, honouring its freeze flag, and the grain pool then plays from that memory into
 * the output frame. The half-rate path splits the block into even pieces, decimates the triggers
 * and the input by two, runs the same record-then-play loop on the half-rate frames, and
 * up-samples the result back. init must run before any render, since it binds the memory the loop
 * records into.
 */
#include "engine/modules/TexturePlayback.h"

#include <algorithm>
#include <array>

namespace velmora
{
void TexturePlayback::init (std::uint8_t* const* parts, SampleMemory::Format format, std::int32_t capacity,
                            float poolRate) noexcept
{
    memory.bind (parts, format, capacity);
    memory.reset();
    pool.prepare (poolRate);
    inputLimiter.init (0.5f, 1.0f / 48000.0f, 0.95f);
    downsamplerLeft.reset();
    downsamplerRight.reset();
    upsamplerLeft.reset();
    upsamplerRight.reset();
}

void TexturePlayback::restart() noexcept
{
    memory.reset();
    pool.clear();
    // The resamplers still hold the end of what this mode heard and played when it was last
    // selected: the down-sampler would write it into the fresh memory, the up-sampler would play
    // the old grains' tail. A restart starts from silence, so they start over too.
    downsamplerLeft.reset();
    downsamplerRight.reset();
    upsamplerLeft.reset();
    upsamplerRight.reset();
}

void TexturePlayback::render (const GrainTrigger* triggers, const std::uint8_t* freezeFlags,
                              const TextureParam* params, const StereoFrame* input, StereoFrame* output,
                              int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        StereoFrame x = input[i];
        inputLimiter.process (&x, 1);
        // Cleared before the pool writes its grains into it.
        output[i] = {};
        // The frame is recorded before the pool plays, so a grain can reach the newest sample.
        memory.record (x, freezeFlags[i] != 0);
        pool.process (memory, triggers[i], params, output[i]);
    }
}

void TexturePlayback::renderHalfRate (const GrainTrigger* triggers, const std::uint8_t* freezeFlags,
                                      const TextureParam* params, const StereoFrame* input,
                                      StereoFrame* output, int n) noexcept
{
    for (int done = 0; done + 1 < n; done += kBlockFrames)
    {
        // Masking the low bit keeps each piece even for the 2:1 resampling; an n of 70 goes as 32,
        // 32 and 6, while an n of 0 or 1 renders nothing.
        const int piece = std::min (kBlockFrames, n - done) & ~1;
        renderHalfRatePiece (triggers + done, freezeFlags + done, params, input + done, output + done, piece);
    }
}

void TexturePlayback::renderHalfRatePiece (const GrainTrigger* triggers, const std::uint8_t* freezeFlags,
                                           const TextureParam* params, const StereoFrame* input,
                                           StereoFrame* output, int n) noexcept
{
    constexpr int kHalf = kBlockFrames / 2;
    const int half = n / 2;

    std::array<GrainTrigger, kHalf> halfTriggers {};
    decimateTriggers (triggers, halfTriggers.data(), n);

    std::array<float, kBlockFrames> left {}, right {};
    for (int i = 0; i < n; ++i)
    {
        left[(size_t) i] = input[i].left;
        right[(size_t) i] = input[i].right;
    }
    std::array<float, kHalf> halfLeft {}, halfRight {};
    downsamplerLeft.process (left.data(), halfLeft.data(), n);
    downsamplerRight.process (right.data(), halfRight.data(), n);

    for (int i = 0; i < half; ++i)
    {
        // One half-rate frame stands for two input frames, so either flag freezes it.
        const bool frozen = freezeFlags[2 * i] != 0 || freezeFlags[2 * i + 1] != 0;
        StereoFrame out;
        memory.record ({ halfLeft[(size_t) i], halfRight[(size_t) i] }, frozen);
        // The played frame overwrites the half-rate input in place; that input is already recorded
        // and no longer needed.
        pool.process (memory, halfTriggers[(size_t) i], params, out);
        halfLeft[(size_t) i] = out.left;
        halfRight[(size_t) i] = out.right;
    }

    // The full-rate planar buffers are reused as the up-sampler's output before being written back
    // as stereo frames.
    upsamplerLeft.process (halfLeft.data(), left.data(), half);
    upsamplerRight.process (halfRight.data(), right.data(), half);
    for (int i = 0; i < n; ++i)
        output[i] = { left[(size_t) i], right[(size_t) i] };
}
} // namespace velmora
