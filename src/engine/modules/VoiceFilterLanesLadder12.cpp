// The lane filter's runs for the "Ladder 12" type (see VoiceFilterLaneRuns.h).
#include "engine/modules/VoiceFilterLaneRuns.h"

namespace velmora::filterlanes
{
constexpr LaneRunTable kLadder12Runs = makeLaneRuns<1>();

template <>
const LaneRunTable& laneRunsOf<1>() noexcept
{
    return kLadder12Runs;
}
} // namespace velmora::filterlanes
