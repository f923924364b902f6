/*
 * Drives the whole instrument through rendered blocks and checks what comes out: latency, finite
 * and bounded output on both engines at every test sample rate, mono and block-size equivalence,
 * channel-count changes, master pan and gain, empty blocks, the stop release and damaged parameter
 * values. Each test builds fresh processors with playingInstrument, may change parameters with
 * setParameter, then renders with renderBlocks and compares the channels it returns. Where two
 * processors are compared, identical setups must render identical samples, so several checks use
 * memcmp and demand bit-exact equality. Every test first calls SKIP_IN_MIDI_EDITION.
 */
#include "processor/InstrumentPlaying.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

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
    // The latency must be reported and stay small: strictly between 0 and 16 samples at 48 kHz
    // with 512-sample blocks.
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
            // Two seconds of audio at each rate, so the sample count scales with the rate, for
            // example 96000 samples at 48 kHz.
            const auto out = renderBlocks (*processor, (int) (2.0 * rate), 512);
            for (const auto& channel : out)
            {
                EXPECT_TRUE (velmora::test::allFinite (channel)) << rate;
                // A little over full scale (1.02) is allowed on any channel; a peak above it fails
                // for that rate and engine.
                EXPECT_LE (velmora::test::peak (channel), 1.02) << rate << " engine " << engine;
            }
            EXPECT_GT (velmora::test::rms (out[0]), 0.005) << rate << " engine " << engine;
            // Only the 48 kHz render is written out, one file per engine.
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
    // The last argument asks renderBlocks for a single output channel.
    const auto m = renderBlocks (*mono, 48000, 512, 1);
    const auto l = renderBlocks (*longBlocks, 48000, 8192);
    ASSERT_GT (velmora::test::rms (m[0]), 0.005);
    double worstMono = 0.0, worstLong = 0.0;
    for (size_t i = 0; i < s[0].size(); ++i)
    {
        // A mono render must equal the average of the stereo left and right samples at the same
        // index, within 1e-5.
        worstMono = std::max (worstMono, (double) std::abs (m[0][i] - 0.5f * (s[0][i] + s[1][i])));
        // Rendering in 8192-sample blocks must give the same left channel as 512-sample blocks, so
        // block length must not change the result.
        worstLong = std::max (worstLong, (double) std::abs (l[0][i] - s[0][i]));
    }
    EXPECT_LT (worstMono, 1e-5);
    EXPECT_LT (worstLong, 1e-5);
}

TEST (VelmoraProcessorInstrument, NoChannelsThenStereoGoesOn)
{
    SKIP_IN_MIDI_EDITION();
    auto processor = playingInstrument (48000.0, 512, 0.0f);
    // A buffer with no channels but 512 samples; the block after it must still produce finite,
    // audible stereo.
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
    auto right = playingInstrument (48000.0, 512, 1.0f);
    auto quiet = playingInstrument (48000.0, 512, 1.0f);
    setParameter (*left, "pan", -100.0f);
    setParameter (*right, "pan", 100.0f);
    setParameter (*quiet, "master", -6.0f);
    const auto c = renderBlocks (*centre, 48000, 512);
    const auto l = renderBlocks (*left, 48000, 512);
    const auto r = renderBlocks (*right, 48000, 512);
    const auto q = renderBlocks (*quiet, 48000, 512);
    // Checks run only from half a second in, every 97th sample, so the pan and gain smoothing has
    // settled before the ratios are compared.
    for (size_t i = 24000; i < c[0].size(); i += 97)
    {
        // Hard left must give the left channel √2 times the centred level and silence on the
        // right, which is what a constant-power pan law produces.
        EXPECT_NEAR (l[0][i], std::sqrt (2.0f) * c[0][i], 1e-5);
        EXPECT_NEAR (l[1][i], 0.0f, 1e-6);
        EXPECT_NEAR (r[1][i], std::sqrt (2.0f) * c[1][i], 1e-5);
        EXPECT_NEAR (r[0][i], 0.0f, 1e-6);
        // −6 dB on the master is a factor of 10^(−6/20) ≈ 0.50119.
        EXPECT_NEAR (q[0][i], 0.50119f * c[0][i], 1e-5);
    }
}

TEST (VelmoraProcessorInstrument, CentredPanAndUnityGainLeaveTheSamplesAlone)
{
    SKIP_IN_MIDI_EDITION();
    auto untouched = playingInstrument (48000.0, 512, 0.0f);
    auto moved = playingInstrument (48000.0, 512, 0.0f);
    const auto u = renderBlocks (*untouched, 48000, 512);
    setParameter (*moved, "pan", -100.0f);
    setParameter (*moved, "master", -6.0f);
    // The first 12288 samples are rendered with the moved settings; the rest after they are set
    // back to centre and 0 dB.
    const auto before = renderBlocks (*moved, 12288, 512);
    setParameter (*moved, "pan", 0.0f);
    setParameter (*moved, "master", 0.0f);
    const auto after = renderBlocks (*moved, 48000 - 12288, 512);
    // Guards the test itself: the moved settings must really have changed the output, or the later
    // equality would prove nothing.
    ASSERT_NE (before[0].back(), u[0][12287]);
    // Settled within a quarter of a second, then not multiplied at all.
    const size_t from = 24000 - 12288;
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (std::memcmp (after[(size_t) c].data() + from, u[(size_t) c].data() + 24000, sizeof (float) * 24000), 0)
            << "channel " << c;
}

TEST (VelmoraProcessorInstrument, AnEmptyBlockChangesNothing)
{
    SKIP_IN_MIDI_EDITION();
    auto plain = playingInstrument (48000.0, 512, 1.0f);
    auto interrupted = playingInstrument (48000.0, 512, 1.0f);
    const auto a = renderBlocks (*plain, 12288, 512);
    const auto b = renderBlocks (*interrupted, 12288, 512);
    // The sample counter and the six note start positions are captured so the empty block can be
    // shown to leave them untouched.
    const auto counter = interrupted->sampleCounter.load();
    std::array<std::int64_t, 6> starts {};
    for (size_t s = 0; s < 6; ++s)
        starts[s] = interrupted->lastNoteSample[s].load();
    // A stop pressed and let go around the empty block is never seen by the transport.
    setParameter (*interrupted, "stop", 1.0f);
    // Two channels but zero samples.
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    interrupted->processBlock (empty, midi);
    setParameter (*interrupted, "stop", 0.0f);
    EXPECT_EQ (interrupted->sampleCounter.load(), counter);
    for (size_t s = 0; s < 6; ++s)
        EXPECT_EQ (interrupted->lastNoteSample[s].load(), starts[s]) << s;

    // Both processors continue from the same point; the interrupted one must render
    // bit-identically to the one that never saw the empty block.
    const auto aMore = renderBlocks (*plain, 24000, 512);
    const auto bMore = renderBlocks (*interrupted, 24000, 512);
    ASSERT_GT (velmora::test::rms (bMore[0]), 0.005);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (std::memcmp (aMore[(size_t) c].data(), bMore[(size_t) c].data(), sizeof (float) * 24000), 0) << c;
}

TEST (VelmoraProcessorInstrument, AStopReleasesTheStringsFastAndTheOscSourcesInItsFirstSubBlock)
{
    SKIP_IN_MIDI_EDITION();
    auto processor = playingInstrument (48000.0, 512, 1.0f);
    const auto playing = renderBlocks (*processor, 12288, 512);
    // 11776 is 12288 − 512, so this measures the last block before the stop and shows the
    // instrument is sounding.
    ASSERT_GT (velmora::test::rms (playing[0].data() + 11776, 512), 0.005);
    ASSERT_NE (processor->modulation.oscAEnv.stage, 4);
    ASSERT_NE (processor->modulation.oscBEnv.stage, 4);

    setParameter (*processor, "play", 0.0f);
    // A single 64-sample block must be enough to move both source envelopes into stage 4.
    renderBlocks (*processor, 64, 64);
    EXPECT_EQ (processor->modulation.oscAEnv.stage, 4);
    EXPECT_EQ (processor->modulation.oscBEnv.stage, 4);

    // The sources fall steadily, never struck again; the strings' 8 ms release leaves nothing
    // after a tenth of a second, where their own release would still ring.
    float oscA = processor->modulation.oscAEnv.level;
    velmora::test::Signal last;
    // 20 blocks of 256 samples are 5120 samples, about 0.107 s at 48 kHz; the envelope level may
    // only hold or fall from block to block.
    for (int block = 0; block < 20; ++block)
    {
        last = renderBlocks (*processor, 256, 256)[0];
        EXPECT_LE (processor->modulation.oscAEnv.level, oscA) << block;
        oscA = processor->modulation.oscAEnv.level;
    }
    // Only the final 256-sample block is checked against the 1e-4 peak.
    EXPECT_LT (velmora::test::peak (last), 1e-4);
}

TEST (VelmoraProcessorInstrument, HostileBlockSizesAndChannelCountsStayFinite)
{
    SKIP_IN_MIDI_EDITION();
    for (int channels : { 0, 1, 2, 3 })
        for (int n : { 1, 63, 65, 4097, 10000 })
        {
            // Even channel counts (0 and 2) play engine 0, odd counts (1 and 3) engine 1, so both
            // engines meet each block size.
            auto processor = playingInstrument (48000.0, 512, channels % 2 == 0 ? 0.0f : 1.0f);
            // The master at +6 dB gives the peak limit of 3.0 some margin above the boosted
            // output.
            setParameter (*processor, "master", 6.0f);
            const auto out = renderBlocks (*processor, 24000, n, channels);
            // With zero channels the loop checks nothing; that case only has to run without
            // failing.
            for (int c = 0; c < channels; ++c)
            {
                EXPECT_TRUE (velmora::test::allFinite (out[(size_t) c])) << channels << " " << n;
                EXPECT_LE (velmora::test::peak (out[(size_t) c]), 3.0) << channels << " " << n;
            }
        }
}

// The engine's parameters, with the output's pan, gain and transpose: everything but the transport,
// the sequencer, the MIDI edition's output and the effects chain.
std::vector<juce::String> engineParameterIds (VelmoraProcessor& processor)
{
    std::vector<juce::String> ids;
    // Prefix matches: any ID starting with one of these strings, such as every "fx_" effect
    // parameter, is left out.
    const juce::StringArray others { "bpm", "play", "stop", "sync", "clk_", "lefty", "swing", "macro", "midi_", "host_mode", "scr_", "fx_", "out_" };
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const auto id = ranged->getParameterID();
            bool other = false;
            for (const auto& prefix : others)
                other = other || id.startsWith (prefix);
            if (!other)
                ids.push_back (id);
        }
    return ids;
}

TEST (VelmoraProcessorInstrument, BrokenEngineParametersStayFiniteAndBounded)
{
    SKIP_IN_MIDI_EDITION();
    for (float engine : { 0.0f, 1.0f })
    {
        auto processor = playingInstrument (48000.0, 512, engine);
        setParameter (*processor, "master", 6.0f);
        const auto ids = engineParameterIds (*processor);
        // More than 60 IDs must survive the filter, so a prefix list that swallowed the engine
        // parameters would fail here.
        ASSERT_GT (ids.size(), 60u);
        for (const auto& id : ids)
        {
            // Writing the raw atomic skips the parameter's range and normalisation, so values far
            // outside any legal range reach the engine.
            auto* raw = processor->parameters.getRawParameterValue (id);
            const float kept = raw->load();
            for (float broken : { std::numeric_limits<float>::quiet_NaN(), 1.0e30f, -1.0e30f })
            {
                // As a damaged state or a host writing past the range would leave it.
                raw->store (broken);
                const auto out = renderBlocks (*processor, 1024, 512);
                for (const auto& channel : out)
                {
                    ASSERT_TRUE (velmora::test::allFinite (channel)) << id << " = " << broken << " engine " << engine;
                    EXPECT_LE (velmora::test::peak (channel), 3.0) << id << " = " << broken << " engine " << engine;
                    // Besides finite and bounded, no sample may be subnormal: any non-zero value
                    // smaller in magnitude than the smallest normal float fails.
                    EXPECT_TRUE (std::none_of (channel.begin(), channel.end(), [] (float x) {
                        return x != 0.0f && std::abs (x) < std::numeric_limits<float>::min();
                    })) << id << " = " << broken << " engine " << engine;
                }
            }
            // Each parameter is put back before the next is broken, so only one is damaged at a
            // time.
            raw->store (kept);
        }
        // After every parameter has been broken and restored, the instrument must still play
        // audibly.
        EXPECT_GT (velmora::test::rms (renderBlocks (*processor, 24000, 512)[0]), 0.005) << "engine " << engine;
    }
}
} // namespace
