/*
 * Times the whole instrument at 48 kHz, with the heavy voice settings and every effect on, for
 * blocks of 64 and 512 frames. heaviest sets each parameter after prepareToPlay. About a second of
 * blocks is then run untimed, so the strings already ring. Each timed block is measured with a
 * steady clock, and up to 1 << 20 of these times are kept. The sorted times give the percentiles,
 * and their sum is set against the audio duration.
 */
#include "processor/Edition.h"
#include "ProcessorBench.h"
#include "processor/VelmoraProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace instrumentEffectsBench
{
// The whole instrument at 48 kHz: six strings kept ringing by a fast roll, with the heavier voice
// sections on (sub, noise, string resonator) and every effect of the chain on. Reported: CPU
// seconds per audio second and the 50th, 99th percentile and worst block, in microseconds.
namespace
{
constexpr double rate = 48000.0;

void heaviest (VelmoraProcessor& p)
{
    const std::pair<const char*, float> values[] = {
        { "sync", 0.0f }, { "play", 1.0f }, { "engine", 1.0f }, { "scr_on", 1.0f }, { "scr_rate", 3.0f },
        { "sub_on", 1.0f }, { "noise_on", 1.0f }, { "noise_level", 30.0f }, { "reso_on", 1.0f },
        { "fx_rv_on", 1.0f }, { "fx_rv_mode", 1.0f }, { "fx_rv_smear", 80.0f }, { "fx_rv_tune", 60.0f },
        { "fx_dl_on", 1.0f }, { "fx_dl_wow", 60.0f }, { "fx_ch_on", 1.0f }, { "fx_sw_voicing", 1.0f },
        { "fx_ph_depth", 60.0f }, { "fx_mo_on", 1.0f }, { "fx_mo_breath", 40.0f }, { "fx_en_on", 1.0f },
        { "fx_cr_on", 1.0f }, { "fx_cr_crush", 40.0f }, { "fx_cr_tape", 50.0f }, { "fx_cr_drive", 50.0f },
        { "fx_sh_amt", 40.0f }, { "fx_tx_on", 1.0f }, { "fx_wb_on", 1.0f }, { "fx_du_on", 1.0f },
        { "fx_du_follow", 1.0f },
    };
    for (const auto& [id, value] : values)
        setParameter (p, id, value);
}

void instrument (benchmark::State& state)
{
    if constexpr (velmora::isMidiEdition)
    {
        state.SkipWithError ("only the instrument edition sounds");
        return;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    const int blockSize = (int) state.range (0);
    VelmoraProcessor processor;
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
    heaviest (processor);

    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    // Integer division: 64-frame blocks give 750 blocks, exactly one second, while 512 gives 93
    // blocks (47616 frames).
    for (int i = 0; i < (int) (rate / blockSize); ++i) // a second in, so every string rings
        processor.processBlock (audio, midi);

    std::vector<double> blocks;
    blocks.reserve (1 << 20);
    double spent = 0.0;
    for (auto _ : state)
    {
        // processBlock may leave events in the buffer, so each timed block starts from an empty
        // one.
        midi.clear();
        const auto start = std::chrono::steady_clock::now();
        processor.processBlock (audio, midi);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        spent += took.count();
        // Stopping at the reserved capacity means the vector never reallocates inside the timed
        // loop.
        if (blocks.size() < blocks.capacity())
            blocks.push_back (took.count());
    }
    std::sort (blocks.begin(), blocks.end());
    // The index truncates: with 1000 blocks, q = 0.99 gives 989.01, so entry 989.
    const auto at = [&blocks] (double q) { return blocks[(size_t) (q * (double) (blocks.size() - 1))] * 1.0e6; };
    // For example, 1000 iterations of 64 frames give 64000 / 48000 = 1.33 audio seconds.
    const double audioSeconds = (double) state.iterations() * blockSize / rate;
    state.counters["cpu s per audio s"] = spent / audioSeconds;
    state.counters["x real time"] = audioSeconds / spent;
    state.counters["p50 us"] = at (0.5);
    state.counters["p99 us"] = at (0.99);
    state.counters["max us"] = blocks.back() * 1.0e6;
}
} // namespace

BENCHMARK (instrument)->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond)->MinTime (3.0);
} // namespace instrumentEffectsBench
