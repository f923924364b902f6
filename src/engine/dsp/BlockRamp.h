#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace velmora
{
/** A parameter ramped over one engine block: from the value it reached at the end of the previous
    block toward the target, in equal steps, so the block's last sample reaches the target. The
    value reached is stored back when the ramp goes out of scope. */
class BlockRamp
{
public:
    BlockRamp (float& stored, float target, std::size_t size) noexcept
        : storage (stored),
          value (stored),
          increment (size > 0 ? (target - stored) / static_cast<float> (size) : 0.0f)
    {
    }
    ~BlockRamp() { storage = value; }
    BlockRamp (const BlockRamp&) = delete;
    BlockRamp& operator= (const BlockRamp&) = delete;

    float next() noexcept
    {
        value += increment;
        return value;
    }

    /** Before the first next(): whether every sample of the block takes the first one's value.
        A ramp that has arrived rarely steps by exactly 0 (the block's sum of steps lands an ulp
        or so off its target, and the next block's step is too small to move it); once a step
        leaves the first value's bits unchanged, every later step does too. */
    bool still() const noexcept
    {
        const float first = value + increment;
        return std::bit_cast<std::uint32_t> (first + increment) == std::bit_cast<std::uint32_t> (first);
    }

private:
    float& storage;
    float value;
    float increment;
};
} // namespace velmora
