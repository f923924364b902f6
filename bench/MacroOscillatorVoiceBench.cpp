#include <benchmark/benchmark.h>

#include "engine/models/AdditiveEngine.h"
#include "engine/models/AirEngine.h"
#include "engine/models/AnalogLpEngine.h"
#include "engine/models/BarEngine.h"
#include "engine/models/ChipEngine.h"
#include "engine/models/GrainEngine.h"
#include "engine/models/MacroOscillatorVoice.h"
#include "engine/models/ParticlesEngine.h"
#include "engine/models/PhaseEngine.h"
#include "engine/models/PluckEngine.h"
#include "engine/models/ResonatorSettings.h"
#include "engine/models/StringsEngine.h"
#include "engine/models/SwarmEngine.h"
#include "engine/models/TableEngine.h"
#include "engine/models/TerrainEngine.h"
#include "engine/models/TwoOpFmEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace macroOscillatorVoiceBench
{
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

// The same with the controls held, as a strum without modulation plays them: the engines' ramps
// stand still.
void macroOscillatorVoiceHeld (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    const int model = (int) state.range (0);
    std::array<std::uint8_t, 4096> bank {};
    velmora::MacroOscillatorVoice voice;
    voice.loadFmBank (bank.data());
    voice.prepare ((double) state.range (1));
    voice.noteOn (48, 0.8f);
    std::vector<float> out (64);
    for (auto _ : state)
    {
        voice.render (out.data(), 64, model, 0.4f, 0.45f, 0.45f, 48.0f);
        benchmark::DoNotOptimize (out.data());
    }
    state.SetItemsProcessed (state.iterations() * 64);
}

// One engine alone at its own 48 kHz, in blocks, with the controls moving every block. Time per
// item is per engine sample. A struck engine is struck every 400 blocks (a fifth of a second), as
// a busy strum would strike it.
template <typename Engine, bool struck = false>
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
    int block = 0;
    for (auto _ : state)
    {
        t = t < 1.0f ? t + 0.001f : 0.0f;
        params.harmonics = 0.3f + 0.2f * t;
        params.timbre = 0.6f - 0.3f * t;
        params.morph = 0.4f + 0.1f * t;
        if constexpr (struck)
            params.trigger = velmora::kTriggerGateHeld | (block++ % 400 == 0 ? velmora::kTriggerNoteStarted : 0);
        engine.render (params, out.data(), aux.data(), out.size(), nullptr);
        benchmark::DoNotOptimize (out.data());
    }
    state.SetItemsProcessed (state.iterations() * (std::int64_t) out.size());
}

// One strike and the 30 s of tail that follow, with flush-to-zero on (as on the audio thread) or
// off: the cost of a tail decaying through the denormal range. Time per item is per engine sample.
template <typename Engine>
void struckTail (benchmark::State& state)
{
    const bool flushToZero = state.range (0) != 0;
    std::optional<juce::ScopedNoDenormals> noDenormals;
    if (flushToZero)
        noDenormals.emplace();
    std::vector<std::uint8_t> memory (velmora::ModelEngine::kArenaBytes);
    velmora::EngineArena arena { memory.data(), memory.data(), memory.size(), memory.size() };
    std::array<float, velmora::kEngineBlockSize> out {}, aux {};
    constexpr int kTailBlocks = 30 * 2000;
    for (auto _ : state)
    {
        Engine engine;
        engine.init (arena);
        engine.reset();
        velmora::ModelParams params;
        params.note = 48.0f;
        params.harmonics = 0.3f;
        params.timbre = 0.5f;
        params.morph = 0.5f;
        for (int block = 0; block < kTailBlocks; ++block)
        {
            params.trigger = block == 0 ? velmora::kTriggerNoteStarted : 0;
            engine.render (params, out.data(), aux.data(), out.size(), nullptr);
            benchmark::DoNotOptimize (out.data());
        }
    }
    state.SetItemsProcessed (state.iterations() * kTailBlocks * (std::int64_t) out.size());
}

// The synthesizer's heaviest load: six strings, each with its main and unison voice, rendering one
// model at 96 kHz (twice a 48 kHz host's rate) and, when the second argument is a resonator model
// (0..4 of the settings; -1 for none), running each voice's resonator insert over its own signal.
// The counter is the share of one core a 48 kHz host would need, in percent.
void twelveVoices (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    constexpr int kVoices = 12;
    constexpr int kSpan = 128; // 64 host samples at twice the rate
    const int model = (int) state.range (0);
    const int resonatorModel = (int) state.range (1);
    std::array<std::uint8_t, 4096> bank {};
    auto settings = velmora::kResonatorOff;
    settings.on = resonatorModel >= 0;
    settings.model = std::max (0, resonatorModel);
    std::vector<std::unique_ptr<velmora::MacroOscillatorVoice>> voices;
    for (int v = 0; v < kVoices; ++v)
    {
        voices.push_back (std::make_unique<velmora::MacroOscillatorVoice>());
        voices.back()->loadFmBank (bank.data());
        voices.back()->prepare (96000.0);
        voices.back()->noteOn (40 + 5 * (v / 2), 0.8f);
    }
    std::vector<float> out (kSpan);
    float t = 0.0f;
    for (auto _ : state)
    {
        t = t < 1.0f ? t + 0.001f : 0.0f;
        for (int v = 0; v < kVoices; ++v)
        {
            auto& voice = *voices[(size_t) v];
            const float note = (float) (40 + 5 * (v / 2)) + 0.07f * (float) (v % 2);
            voice.setResonator (velmora::kResonatorOff);
            voice.render (out.data(), kSpan, model, 0.3f + 0.2f * t, 0.6f - 0.3f * t, 0.4f + 0.1f * t, note);
            if (settings.on)
            {
                voice.setResonator (settings);
                voice.processResonator (out.data(), kSpan);
            }
        }
        benchmark::DoNotOptimize (out.data());
    }
    const double hostSeconds = (double) state.iterations() * (kSpan / 2) / 48000.0;
    state.counters["core%"] = benchmark::Counter (hostSeconds / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void modelsAtRates (benchmark::internal::Benchmark* b)
{
    for (int rate : { 48000, 96000, 88200 })
        for (int model = 0; model < velmora::kVoiceModelCount; ++model)
            b->Args ({ model, rate });
}
} // namespace

BENCHMARK (macroOscillatorVoice)->Apply (modelsAtRates)->ArgNames ({ "model", "rate" });
BENCHMARK (macroOscillatorVoiceHeld)->ArgsProduct ({ { 0, 1, 2, 3 }, { 96000 } })->ArgNames ({ "model", "rate" });
BENCHMARK (modelEngine<velmora::TwoOpFmEngine>);
BENCHMARK (modelEngine<velmora::GrainEngine>);
BENCHMARK (modelEngine<velmora::AdditiveEngine>);
BENCHMARK (modelEngine<velmora::TableEngine>);
BENCHMARK (modelEngine<velmora::AnalogLpEngine>);
BENCHMARK (modelEngine<velmora::PhaseEngine>);
BENCHMARK (modelEngine<velmora::TerrainEngine>);
BENCHMARK (modelEngine<velmora::StringsEngine>);
BENCHMARK (modelEngine<velmora::ChipEngine>);
BENCHMARK (modelEngine<velmora::SwarmEngine>);
BENCHMARK (modelEngine<velmora::AirEngine>);
BENCHMARK (modelEngine<velmora::ParticlesEngine>);
BENCHMARK (modelEngine<velmora::PluckEngine, true>);
BENCHMARK (modelEngine<velmora::BarEngine, true>);
BENCHMARK (struckTail<velmora::PluckEngine>)->Arg (1)->Arg (0)->ArgName ("flushToZero")->Unit (benchmark::kMillisecond);
BENCHMARK (struckTail<velmora::BarEngine>)->Arg (1)->Arg (0)->ArgName ("flushToZero")->Unit (benchmark::kMillisecond);
BENCHMARK (twelveVoices)->Apply ([] (benchmark::internal::Benchmark* b) {
    for (int model = 0; model < velmora::kVoiceModelCount; ++model)
        b->Args ({ model, -1 });
    // The costliest models measured so far: 2-op FM and Particles.
    for (int model : { 4, 13 })
        for (int resonator = 0; resonator < velmora::kResonatorSettingModels; ++resonator)
            b->Args ({ model, resonator });
})->ArgNames ({ "model", "resonator" });
} // namespace macroOscillatorVoiceBench
