#include "engine/models/MacroOscillatorVoice.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <array>

namespace
{
TEST (MacroOscillatorVoice, TakesABankBeforeAndAfterPreparingWithoutAllocatingOnTheAudioPath)
{
    std::array<std::uint8_t, 4096> bank;
    bank.fill (7);
    velmora::MacroOscillatorVoice voice;
    voice.loadFmBank (bank.data());
    voice.prepare (0.0); // 1 or less means 48000
    voice.prepare (96000.0);
    voice.loadFmBank (bank.data());
    velmora::test::AllocationCounter allocations;
    voice.noteOff();
    voice.loadFmBank (bank.data());
    EXPECT_EQ (allocations.count(), 0);
}
} // namespace
