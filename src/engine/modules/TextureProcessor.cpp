#include "engine/modules/TextureProcessor.h"

#include <algorithm>

namespace velmora
{
TextureProcessor::TextureProcessor() = default;

TextureProcessor::~TextureProcessor() = default;

void TextureProcessor::prepare (double sampleRate, int)
{
    rate = sampleRate > 1.0 ? sampleRate : 48000.0;
}

void TextureProcessor::process (const float*, const float*, float* outLeft, float* outRight, int count,
                                const TextureParams&) noexcept
{
    if (count < 1)
        return;
    std::fill (outLeft, outLeft + count, 0.0f);
    std::fill (outRight, outRight + count, 0.0f);
}
} // namespace velmora
