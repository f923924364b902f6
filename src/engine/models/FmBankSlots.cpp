#include "engine/models/FmBankSlots.h"

#include <cstring>

namespace velmora
{
void FmBankSlots::load (const std::uint8_t* bank)
{
    std::memcpy (slots[static_cast<std::size_t> (writeSlot)].data(), bank, kBankBytes);
    // Release publishes the copy; acquire makes sure the reader has finished with the slot that
    // comes back before it is written next time.
    const int previous = middle.exchange (writeSlot | kFresh, std::memory_order_acq_rel);
    writeSlot = previous & ~kFresh;
}

const FmBankSlots::Bank* FmBankSlots::takePending()
{
    if ((middle.load (std::memory_order_relaxed) & kFresh) == 0)
        return nullptr;
    const int taken = middle.exchange (readSlot, std::memory_order_acq_rel);
    readSlot = taken & ~kFresh;
    holding = true;
    return &slots[static_cast<std::size_t> (readSlot)];
}
} // namespace velmora
