#pragma once

#include <vector>

namespace velmora
{
// The master effects chain that follows the string voices. Both editions hold one; only the
// instrument edition runs it.
class EffectsChain
{
public:
    EffectsChain();
    ~EffectsChain();
    EffectsChain (const EffectsChain&) = delete;
    EffectsChain& operator= (const EffectsChain&) = delete;

    // Sizes the chain for the rate and the largest block, then resets it. Allocates; called
    // from preparation only.
    void prepare (double sampleRate, int maxBlockSize);
    // Clears every stage's state.
    void reset();

    double sampleRate() const { return rate; }
    int scratchSize() const { return (int)scratchLeft.size(); }

private:
    static constexpr int scratchMargin = 16;

    double rate = 48000.0;
    std::vector<float> scratchLeft, scratchRight;
};
} // namespace velmora
