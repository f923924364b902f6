#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace velmora
{
// Two slots of a packed 4096-byte FM bank, handed from the message thread to the audio thread
// without a lock: the writer fills the slot that is not current, makes it current and raises the
// pending flag; the audio thread takes the flag and reads the current slot.
class FmBankSlots
{
public:
    static constexpr int kBankBytes = 4096;
    using Bank = std::array<std::uint8_t, kBankBytes>;

    // Message thread.
    void load (const std::uint8_t* bank);

    // Audio thread: the newly loaded bank when one is pending (clearing the flag), else null.
    const Bank* takePending();
    bool hasBank() const { return present.load (std::memory_order_acquire); }
    // The newest bank; only meaningful once hasBank() is true.
    const Bank& current() const { return slots[static_cast<std::size_t> (index.load (std::memory_order_acquire))]; }

private:
    std::array<Bank, 2> slots{};
    std::atomic<int> index{0};
    std::atomic<bool> present{false};
    std::atomic<bool> pending{false};
};
} // namespace velmora
