#include <benchmark/benchmark.h>

#include "engine/models/MacroOscillatorVoice.h"
#include "engine/models/SixOpFmEngine.h"
#include "parameters/FmVoiceData.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <memory>
#include <vector>

namespace sixOpFmEngineBench
{
namespace
{
using Bank = std::array<std::uint8_t, velmora::kPackedFmBankBytes>;

// 32 INIT voices with every operator sounding at full level, voice i playing algorithm i + 1, a
// slow release so a released note keeps sounding, and the LFO on.
Bank benchBank()
{
    std::vector<velmora::FmVoiceData> voices (velmora::kFmBankVoices);
    for (int i = 0; i < velmora::kFmBankVoices; ++i)
    {
        auto& v = voices[(std::size_t) i];
        velmora::makeInitFmVoice (v);
        v[velmora::FmVoiceData::kAlgorithm] = (std::uint8_t) i;
        v[velmora::FmVoiceData::kLfoAmpDepth] = 30;
        for (int op = 0; op < 6; ++op)
        {
            const int base = velmora::FmVoiceData::operatorOffset (op);
            v[(std::size_t) (base + velmora::FmVoiceData::kOpOutputLevel)] = 90;
            v[(std::size_t) (base + velmora::FmVoiceData::kOpEgRates + 3)] = 20;
            v[(std::size_t) (base + velmora::FmVoiceData::kOpAmpModSensitivity)] = 2;
        }
    }
    Bank bank {};
    velmora::packFmBank (voices.data(), velmora::kFmBankVoices, bank.data());
    return bank;
}

// The engine alone at 48 kHz with both voices sounding (one held, one releasing) on the patch
// of the given algorithm. Time per item is per sample of the engine, which renders two voices.
void sixOpEngine (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    const int algorithm = (int) state.range (0);
    const auto bank = benchBank();
    std::vector<std::uint8_t> memory (velmora::ModelEngine::kArenaBytes);
    velmora::EngineArena arena { memory.data(), memory.data(), memory.size(), memory.size() };
    auto engine = std::make_unique<velmora::SixOpFmEngine>();
    engine->init (arena);
    engine->loadUserData (bank.data());
    velmora::ModelParams params;
    params.harmonics = ((float) (algorithm - 1) + 0.5f) / 32.64f;
    params.note = 48.0f;
    std::array<float, velmora::kEngineBlockSize> out {}, aux {};
    bool enveloped = false;
    // Two notes: the first goes on releasing under the second.
    for (int b = 0; b < 200; ++b)
    {
        params.trigger = velmora::kTriggerGateHeld | (b == 0 || b == 100 ? velmora::kTriggerNoteStarted : 0);
        engine->render (params, out.data(), aux.data(), out.size(), &enveloped);
    }
    params.trigger = velmora::kTriggerGateHeld;
    for (auto _ : state)
    {
        engine->render (params, out.data(), aux.data(), out.size(), &enveloped);
        benchmark::DoNotOptimize (out.data());
    }
    state.SetItemsProcessed (state.iterations() * (std::int64_t) out.size());
}
BENCHMARK (sixOpEngine)->Arg (32)->Arg (1)->ArgName ("algorithm");

// The same through the voice at a caller rate, in 64-sample spans. Per output sample.
void sixOpThroughVoice (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    const int algorithm = (int) state.range (0);
    const double rate = (double) state.range (1);
    const auto bank = benchBank();
    velmora::MacroOscillatorVoice voice;
    voice.loadFmBank (bank.data());
    voice.prepare (rate);
    const float harmonics = ((float) (algorithm - 1) + 0.5f) / 32.64f;
    std::vector<float> out (64);
    voice.noteOn (48, 0.8f);
    for (int k = 0; k < 50; ++k)
        voice.render (out.data(), 64, velmora::kSixOpModel, harmonics, 0.5f, 0.5f, 48.0f);
    voice.noteOn (55, 0.8f);
    for (auto _ : state)
    {
        voice.render (out.data(), 64, velmora::kSixOpModel, harmonics, 0.5f, 0.5f, 55.0f);
        benchmark::DoNotOptimize (out.data());
    }
    state.SetItemsProcessed (state.iterations() * 64);
}
BENCHMARK (sixOpThroughVoice)->Args ({ 32, 96000 })->Args ({ 1, 96000 })->ArgNames ({ "algorithm", "rate" });

// The audio thread's unpack of one bank.
void sixOpBankUnpack (benchmark::State& state)
{
    const auto bank = benchBank();
    std::vector<std::uint8_t> memory (velmora::ModelEngine::kArenaBytes);
    velmora::EngineArena arena { memory.data(), memory.data(), memory.size(), memory.size() };
    auto engine = std::make_unique<velmora::SixOpFmEngine>();
    engine->init (arena);
    for (auto _ : state)
    {
        engine->loadUserData (bank.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK (sixOpBankUnpack)->Unit (benchmark::kMicrosecond);

// The message thread handing one bank to the twelve voices of six strings.
void loadFmBankToTwelveVoices (benchmark::State& state)
{
    const auto bank = benchBank();
    std::vector<std::unique_ptr<velmora::MacroOscillatorVoice>> voices;
    for (int i = 0; i < 12; ++i)
        voices.push_back (std::make_unique<velmora::MacroOscillatorVoice>());
    for (auto _ : state)
    {
        for (auto& v : voices)
            v->loadFmBank (bank.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK (loadFmBankToTwelveVoices)->Unit (benchmark::kMicrosecond);
} // namespace
} // namespace sixOpFmEngineBench
