#include "engine/InstrumentVoices.h"
#include "engine/EffectsChain.h"

#include <gtest/gtest.h>

namespace velmora
{
namespace
{
TEST (InstrumentVoices, PrepareNumbersTheStringsAndFallsBackTo48kHz)
{
    const std::pair<double, double> rates[] = {{96000.0, 96000.0}, {1.0, 48000.0}, {0.0, 48000.0}};
    for (const auto& [given, used] : rates)
    {
        InstrumentVoices voices;
        voices.prepare (given);
        EXPECT_EQ (voices.sampleRate(), used);
        for (int i = 0; i < InstrumentVoices::numStrings; ++i)
        {
            EXPECT_EQ (voices.strings[(size_t)i].number(), i + 1);
            EXPECT_EQ (voices.strings[(size_t)i].sampleRate(), used);
            EXPECT_FALSE (voices.strings[(size_t)i].isReleasing());
        }
        voices.releaseAll();
        for (const auto& voice : voices.strings)
            EXPECT_TRUE (voice.isReleasing());
    }
}

TEST (EffectsChain, PrepareSizesItsScratchForTheLargestBlock)
{
    EffectsChain chain;
    chain.prepare (0.5, 4096);
    EXPECT_EQ (chain.sampleRate(), 48000.0);
    EXPECT_EQ (chain.scratchSize(), 4096 + 16);
}
} // namespace
} // namespace velmora
