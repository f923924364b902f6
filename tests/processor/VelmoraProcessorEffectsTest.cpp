/*
 * Exercises the instrument edition's effects chain: everyStageOn turns every stage on with heavy
 * settings, and playingInstrument plus renderBlocks produce audio that is checked for finite
 * samples, peaks under the default ceiling, no subnormals and an audible level. One test
 * overwrites every fx_ and out_ raw parameter with NaN or huge values, then restores them. The
 * others count allocations over 200 blocks and compare renders split into different block sizes.
 * Every test skips in the MIDI edition.
 */
#include "engine/dsp/Random.h"
#include "processor/InstrumentPlaying.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace
{
using velmora::test::playingInstrument;
using velmora::test::renderBlocks;
using velmora::test::setParameter;

// −0.3 dB as a linear gain, about 0.966; with default output settings, no peak may exceed it.
const float kDefaultCeiling = std::pow (10.0f, -0.3f / 20.0f);

// Every stage of the chain on, with its heavier choices.
void everyStageOn (VelmoraProcessor& p, bool beatFollowing = true, bool tune = true)
{
    // beatFollowing controls the fx_wb_on and fx_du_on switches, and tune sets fx_rv_tune to 60 or
    // 0; the block-size comparison turns both off.
    const std::pair<const char*, float> values[] = {
        { "fx_rv_on", 1.0f }, { "fx_rv_mode", 1.0f }, { "fx_rv_smear", 80.0f }, { "fx_rv_tune", tune ? 60.0f : 0.0f },
        { "fx_dl_on", 1.0f }, { "fx_dl_wow", 60.0f }, { "fx_ch_on", 1.0f }, { "fx_sw_voicing", 1.0f },
        { "fx_ph_depth", 60.0f }, { "fx_mo_on", 1.0f }, { "fx_mo_breath", 40.0f }, { "fx_en_on", 1.0f },
        { "fx_cr_on", 1.0f }, { "fx_cr_crush", 40.0f }, { "fx_cr_tape", 50.0f }, { "fx_cr_drive", 50.0f },
        { "fx_tx_on", 1.0f }, { "fx_wb_on", beatFollowing ? 1.0f : 0.0f },
        { "fx_du_on", beatFollowing ? 1.0f : 0.0f }, { "fx_du_follow", 1.0f },
    };
    for (const auto& [id, value] : values)
        setParameter (p, id, value);
}

bool hasSubnormal (const velmora::test::Signal& s)
{
    // Zero is excluded; any other value below FLT_MIN (about 1.18e-38) in magnitude is subnormal.
    return std::any_of (s.begin(), s.end(), [] (float x) { return x != 0.0f && std::abs (x) < FLT_MIN; });
}
} // namespace

TEST (VelmoraProcessorEffects, EveryStageOnPlaysTheSongFiniteUnderTheCeiling)
{
    SKIP_IN_MIDI_EDITION();
    // Ten seconds at the common rate; the others briefly, to keep the suite quick.
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto processor = playingInstrument (rate, 512, 1.0f);
        everyStageOn (*processor);
        // 480000 samples at 48 kHz, then 132300 at 44.1 kHz and 288000 at 96 kHz.
        const auto out = renderBlocks (*processor, (int) ((rate == 48000.0 ? 10.0 : 3.0) * rate), 512);
        for (const auto& channel : out)
        {
            EXPECT_TRUE (velmora::test::allFinite (channel)) << rate;
            EXPECT_LE (velmora::test::peak (channel), kDefaultCeiling) << rate;
            EXPECT_FALSE (hasSubnormal (channel)) << rate;
            EXPECT_GT (velmora::test::rms (channel), 0.01) << rate;
        }
        // Each render is saved as a WAV named with its rate, so it can be listened to.
        velmora::test::writeWav ("instrument", "song-every-effect-" + std::to_string ((int) rate) + ".wav", out, rate);
    }
}

TEST (VelmoraProcessorEffects, BrokenEffectValuesPassAndTheSoundComesBack)
{
    SKIP_IN_MIDI_EDITION();
    auto processor = playingInstrument (48000.0, 512, 1.0f);
    everyStageOn (*processor);
    // Half a second of warm-up, so every stage already holds signal before the values break.
    renderBlocks (*processor, 24000, 512);

    std::vector<std::pair<std::atomic<float>*, float>> saved;
    // Saves a pointer to each fx_ or out_ raw value together with its current value, so it can be
    // restored afterwards.
    for (auto* parameter : processor->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const auto id = ranged->getParameterID();
            if (id.startsWith ("fx_") || id.startsWith ("out_"))
                if (auto* raw = processor->parameters.getRawParameterValue (id))
                    saved.emplace_back (raw, raw->load());
        }
    // Guards against a parameter-name filter that matches almost nothing and would make the test
    // pass without testing anything.
    ASSERT_GT (saved.size(), 60u);

    for (float broken : { std::numeric_limits<float>::quiet_NaN(), 1.0e30f, -1.0e30f })
    {
        for (auto& [raw, value] : saved)
            raw->store (broken);
        const auto bad = renderBlocks (*processor, 24000, 512);
        for (const auto& channel : bad)
        {
            ASSERT_TRUE (velmora::test::allFinite (channel)) << broken;
            // While values are broken, only a bound of 1.0 is required, not the ceiling.
            EXPECT_LE (velmora::test::peak (channel), 1.0) << broken;
        }
        for (auto& [raw, value] : saved)
            raw->store (value);
        const auto good = renderBlocks (*processor, 96000, 512);
        for (const auto& channel : good)
        {
            ASSERT_TRUE (velmora::test::allFinite (channel)) << broken;
            EXPECT_LE (velmora::test::peak (channel), kDefaultCeiling) << broken;
            // The last 24000 samples, half a second, must be audible again after two seconds with
            // restored values.
            EXPECT_GT (velmora::test::rms (velmora::test::Signal (channel.end() - 24000, channel.end())), 0.01) << broken;
        }
    }
}

TEST (VelmoraProcessorEffects, TheEffectsAllocateNothingWhilePlaying)
{
    SKIP_IN_MIDI_EDITION();
    auto processor = playingInstrument (48000.0, 512, 1.0f);
    everyStageOn (*processor);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // Reserved up front so MIDI buffer growth does not show up in the count.
    midi.ensureSize (4096);
    // The first block is excluded from the count.
    processor->processBlock (buffer, midi);
    velmora::test::AllocationCounter allocations;
    for (int i = 0; i < 200; ++i)
    {
        midi.clear();
        processor->processBlock (buffer, midi);
    }
    EXPECT_EQ (allocations.count(), 0);
}

TEST (VelmoraProcessorEffects, BlockSizesDoNotChangeTheSound)
{
    SKIP_IN_MIDI_EDITION();
    // Any split survives; splits into whole chunks give the same samples once nothing follows the
    // beat or the block's chord.
    auto any = playingInstrument (48000.0, 4096, 1.0f);
    everyStageOn (*any);
    // Only channel 0 is checked here, for finite samples and the ceiling; no sample-for-sample
    // equality is required.
    const auto pieces = velmora::test::renderInPieces (
        [&any] (float* out, int n)
        {
            juce::AudioBuffer<float> buffer (2, n);
            juce::MidiBuffer midi;
            any->processBlock (buffer, midi);
            std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, out);
        },
        96000, {}, 4096);
    EXPECT_TRUE (velmora::test::allFinite (pieces));
    EXPECT_LE (velmora::test::peak (pieces), kDefaultCeiling);

    const auto render = [] (const std::vector<int>& sizes)
    {
        auto processor = playingInstrument (48000.0, 4096, 1.0f);
        // Beat following and tune are off, so splitting into whole chunks must give identical
        // samples.
        everyStageOn (*processor, false, false);
        // The grains draw from the one process-wide generator: both renders start it alike.
        velmora::Random::setStateForTesting (velmora::Random::kInitialState);
        return velmora::test::renderInPieces (
            [&processor] (float* out, int n)
            {
                juce::AudioBuffer<float> buffer (2, n);
                juce::MidiBuffer midi;
                processor->processBlock (buffer, midi);
                std::copy (buffer.getReadPointer (1), buffer.getReadPointer (1) + n, out);
            },
            96000, sizes, 4096);
    };
    const auto whole = render ({ 512 });
    ASSERT_GT (velmora::test::rms (whole), 0.01);
    // Exact equality of channel 1 between even 512 blocks and a mixed split of up to 4096 samples.
    EXPECT_EQ (whole, render ({ 64, 192, 1024, 128, 4096 }));
}
