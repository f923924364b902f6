// The lane filter's runs for the "Ladder 24" type (see VoiceFilterLaneRuns.h).
#include "engine/modules/VoiceFilterLaneRuns.h"

namespace velmora::filterlanes
{
constexpr LaneRunTable kLadder24Runs = makeLaneRuns<0>();

template <>
const LaneRunTable& laneRunsOf<0>() noexcept
{
    return kLadder24Runs;
}
} // namespace velmora::filterlanes
