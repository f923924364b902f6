#pragma once

#include <cstddef>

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

private:
    float& storage;
    float value;
    float increment;
};
} // namespace velmora
