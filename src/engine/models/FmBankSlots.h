#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace velmora
{
// A packed 4096-byte FM bank handed from the message thread to the audio thread without a lock,
// through three slots: the writer owns one, the reader owns one, and the third holds the newest
// bank between them. The writer fills its own slot and swaps it into the middle; the reader swaps
// the middle for its own slot when a new bank is marked there. Neither ever touches the slot the
// other holds, so a bank loaded while the audio thread is still unpacking the previous one can
// never tear it. One writer thread and one reader thread.
class FmBankSlots
{
public:
    static constexpr int kBankBytes = 4096;
    using Bank = std::array<std::uint8_t, kBankBytes>;

    // Message thread.
    void load (const std::uint8_t* bank);

    // Audio thread: the newest bank when one arrived since the last call (the reader now holds
    // it), else null.
    const Bank* takePending();
    // Audio thread: a bank has been loaded, whether or not it has been taken yet.
    bool hasBank() const { return holding || (middle.load (std::memory_order_acquire) & kFresh) != 0; }
    // Audio thread: the bank the reader holds, the newest one taken; only meaningful once a bank
    // has been taken.
    const Bank& current() const { return slots[static_cast<std::size_t> (readSlot)]; }

private:
    // The middle word: a slot index, with this bit set when the writer put a bank there that the
    // reader has not taken yet.
    static constexpr int kFresh = 4;

    std::array<Bank, 3> slots{};
    int writeSlot = 0;
    std::atomic<int> middle{1};
    int readSlot = 2;
    bool holding = false;
};
} // namespace velmora
