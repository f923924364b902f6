#include "processor/Edition.h"
#include "processor/VelmoraProcessor.h"
#include "support/DspTestKit.h"
#include "support/ProcessorDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using velmora::test::setParameter;

#define SKIP_IN_MIDI_EDITION()                                                                                         \
    if constexpr (velmora::isMidiEdition)                                                                              \
    GTEST_SKIP() << "only the instrument edition sounds"

// A processor playing the starting song in "Int" sync, in tune: drift 0.
std::unique_ptr<VelmoraProcessor> playing (double rate, int maxBlock, float engine, float model = 17.0f)
{
    auto processor = std::make_unique<VelmoraProcessor>();
    velmora::test::prepare (*processor, rate, maxBlock);
    setParameter (*processor, "sync", 0.0f);
    setParameter (*processor, "bpm", 120.0f);
    setParameter (*processor, "engine", engine);
    setParameter (*processor, "mi_model", model);
    setParameter (*processor, "drift", 0.0f);
    setParameter (*processor, "play", 1.0f);
    return processor;
}

// Renders total samples in blocks of the given size into a channels-wide signal.
std::vector<velmora::test::Signal> render (VelmoraProcessor& processor, int total, int blockSize, int channels = 2)
{
    std::vector<velmora::test::Signal> out ((size_t) std::max (channels, 1));
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    for (int done = 0; done < total; done += blockSize)
    {
        const int n = std::min (blockSize, total - done);
        buffer.setSize (channels, n, false, false, true);
        midi.clear();
        processor.processBlock (buffer, midi);
        for (int c = 0; c < channels; ++c)
            out[(size_t) c].insert (out[(size_t) c].end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + n);
    }
    return out;
}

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
            auto processor = playing (rate, 512, engine);
            const auto out = render (*processor, (int) (2.0 * rate), 512);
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
    auto stereo = playing (48000.0, 512, 1.0f);
    auto mono = playing (48000.0, 512, 1.0f);
    auto longBlocks = playing (48000.0, 512, 1.0f);
    const auto s = render (*stereo, 48000, 512);
    const auto m = render (*mono, 48000, 512, 1);
    const auto l = render (*longBlocks, 48000, 8192);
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
    auto processor = playing (48000.0, 512, 0.0f);
    juce::AudioBuffer<float> none (0, 512);
    juce::MidiBuffer midi;
    processor->processBlock (none, midi);
    const auto out = render (*processor, 24000, 512);
    EXPECT_TRUE (velmora::test::allFinite (out[0]));
    EXPECT_GT (velmora::test::rms (out[0]), 0.005);
}

TEST (VelmoraProcessorInstrument, MasterPanAndGainSettle)
{
    SKIP_IN_MIDI_EDITION();
    auto centre = playing (48000.0, 512, 1.0f);
    auto left = playing (48000.0, 512, 1.0f);
    auto quiet = playing (48000.0, 512, 1.0f);
    setParameter (*left, "pan", -100.0f);
    setParameter (*quiet, "master", -6.0f);
    const auto c = render (*centre, 48000, 512);
    const auto l = render (*left, 48000, 512);
    const auto q = render (*quiet, 48000, 512);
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
            auto processor = playing (48000.0, 512, channels % 2 == 0 ? 0.0f : 1.0f);
            setParameter (*processor, "master", 6.0f);
            const auto out = render (*processor, 24000, n, channels);
            for (int c = 0; c < channels; ++c)
            {
                EXPECT_TRUE (velmora::test::allFinite (out[(size_t) c])) << channels << " " << n;
                EXPECT_LE (velmora::test::peak (out[(size_t) c]), 3.0) << channels << " " << n;
            }
        }
}
} // namespace
