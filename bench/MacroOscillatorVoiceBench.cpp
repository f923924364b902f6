#include <benchmark/benchmark.h>

#include "engine/models/MacroOscillatorVoice.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace
{
// One voice rendering a model at a caller rate, in the 64-sample spans the instrument uses, with
// the controls moving a little every span as modulation would move them. Time per item is per
// output sample of one voice.
void macroOscillatorVoice (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    const int model = (int) state.range (0);
    const double rate = (double) state.range (1);
    std::array<std::uint8_t, 4096> bank {};
    velmora::MacroOscillatorVoice voice;
    voice.loadFmBank (bank.data());
    voice.prepare (rate);
    voice.noteOn (48, 0.8f);
    std::vector<float> out (64);
    float t = 0.0f;
    for (auto _ : state)
    {
        t = t < 1.0f ? t + 0.001f : 0.0f;
        voice.render (out.data(), 64, model, 0.3f + 0.2f * t, 0.6f - 0.3f * t, 0.4f + 0.1f * t, 48.0f);
        benchmark::DoNotOptimize (out.data());
    }
    state.SetItemsProcessed (state.iterations() * 64);
}

void modelsAtRates (benchmark::internal::Benchmark* b)
{
    for (int rate : { 48000, 96000, 88200 })
        for (int model = 0; model < velmora::kVoiceModelCount; ++model)
            b->Args ({ model, rate });
}
} // namespace

BENCHMARK (macroOscillatorVoice)->Apply (modelsAtRates)->ArgNames ({ "model", "rate" });
