#include <benchmark/benchmark.h>

#include <juce_audio_basics/juce_audio_basics.h>

// A reference point for the other figures: clearing one stereo block of 512 samples.
static void clearStereoBlock (benchmark::State& state)
{
    juce::AudioBuffer<float> buffer (2, 512);
    for (auto _ : state)
    {
        buffer.clear();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
}
BENCHMARK (clearStereoBlock);
