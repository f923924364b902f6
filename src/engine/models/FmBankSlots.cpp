#include "engine/models/FmBankSlots.h"

#include <cstring>

namespace velmora
{
void FmBankSlots::load (const std::uint8_t* bank)
{
    const int slot = 1 - index.load (std::memory_order_relaxed);
    std::memcpy (slots[static_cast<std::size_t> (slot)].data(), bank, kBankBytes);
    index.store (slot, std::memory_order_release);
    present.store (true, std::memory_order_release);
    pending.store (true, std::memory_order_release);
}

const FmBankSlots::Bank* FmBankSlots::takePending()
{
    if (!pending.exchange (false, std::memory_order_acq_rel))
        return nullptr;
    return &slots[static_cast<std::size_t> (index.load (std::memory_order_acquire))];
}
} // namespace velmora
