#include "processor/Roll.h"

#include <bit>

namespace velmora
{
char rollCellLetter (std::uint8_t mask)
{
    const auto fingers = static_cast<unsigned> (mask & 0x1fu);
    if (fingers == 0)
        return ' ';
    if (std::popcount (fingers) > 1)
        return 'P';
    if (fingers == Roll::index)
        return 'I';
    if (fingers == Roll::middle)
        return 'M';
    return 'T';
}

void packRoll (const RollRow& row, Roll& roll)
{
    roll.steps = row.steps;

    // Letters stop at the end of the row's text; the rest are derived from the masks.
    bool ended = row.fingers == nullptr;
    for (std::size_t i = 0; i < roll.fingers.size(); ++i)
    {
        ended = ended || row.fingers[i] == '\0';
        roll.fingers[i] = ended ? rollCellLetter (roll.steps[i]) : row.fingers[i];
    }

    roll.len = row.length == 6 ? 6 : 8;
}

Roll packRoll (const RollRow& row)
{
    Roll roll;
    packRoll (row, roll);
    return roll;
}
} // namespace velmora
