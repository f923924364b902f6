#include "engine/EffectsChain.h"

#include <algorithm>

namespace velmora
{
EffectsChain::EffectsChain() = default;

EffectsChain::~EffectsChain() = default;

void EffectsChain::prepare (double sampleRate, int maxBlockSize)
{
    rate = sampleRate > 1.0 ? sampleRate : 48000.0;
    const auto size = (size_t)std::max (maxBlockSize, 0) + scratchMargin;
    scratchLeft.assign (size, 0.0f);
    scratchRight.assign (size, 0.0f);
    reset();
}

void EffectsChain::reset()
{
    std::fill (scratchLeft.begin(), scratchLeft.end(), 0.0f);
    std::fill (scratchRight.begin(), scratchRight.end(), 0.0f);
}
} // namespace velmora
