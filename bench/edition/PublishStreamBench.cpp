#include "processor/VelmoraProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
// Every drag in the stream lane publishes: a copy for the audio thread, the "STREAM" section
// rebuilt and an undo step recorded or merged. msPerEdit below 500 merges every edit into one
// step; above it, every edit is a new step and the full history drops its oldest.
void publishFullStream (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    VelmoraProcessor processor;
    double now = 0.0;
    const double msPerEdit = (double)state.range (0);
    processor.setClock ([&now] { return now; });

    auto& stream = processor.editorStream;
    while (stream.count < velmora::Stream::maxBlocks)
        stream.insertBlock (stream.count, stream.blocks[0]);
    processor.publishStream();

    for (auto _ : state)
    {
        now += msPerEdit;
        stream.blocks[7].beats = stream.blocks[7].beats == 4.0f ? 2.0f : 4.0f;
        processor.publishStream();
        benchmark::DoNotOptimize (processor.takePendingStream());
    }
    state.counters["undoSteps"] = (double)processor.history().undoSteps().size();
}
BENCHMARK (publishFullStream)->Arg (16)->Arg (1000)->Unit (benchmark::kMicrosecond);
} // namespace
