#include "engine/modules/VoiceFilterLanes.h"

#include "engine/modules/VoiceFilterLaneRuns.h"

#include <algorithm>
#include <array>

namespace velmora
{
void VoiceFilterLanes::process (float* io, int stride, const VoiceFilterChain* chains, int count,
                                const SoundPatch& p, bool allowEightWide) noexcept
{
    count = std::min (count, kMaxChains);
    if (count <= 0)
        return;
    // As processRun takes them.
    const int type = p.filterType == 1 || p.filterType == 2 || p.filterType == 3 ? p.filterType : 0;
    using namespace filterlanes;
    const unsigned stages = (p.highPass > 0.0f ? kLaneHighPass : 0u) | (p.grit > 0.0f ? kLaneGrit : 0u)
                            | (p.saturation > 0.0f ? kLaneSaturation : 0u)
                            | (chains[0].coefficients[0].dark > 0.0f ? kLaneDark : 0u);
    if (count == 1)
    {
        // A lone chain gains nothing from lanes: the scalar filter, stretch by stretch, over
        // contiguous copies of its samples.
        const auto& chain = chains[0];
        std::array<float, 256> samples;
        for (int r = -1; r < chain.renewals; ++r)
        {
            const int from = r < 0 ? 0 : std::min (chain.renewalAt[r], chain.length);
            const int to = r + 1 < chain.renewals ? std::min (chain.renewalAt[r + 1], chain.length) : chain.length;
            for (int start = from; start < to; start += (int) samples.size())
            {
                const int n = std::min (to - start, (int) samples.size());
                float* at = io + (size_t) start * (size_t) stride;
                for (int i = 0; i < n; ++i)
                    samples[(size_t) i] = at[(size_t) i * (size_t) stride];
                VoiceFilter::processRun (samples.data(), n, *chain.state, chain.coefficients[r + 1], p);
                for (int i = 0; i < n; ++i)
                    at[(size_t) i * (size_t) stride] = samples[(size_t) i];
            }
        }
        return;
    }
    const LaneRunTable& runs = type == 1 ? laneRunsOf<1>() : type == 2 ? laneRunsOf<2>() : type == 3 ? laneRunsOf<3>()
                                                                                          : laneRunsOf<0>();
#if defined(__GNUC__) && defined(__x86_64__)
    // Up to four chains fill one four-float register as well; five to eight go in one eight-float
    // register in place of two. (Beyond eight, two would reach past a stride of 12.)
    if (allowEightWide && processorHasAvx() && count > (int) kFloat4Width && count <= 8)
    {
        runs.eightWide[stages] (io, stride, chains, count);
        return;
    }
#else
    (void) allowEightWide;
#endif
    const int vectors = (count + (int) kFloat4Width - 1) / (int) kFloat4Width;
    runs.fourWide[(size_t) vectors - 1][stages] (io, stride, chains, count);
}
} // namespace velmora
