// The lane filter's runs for the "Clean" type (see VoiceFilterLaneRuns.h).
#include "engine/modules/VoiceFilterLaneRuns.h"

namespace velmora::filterlanes
{
constexpr LaneRunTable kCleanRuns = makeLaneRuns<2>();

template <>
const LaneRunTable& laneRunsOf<2>() noexcept
{
    return kCleanRuns;
}
} // namespace velmora::filterlanes
