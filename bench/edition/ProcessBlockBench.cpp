#include "ProcessorBench.h"
#include "processor/VelmoraProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>

// The cost of one audio block at 48 kHz, playing the starting song or the densest song the
// editor allows (64 blocks, sixteen cells, "RAKE" at 500 ms spread and 30 ms human, under a
// "1/16T" roll) in MPE, where every sounding note also gets its pitch bend and CC 74.
// "core %" is the block's cost as a share of the block's duration.
namespace
{
constexpr double rate = 48000.0;

void makeWorstCase (VelmoraProcessor& processor)
{
    auto& stream = processor.editorStream;
    const auto first = stream.blocks[0];
    stream.count = 0;
    for (int i = 0; i < 64; ++i)
    {
        auto block = first;
        block.div = 16;
        block.stype = 4;
        block.spread = 500.0f;
        block.human = 30.0f;
        for (auto& cell : block.cells)
            cell = 1;
        stream.insertBlock (stream.count, block);
    }
    processor.publishStream();
    setParameter (processor, "scr_on", 1.0f);
    setParameter (processor, "scr_rate", 3.0f);
    setParameter (processor, "midi_mode", 2.0f);
}

void processBlock (benchmark::State& state, bool worstCase)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const int blockSize = (int)state.range (0);
    VelmoraProcessor processor;
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
    setParameter (processor, "sync", 0.0f);
    setParameter (processor, "play", 1.0f);
    if (worstCase)
        makeWorstCase (processor);

    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        midi.clear();
        processor.processBlock (audio, midi);
        benchmark::DoNotOptimize (midi.data.getRawDataPointer());
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    const double audioSeconds = (double)state.iterations() * blockSize / rate;
    state.counters["core %"] = 100.0 * spent.count() / audioSeconds;
}

void startingSong (benchmark::State& state)
{
    processBlock (state, false);
}

void worstCase (benchmark::State& state)
{
    processBlock (state, true);
}
} // namespace

BENCHMARK (startingSong)->Arg (32)->Arg (64)->Arg (512)->Arg (4096)->Unit (benchmark::kMicrosecond);
BENCHMARK (worstCase)->Arg (32)->Arg (64)->Arg (512)->Arg (4096)->Unit (benchmark::kMicrosecond);
