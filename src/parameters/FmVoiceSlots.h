#pragma once

#include "parameters/FmVoiceData.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace velmora
{
// The current FM voice, handed from the message thread to the audio thread without a lock. The
// writer fills the slot that is not current, then switches the index, then raises the change
// counter. A reader checks the counter before and after its copy: when a write overtook it the
// copy may mix two voices, so it is thrown away and the reader keeps the voice it had.
class FmVoiceSlots
{
public:
    FmVoiceSlots();

    // Writer side (message thread or the state-restoring thread, one at a time).
    void set (const FmVoiceData& voice);
    // Changes one operator byte (operator 0 = OP1, parameter 0..20) of the current voice; an
    // index outside its range changes nothing, the value is clamped to 0..127.
    void setByte (int op, int parameter, int value);

    // A copy of the current voice, for the writer's own thread (saving state, the editor).
    FmVoiceData current() const;
    int currentIndex() const { return index.load (std::memory_order_acquire); }
    // Raised once per change; the editor polls it to redraw.
    int changeCount() const { return changes.load (std::memory_order_acquire); }

    // Audio side, wait-free: copies the current voice into out and returns true, or leaves out
    // untouched and returns false when a change overtook the copy.
    bool copyCurrent (FmVoiceData& out) const;

private:
    // The slots are read while they may be written, so they are atomics, copied with relaxed
    // accesses and ordered by the counter.
    static constexpr int kWords = (FmVoiceData::kSize + 3) / 4;
    using Slot = std::array<std::atomic<std::uint32_t>, kWords>;

    static void store (Slot& slot, const FmVoiceData& voice);
    static void load (const Slot& slot, FmVoiceData& voice);

    std::array<Slot, 2> slots;
    std::atomic<int> index{0};
    std::atomic<int> changes{0};
};
} // namespace velmora
