/*
 * Builds a drawing row from the FM voice's routing table: six modulator masks, the carrier mask,
 * and the feedback operator moved from zero-based to 1..6.
 */
#include "gui/look/FmAlgorithms.h"

#include "engine/FmVoiceTables.h"

#include <algorithm>

namespace velmora
{
FmAlgorithms::Row FmAlgorithms::row (int algorithm)
{
    const auto& routing = kFmRoutings[std::clamp (algorithm, 0, kCount - 1)];
    Row bytes{};
    std::copy (routing.modulators.begin(), routing.modulators.end(), bytes.begin());
    bytes[6] = routing.carriers;
    bytes[7] = static_cast<std::uint8_t> (routing.feedbackOperator + 1);
    return bytes;
}
} // namespace velmora
