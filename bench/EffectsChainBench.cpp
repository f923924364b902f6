#include "engine/EffectsChain.h"
#include "support/EffectStages.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <random>
#include <vector>

// The whole effects chain on pink noise, stereo, 48 kHz, 64-sample chunks: every stage on (the
// heaviest choices), and every stage off (the output stage alone). Items are samples; "x real
// time" is how many times faster than the audio's own duration one core runs it.
namespace
{
using namespace velmora;

constexpr double kRate = 48000.0;
constexpr int kChunk = 64;
constexpr int kChunks = 64;

std::vector<float> pinkNoise (int n, unsigned seed)
{
    // White noise through three one-pole stages spread over the band: close to -3 dB per octave.
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-1.0f, 1.0f);
    std::vector<float> out ((size_t) n);
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
    for (auto& x : out)
    {
        const float w = d (rng);
        b0 = 0.99765f * b0 + w * 0.0990460f;
        b1 = 0.96300f * b1 + w * 0.2965164f;
        b2 = 0.57000f * b2 + w * 1.0526913f;
        x = 0.15f * (b0 + b1 + b2 + w * 0.1848f);
    }
    return out;
}

FxPatch everyStageOn()
{
    auto p = test::everyEffectStageOn();
    p.outputLow = 3.0f;
    p.outputHigh = -2.0f;
    return p;
}

void chain (benchmark::State& state, bool allOn)
{
    const juce::ScopedNoDenormals noDenormals;
    EffectsChain fx;
    fx.prepare (kRate, 512);
    const auto patch = allOn ? everyStageOn() : FxPatch {};
    const auto inLeft = pinkNoise (kChunk * kChunks, 1), inRight = pinkNoise (kChunk * kChunks, 2);
    auto left = inLeft, right = inRight;
    for (auto _ : state)
    {
        left = inLeft;
        right = inRight;
        for (int c = 0; c < kChunks; ++c)
            fx.process (left.data() + c * kChunk, right.data() + c * kChunk, kChunk, patch);
        benchmark::DoNotOptimize (left.data());
    }
    const double samples = (double) state.iterations() * kChunk * kChunks;
    state.SetItemsProcessed ((int64_t) samples);
    state.counters["x real time"] = benchmark::Counter (samples / kRate, benchmark::Counter::kIsRate);
}

void chainAllOn (benchmark::State& state) { chain (state, true); }
void chainAllOff (benchmark::State& state) { chain (state, false); }

// One stage alone (test::kEffectStageNames, by the argument), the output stage off unless it is
// the one. "core %" is the share of one core the stage takes at 48 kHz.
void chainOneStage (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    const int stage = (int) state.range (0);
    state.SetLabel (test::kEffectStageNames[stage]);
    EffectsChain fx;
    fx.prepare (kRate, 512);
    auto patch = test::oneEffectStageOn (stage);
    const auto inLeft = pinkNoise (kChunk * kChunks, 1), inRight = pinkNoise (kChunk * kChunks, 2);
    auto left = inLeft, right = inRight;
    for (auto _ : state)
    {
        left = inLeft;
        right = inRight;
        for (int c = 0; c < kChunks; ++c)
        {
            // A hit every 2048 samples for the duck to follow.
            patch.onsetCount = c % 32 == 0 ? 1 : 0;
            fx.process (left.data() + c * kChunk, right.data() + c * kChunk, kChunk, patch);
        }
        benchmark::DoNotOptimize (left.data());
    }
    const double audioSeconds = (double) state.iterations() * kChunk * kChunks / kRate;
    state.counters["core %"] = benchmark::Counter (audioSeconds / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (chainAllOn)->Unit (benchmark::kMicrosecond);
BENCHMARK (chainAllOff)->Unit (benchmark::kMicrosecond);
BENCHMARK (chainOneStage)->DenseRange (0, test::kEffectStages - 1)->Unit (benchmark::kMicrosecond);
