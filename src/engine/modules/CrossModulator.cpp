#include "engine/modules/CrossModulator.h"

#include <algorithm>

namespace velmora
{
CrossModulator::CrossModulator() = default;

CrossModulator::~CrossModulator() = default;

void CrossModulator::prepare (double sampleRate, int)
{
    rate = sampleRate > 1.0 ? sampleRate : 48000.0;
}

void CrossModulator::process (const float*, const float*, float* outLeft, float* outRight, int count, float,
                              float) noexcept
{
    if (count < 1)
        return;
    std::fill (outLeft, outLeft + count, 0.0f);
    std::fill (outRight, outRight + count, 0.0f);
}
} // namespace velmora
