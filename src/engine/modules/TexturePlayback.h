#pragma once

#include "engine/modules/GrainPool.h"
#include "engine/modules/GrainTriggerSource.h"
#include "engine/modules/HalfRateResampler.h"
#include "engine/modules/SampleMemory.h"

#include <cstdint>

namespace velmora
{
/** One memory mode of the texture effect: a sample memory that records the effect's input and a
    grain pool that plays it back. "Clean" runs at the block's rate on a 16-bit memory behind an
    input limiter; "Tape" runs the same loop at half the rate on a 12-bit memory, between a 2:1
    down-sampler and a 1:2 up-sampler, and records without limiting. */
class TexturePlayback
{
public:
    static constexpr int kBlockFrames = 32;

    /** Binds and clears the memory, prepares the pool at poolRate (the rate of the frame loop),
        and starts the limiter and the resamplers afresh. */
    void init (std::uint8_t* const* parts, SampleMemory::Format format, std::int32_t capacity,
               float poolRate) noexcept;

    /** What selecting this mode does: silence in the memory, every grain silent and the
        resamplers empty, so nothing recorded or played before reaches the new start. The limiter
        and the pool's count of frames since a trigger carry on. */
    void restart() noexcept;

    /** "Clean": n frames of input recorded through the limiter, n frames of grains written to
        output. params holds kGrainParamCount entries. */
    void render (const GrainTrigger* triggers, const std::uint8_t* freezeFlags, const TextureParam* params,
                 const StereoFrame* input, StereoFrame* output, int n) noexcept;

    /** "Tape": the same arguments at the block's rate, with the frame loop on every second frame.
        n even; taken in pieces of at most kBlockFrames. */
    void renderHalfRate (const GrainTrigger* triggers, const std::uint8_t* freezeFlags, const TextureParam* params,
                         const StereoFrame* input, StereoFrame* output, int n) noexcept;

    SampleMemory memory;
    GrainPool pool;
    TextureLimiter inputLimiter;
    Downsampler2x downsamplerLeft, downsamplerRight;
    Upsampler2x upsamplerLeft, upsamplerRight;

private:
    void renderHalfRatePiece (const GrainTrigger* triggers, const std::uint8_t* freezeFlags,
                              const TextureParam* params, const StereoFrame* input, StereoFrame* output,
                              int n) noexcept;
};
} // namespace velmora
