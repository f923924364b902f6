#include <benchmark/benchmark.h>

#include "engine/models/AdditiveEngine.h"
#include "engine/models/GrainEngine.h"
#include "engine/models/MacroOscillatorVoice.h"
#include "engine/models/TableEngine.h"
#include "engine/models/TwoOpFmEngine.h"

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

// One engine alone at its own 48 kHz, in blocks, with the controls moving every block. Time per
// item is per engine sample.
template <typename Engine>
void modelEngine (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    std::vector<std::uint8_t> memory (velmora::ModelEngine::kArenaBytes);
    velmora::EngineArena arena { memory.data(), memory.data(), memory.size(), memory.size() };
    Engine engine;
    engine.init (arena);
    engine.loadUserData (nullptr);
    engine.reset();
    std::array<float, velmora::kEngineBlockSize> out {}, aux {};
    velmora::ModelParams params;
    params.note = 48.0f;
    float t = 0.0f;
    for (auto _ : state)
    {
        t = t < 1.0f ? t + 0.001f : 0.0f;
        params.harmonics = 0.3f + 0.2f * t;
        params.timbre = 0.6f - 0.3f * t;
        params.morph = 0.4f + 0.1f * t;
        engine.render (params, out.data(), aux.data(), out.size(), nullptr);
        benchmark::DoNotOptimize (out.data());
    }
    state.SetItemsProcessed (state.iterations() * (std::int64_t) out.size());
}

void modelsAtRates (benchmark::internal::Benchmark* b)
{
    for (int rate : { 48000, 96000, 88200 })
        for (int model = 0; model < velmora::kVoiceModelCount; ++model)
            b->Args ({ model, rate });
}
} // namespace

BENCHMARK (macroOscillatorVoice)->Apply (modelsAtRates)->ArgNames ({ "model", "rate" });
BENCHMARK (modelEngine<velmora::TwoOpFmEngine>);
BENCHMARK (modelEngine<velmora::GrainEngine>);
BENCHMARK (modelEngine<velmora::AdditiveEngine>);
BENCHMARK (modelEngine<velmora::TableEngine>);
