// The lane filter's runs for the "OTA 24" type (see VoiceFilterLaneRuns.h).
#include "engine/modules/VoiceFilterLaneRuns.h"

namespace velmora::filterlanes
{
constexpr LaneRunTable kOta24Runs = makeLaneRuns<3>();

template <>
const LaneRunTable& laneRunsOf<3>() noexcept
{
    return kOta24Runs;
}
} // namespace velmora::filterlanes
