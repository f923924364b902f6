#include "engine/models/FmBankSlots.h"

#include <gtest/gtest.h>

namespace fmBankSlotsTest
{
namespace
{
using Bank = velmora::FmBankSlots::Bank;

Bank filledBank (std::uint8_t value)
{
    Bank bank;
    bank.fill (value);
    return bank;
}

TEST (FmBankSlots, EachLoadFillsTheIdleSlotAndIsTakenOnce)
{
    velmora::FmBankSlots slots;
    EXPECT_FALSE (slots.hasBank());
    EXPECT_EQ (slots.takePending(), nullptr);

    const auto first = filledBank (1);
    slots.load (first.data());
    EXPECT_TRUE (slots.hasBank());
    const auto* taken = slots.takePending();
    ASSERT_NE (taken, nullptr);
    EXPECT_EQ (*taken, first);
    EXPECT_EQ (slots.takePending(), nullptr) << "one load is picked up once";

    // The audio side may still be reading the first bank: the second goes to the other slot.
    const auto second = filledBank (2);
    slots.load (second.data());
    EXPECT_EQ (*taken, first);
    const auto* next = slots.takePending();
    ASSERT_NE (next, nullptr);
    EXPECT_NE (next, taken);
    EXPECT_EQ (*next, second);
    EXPECT_EQ (slots.current(), second);
}

TEST (FmBankSlots, LoadsWhileTheReaderHoldsABankNeverTouchItAndTheNewestWins)
{
    velmora::FmBankSlots slots;
    slots.load (filledBank (1).data());
    const auto* held = slots.takePending();
    ASSERT_NE (held, nullptr);

    // The audio side is still unpacking bank 1: any number of loads leave it alone.
    for (std::uint8_t value = 2; value <= 5; ++value)
    {
        slots.load (filledBank (value).data());
        EXPECT_EQ (*held, filledBank (1)) << "load " << (int) value;
    }
    const auto* newest = slots.takePending();
    ASSERT_NE (newest, nullptr);
    EXPECT_EQ (*newest, filledBank (5));
    EXPECT_EQ (slots.takePending(), nullptr);
    EXPECT_EQ (slots.current(), filledBank (5));
}
} // namespace
} // namespace fmBankSlotsTest
