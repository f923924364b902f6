/*
 * Tests FmVoiceSlots, which keeps the current voice in two alternating slots. set switches slots
 * and counts changes, and setByte changes one operator byte with a clamp. copyCurrent gives the
 * audio side a copy without allocating and may refuse. A stress test checks that a copy taken
 * while another thread keeps setting voices is never a mix of two writes.
 */
#include "parameters/FmVoiceSlots.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using velmora::FmVoiceData;

FmVoiceData filledVoice (std::uint8_t value)
{
    FmVoiceData voice;
    voice.bytes.fill (value);
    return voice;
}

TEST (FmVoiceSlots, StartsWithTheInitVoiceAndAlternatesSlots)
{
    velmora::FmVoiceSlots slots;
    FmVoiceData init;
    velmora::makeInitFmVoice (init);
    EXPECT_EQ (slots.current(), init);

    // Two sets bring the index back to the starting slot, and each set adds one to changeCount.
    const int index = slots.currentIndex();
    const int changes = slots.changeCount();
    slots.set (filledVoice (1));
    EXPECT_NE (slots.currentIndex(), index);
    slots.set (filledVoice (2));
    EXPECT_EQ (slots.currentIndex(), index);
    EXPECT_EQ (slots.changeCount(), changes + 2);
    EXPECT_EQ (slots.current(), filledVoice (2));

    FmVoiceData copy;
    velmora::test::AllocationCounter allocations;
    ASSERT_TRUE (slots.copyCurrent (copy));
    EXPECT_EQ (allocations.count(), 0) << "the audio side's copy";
    EXPECT_EQ (copy, filledVoice (2));
}

TEST (FmVoiceSlots, SetByteChangesOneOperatorByteClamped)
{
    velmora::FmVoiceSlots slots;
    // Values clamp to 0..127. Here 200 stores 127 at OP1's byte 105 + 16 = 121, and -4 stores 0 at
    // OP6's byte 0.
    slots.setByte (0, 16, 200);
    EXPECT_EQ (slots.current()[121], 127) << "OP1's output level";
    EXPECT_EQ (slots.changeCount(), 1);
    slots.setByte (5, 0, -4);
    EXPECT_EQ (slots.current()[0], 0) << "OP6's first EG rate";

    const auto before = slots.current();
    const int changes = slots.changeCount();
    // An operator outside 0..5 or a parameter outside 0..20 is ignored and counts no change.
    for (auto [op, parameter] : {std::pair{6, 0}, {0, 21}, {-1, 0}, {0, -1}})
        slots.setByte (op, parameter, 50);
    EXPECT_EQ (slots.current(), before);
    EXPECT_EQ (slots.changeCount(), changes);
}

// Every voice the writer sets has all bytes equal; a copy mixing two writes would not.
TEST (FmVoiceSlotsStress, AudioSideNeverTakesATornVoice)
{
    velmora::FmVoiceSlots slots;
    slots.set (filledVoice (0));
    std::atomic<bool> done{false};
    std::thread writer (
        [&]
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (300);
            for (int k = 1; std::chrono::steady_clock::now() < end; ++k)
                slots.set (filledVoice (static_cast<std::uint8_t> (k)));
            done = true;
        });

    int taken = 0, refused = 0, torn = 0;
    FmVoiceData voice = filledVoice (0);
    while (!done)
    {
        // A refused copy leaves voice holding the previous copy, which is still uniform.
        if (slots.copyCurrent (voice))
            ++taken;
        else
            ++refused;
        for (auto b : voice.bytes)
            if (b != voice.bytes[0])
            {
                ++torn;
                break;
            }
    }
    writer.join();
    EXPECT_EQ (torn, 0) << "taken " << taken << ", refused " << refused;
    EXPECT_GT (taken, 0);
}
} // namespace
