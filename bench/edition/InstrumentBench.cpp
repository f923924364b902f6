#include "processor/Edition.h"
#include "processor/VelmoraProcessor.h"
#include "support/VoiceFeatures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace instrumentBench
{
// The instrument edition's whole audio block without effects: six strings ringing, every string
// struck again on every beat, at 120 bpm. Counters, from the thread's own CPU time so that other
// work on a shared machine counts less: "core %" is the time spent as a share of the audio's
// duration; p50, p99 and max are single blocks' times in microseconds.
namespace
{
double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

void setParameter (VelmoraProcessor& processor, const char* id, float plainValue)
{
    if (auto* parameter = processor.parameters.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

enum Sound
{
    fm,
    classic,
    classicHeaviest,
};

void instrument (benchmark::State& state, Sound sound)
{
    if constexpr (velmora::isMidiEdition)
    {
        state.SkipWithError ("only the instrument edition sounds");
        return;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    const double rate = (double) state.range (0);
    const int blockSize = (int) state.range (1);
    VelmoraProcessor processor;
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
    setParameter (processor, "sync", 0.0f);
    setParameter (processor, "bpm", 120.0f);
    setParameter (processor, "engine", sound == fm ? 0.0f : 1.0f);
    setParameter (processor, "mi_model", 17.0f);
    setParameter (processor, "dx_algo", 0.0f);
    setParameter (processor, "dx_fb", 7.0f);
    setParameter (processor, "dx_mk1", 1.0f);
    if (sound == classicHeaviest)
        velmora::test::everyVoiceFeatureOn (processor);
    // E major on all six strings, a down stroke on every beat.
    auto& stream = processor.editorStream;
    auto block = stream.blocks[0];
    block.chord.frets = { 0, 2, 2, 1, 0, 0 };
    block.cells.fill (velmora::Block::rest);
    for (size_t cell = 0; cell < block.cells.size(); cell += 2)
        block.cells[cell] = velmora::Block::downStroke;
    stream.count = 0;
    stream.insertBlock (0, block);
    processor.publishStream();
    setParameter (processor, "play", 1.0f);

    juce::ScopedNoDenormals noDenormals;
    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    // A second of strumming first, so all six strings ring.
    for (int done = 0; done < (int) rate; done += blockSize)
        processor.processBlock (audio, midi);

    std::vector<double> blocks;
    blocks.reserve (1 << 20);
    double spent = 0.0;
    for (auto _ : state)
    {
        const double start = threadSeconds();
        processor.processBlock (audio, midi);
        const double t = threadSeconds() - start;
        spent += t;
        if (blocks.size() < blocks.capacity())
            blocks.push_back (t);
        benchmark::DoNotOptimize (audio.getReadPointer (0));
    }
    std::sort (blocks.begin(), blocks.end());
    const auto at = [&blocks] (double q) { return 1e6 * blocks[(size_t) (q * (double) (blocks.size() - 1))]; };
    state.counters["core %"] = 100.0 * spent / ((double) state.iterations() * blockSize / rate);
    state.counters["p50 us"] = at (0.5);
    state.counters["p99 us"] = at (0.99);
    state.counters["max us"] = blocks.empty() ? 0.0 : 1e6 * blocks.back();
}

void rates (benchmark::internal::Benchmark* b)
{
    for (int rate : { 44100, 48000, 96000 })
        for (int block : { 64, 512 })
            b->Args ({ rate, block });
}
} // namespace

BENCHMARK_CAPTURE (instrument, fm, fm)->Apply (rates)->Unit (benchmark::kMicrosecond)->MinTime (1.0);
BENCHMARK_CAPTURE (instrument, classic, classic)->Apply (rates)->Unit (benchmark::kMicrosecond)->MinTime (1.0);
BENCHMARK_CAPTURE (instrument, classicHeaviest, classicHeaviest)->Apply (rates)->Unit (benchmark::kMicrosecond)->MinTime (1.0);
} // namespace instrumentBench
