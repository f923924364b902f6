#include "processor/InstrumentPlaying.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using velmora::test::playingInstrument;
using velmora::test::renderBlocks;
using velmora::test::setParameter;

TEST (VelmoraProcessorInstrument, ReportsTheOversamplerLatency)
{
    SKIP_IN_MIDI_EDITION();
    VelmoraProcessor processor;
    velmora::test::prepare (processor, 48000.0, 512);
    EXPECT_GT (processor.getLatencySamples(), 0);
    EXPECT_LT (processor.getLatencySamples(), 16);
}

TEST (VelmoraProcessorInstrument, BothEnginesPlayTheSongFiniteAndWithinTheCeiling)
{
    SKIP_IN_MIDI_EDITION();
    for (double rate : velmora::test::kTestSampleRates)
        for (float engine : { 0.0f, 1.0f })
        {
            auto processor = playingInstrument (rate, 512, engine);
            const auto out = renderBlocks (*processor, (int) (2.0 * rate), 512);
            for (const auto& channel : out)
            {
                EXPECT_TRUE (velmora::test::allFinite (channel)) << rate;
                EXPECT_LE (velmora::test::peak (channel), 1.02) << rate << " engine " << engine;
            }
            EXPECT_GT (velmora::test::rms (out[0]), 0.005) << rate << " engine " << engine;
            if (rate == 48000.0)
                velmora::test::writeWav ("instrument", engine == 0.0f ? "song-fm.wav" : "song-classic.wav", out, rate);
        }
}

TEST (VelmoraProcessorInstrument, MonoIsTheStereoMixAndLongBlocksMatchShortOnes)
{
    SKIP_IN_MIDI_EDITION();
    auto stereo = playingInstrument (48000.0, 512, 1.0f);
    auto mono = playingInstrument (48000.0, 512, 1.0f);
    auto longBlocks = playingInstrument (48000.0, 512, 1.0f);
    const auto s = renderBlocks (*stereo, 48000, 512);
    const auto m = renderBlocks (*mono, 48000, 512, 1);
    const auto l = renderBlocks (*longBlocks, 48000, 8192);
    ASSERT_GT (velmora::test::rms (m[0]), 0.005);
    double worstMono = 0.0, worstLong = 0.0;
    for (size_t i = 0; i < s[0].size(); ++i)
    {
        worstMono = std::max (worstMono, (double) std::abs (m[0][i] - 0.5f * (s[0][i] + s[1][i])));
        worstLong = std::max (worstLong, (double) std::abs (l[0][i] - s[0][i]));
    }
    EXPECT_LT (worstMono, 1e-5);
    EXPECT_LT (worstLong, 1e-5);
}

TEST (VelmoraProcessorInstrument, NoChannelsThenStereoGoesOn)
{
    SKIP_IN_MIDI_EDITION();
    auto processor = playingInstrument (48000.0, 512, 0.0f);
    juce::AudioBuffer<float> none (0, 512);
    juce::MidiBuffer midi;
    processor->processBlock (none, midi);
    const auto out = renderBlocks (*processor, 24000, 512);
    EXPECT_TRUE (velmora::test::allFinite (out[0]));
    EXPECT_GT (velmora::test::rms (out[0]), 0.005);
}

TEST (VelmoraProcessorInstrument, MasterPanAndGainSettle)
{
    SKIP_IN_MIDI_EDITION();
    auto centre = playingInstrument (48000.0, 512, 1.0f);
    auto left = playingInstrument (48000.0, 512, 1.0f);
    auto quiet = playingInstrument (48000.0, 512, 1.0f);
    setParameter (*left, "pan", -100.0f);
    setParameter (*quiet, "master", -6.0f);
    const auto c = renderBlocks (*centre, 48000, 512);
    const auto l = renderBlocks (*left, 48000, 512);
    const auto q = renderBlocks (*quiet, 48000, 512);
    for (size_t i = 24000; i < c[0].size(); i += 97)
    {
        EXPECT_NEAR (l[0][i], std::sqrt (2.0f) * c[0][i], 1e-5);
        EXPECT_NEAR (l[1][i], 0.0f, 1e-6);
        EXPECT_NEAR (q[0][i], 0.50119f * c[0][i], 1e-5);
    }
}

TEST (VelmoraProcessorInstrument, HostileBlockSizesAndChannelCountsStayFinite)
{
    SKIP_IN_MIDI_EDITION();
    for (int channels : { 0, 1, 2, 3 })
        for (int n : { 1, 63, 65, 4097, 10000 })
        {
            auto processor = playingInstrument (48000.0, 512, channels % 2 == 0 ? 0.0f : 1.0f);
            setParameter (*processor, "master", 6.0f);
            const auto out = renderBlocks (*processor, 24000, n, channels);
            for (int c = 0; c < channels; ++c)
            {
                EXPECT_TRUE (velmora::test::allFinite (out[(size_t) c])) << channels << " " << n;
                EXPECT_LE (velmora::test::peak (out[(size_t) c]), 3.0) << channels << " " << n;
            }
        }
}
} // namespace
