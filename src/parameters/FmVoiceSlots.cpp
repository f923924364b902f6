/*
 * Keeps two copies of the voice as arrays of 32-bit atomics: set fills the idle slot and publishes
 * it through index and changes, current reads on the writer's thread, and copyCurrent lets the
 * audio thread copy without waiting and reject a copy that a write overlapped.
 */
#include "parameters/FmVoiceSlots.h"

#include <algorithm>
#include <cstring>

namespace velmora
{
FmVoiceSlots::FmVoiceSlots()
{
    FmVoiceData init;
    makeInitFmVoice (init);
    store (slots[0], init);
    store (slots[1], init);
}

void FmVoiceSlots::store (Slot& slot, const FmVoiceData& voice)
{
    std::array<std::uint32_t, kWords> words{};
    // 166 bytes fill 42 words except the last two bytes, which stay zero and load drops.
    std::memcpy (words.data(), voice.bytes.data(), FmVoiceData::kSize);
    for (int i = 0; i < kWords; ++i)
        slot[static_cast<std::size_t> (i)].store (words[static_cast<std::size_t> (i)], std::memory_order_relaxed);
}

void FmVoiceSlots::load (const Slot& slot, FmVoiceData& voice)
{
    std::array<std::uint32_t, kWords> words{};
    for (int i = 0; i < kWords; ++i)
        words[static_cast<std::size_t> (i)] = slot[static_cast<std::size_t> (i)].load (std::memory_order_relaxed);
    std::memcpy (voice.bytes.data(), words.data(), FmVoiceData::kSize);
}

void FmVoiceSlots::set (const FmVoiceData& voice)
{
    // XOR 1 flips 0 and 1, so the write goes to the slot readers are not directed to now.
    const int target = index.load (std::memory_order_relaxed) ^ 1;
    // A reader may still be copying this slot from before the previous switch; the fence makes
    // sure that if it sees any byte written here, it also sees the counter raised by that switch.
    std::atomic_thread_fence (std::memory_order_release);
    store (slots[static_cast<std::size_t> (target)], voice);
    index.store (target, std::memory_order_release);
    changes.fetch_add (1, std::memory_order_release);
}

void FmVoiceSlots::setByte (int op, int parameter, int value)
{
    if (op < 0 || op >= FmVoiceData::kOperators || parameter < 0 || parameter >= FmVoiceData::kOperatorBytes)
        return;
    FmVoiceData voice = current();
    // The whole voice is read and rewritten, which relies on a single writer; e.g. op 0, parameter
    // 16 lands at 105 + 16 = 121, OP1's output level.
    voice[static_cast<std::size_t> (FmVoiceData::operatorOffset (op) + parameter)] =
        static_cast<std::uint8_t> (std::clamp (value, 0, 127));
    set (voice);
}

FmVoiceData FmVoiceSlots::current() const
{
    FmVoiceData voice;
    load (slots[static_cast<std::size_t> (index.load (std::memory_order_acquire))], voice);
    return voice;
}

bool FmVoiceSlots::copyCurrent (FmVoiceData& out) const
{
    const int before = changes.load (std::memory_order_acquire);
    FmVoiceData copy;
    load (slots[static_cast<std::size_t> (index.load (std::memory_order_acquire))], copy);
    // Pairs with the release fence in set: if any word just loaded came from a later write, the
    // re-read of changes below differs from before and the copy is dropped.
    std::atomic_thread_fence (std::memory_order_acquire);
    if (changes.load (std::memory_order_relaxed) != before)
        return false;
    out = copy;
    return true;
}
} // namespace velmora
