#include "engine/modules/TextureProcessorImpl.h"

#include <cstring>

namespace velmora
{
namespace
{
/** A gain that moves linearly from where it stood to its target across the block. */
inline void rampGain (StereoFrame* frames, int n, float& gain, float target) noexcept
{
    const float step = (target - gain) / static_cast<float> (n);
    float g = gain;
    for (int k = 0; k < n; ++k)
    {
        g += step;
        frames[k].left *= g;
        frames[k].right *= g;
    }
    gain = g;
}
} // namespace

void TextureProcessor::Impl::init() noexcept
{
    clean.init (parts.data(), SampleMemory::Format::linear16, kCleanCapacity, 48000.0f);
    tape.init (parts.data(), SampleMemory::Format::packed12, kTapeCapacity, 24000.0f);
    wetGain = 0.0f;
    setPlaybackMode (kCleanPlayback);
}

void TextureProcessor::Impl::setPlaybackMode (std::int32_t mode) noexcept
{
    playbackMode = mode == kTapePlayback ? kTapePlayback : kCleanPlayback;
    // Both memories share the arena: either restart clears it whole, a plain clear of 768 KiB on
    // the audio thread when the mode changes.
    (playbackMode == kCleanPlayback ? clean : tape).restart();
    const float r = kInternalRate;
    limiterA.init (0.5f, 1.0f / (4.0f * r), 0.9f);
    limiterB.init (0.5f, 1.0f / (6.0f * r), 0.9f);
    triggerSource.init (r);
    outputFade = 0.0f;
}

void TextureProcessor::Impl::processBlock (int sourceMode, const std::uint8_t* gate, const std::uint8_t* freeze,
                                           float density, const TextureParam* params, const StereoFrame* input,
                                           StereoFrame* output) noexcept
{
    GrainTrigger triggers[kBlockFrames];
    triggerSource.process (sourceMode, gate, density, triggers);
    if (playbackOverride != nullptr)
        playbackOverride (playbackContext, triggers, freeze, params, input, output, kBlockFrames);
    else if (playbackMode == kTapePlayback)
        tape.renderHalfRate (triggers, freeze, params, input, output, kBlockFrames);
    else
        clean.render (triggers, freeze, params, input, output, kBlockFrames);

    rampGain (output, kBlockFrames, wetGain, kWetGain);
    limiterA.process (output, kBlockFrames);
    rampGain (output, kBlockFrames, outputFade, 1.0f);
    limiterB.process (output, kBlockFrames);
}
} // namespace velmora
