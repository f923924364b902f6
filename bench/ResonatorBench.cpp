#include <benchmark/benchmark.h>

#include "engine/models/MacroOscillatorVoice.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace resonatorBench
{
namespace
{
constexpr int kCall = 64;

std::vector<float> noiseBuffer (int samples, float amplitude)
{
    std::vector<float> x ((size_t) samples);
    std::uint32_t state = 1;
    for (auto& v : x)
    {
        state = state * 1664525u + 1013904223u;
        v = amplitude * ((float) (state >> 8) * (1.0f / 8388608.0f) - 1.0f);
    }
    return x;
}

velmora::ResonatorSettings settingsFor (int model, float damping = 0.5f)
{
    return { true, model, 0.35f, 0.6f, damping, 0.3f, 0.7f };
}

// The insert over a string's signal (quiet noise, struck by a note-on every half second) at a
// caller rate, in the caller's 64-sample spans. Time per item is per caller sample.
void resonatorInsert (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    const int model = (int) state.range (0);
    const double rate = (double) state.range (1);
    velmora::MacroOscillatorVoice voice;
    voice.prepare (rate);
    voice.setResonator (settingsFor (model));
    const auto input = noiseBuffer (1 << 14, 0.05f);
    std::vector<float> io (kCall);
    size_t at = 0;
    int calls = 0;
    for (auto _ : state)
    {
        if (calls++ % (int) (rate / 2 / kCall) == 0)
            voice.noteOn (40 + (calls / 100) % 24, 0.8f);
        std::copy_n (input.begin() + (long) at, kCall, io.begin());
        at = (at + kCall) % input.size();
        voice.processResonator (io.data(), kCall);
        benchmark::DoNotOptimize (io.data());
    }
    state.SetItemsProcessed (state.iterations() * kCall);
}

// What six strings cost a 48 kHz host: the string voices run at twice the host rate, and each
// runs the insert on both of its macro-oscillator voices. The counter is the share of one core.
void sixStringsAt48kHzHost (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    const int model = (int) state.range (0);
    constexpr int kVoices = 12;
    constexpr double kVoiceRate = 96000.0;
    std::array<std::unique_ptr<velmora::MacroOscillatorVoice>, kVoices> voices;
    for (auto& v : voices)
    {
        v = std::make_unique<velmora::MacroOscillatorVoice>();
        v->prepare (kVoiceRate);
        v->setResonator (settingsFor (model));
    }
    const auto input = noiseBuffer (1 << 14, 0.05f);
    std::vector<float> io (2 * kCall);
    size_t at = 0;
    std::int64_t spans = 0;
    for (auto _ : state)
    {
        if (spans++ % 375 == 0)
            for (int k = 0; k < kVoices; ++k)
                voices[(size_t) k]->noteOn (40 + 5 * (k / 2), 0.8f);
        for (auto& v : voices)
        {
            std::copy_n (input.begin() + (long) at, 2 * kCall, io.begin());
            at = (at + 2 * kCall) % input.size();
            v->processResonator (io.data(), 2 * kCall);
            benchmark::DoNotOptimize (io.data());
        }
    }
    // Each span is 64 host samples; time over host seconds, in percent.
    const double hostSeconds = (double) state.iterations() * kCall / 48000.0;
    state.counters["core%"] = benchmark::Counter (hostSeconds / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A long silent tail after a burst, with the audio thread's flush-to-zero mode on (1) or off (0):
// the decaying strings, modes and filter states sink into denormal numbers without it. Time per
// item is per caller sample at 48 kHz.
void resonatorTail (benchmark::State& state)
{
    const int model = (int) state.range (0);
    const bool flush = state.range (1) != 0;
    std::unique_ptr<juce::ScopedNoDenormals> noDenormals;
    if (flush)
        noDenormals = std::make_unique<juce::ScopedNoDenormals>();
    velmora::MacroOscillatorVoice voice;
    voice.prepare (48000.0);
    voice.setResonator (settingsFor (model, 0.2f));
    voice.noteOn (45, 0.8f);
    auto io = noiseBuffer (4800, 0.5f);
    voice.processResonator (io.data(), (int) io.size());
    // Twenty seconds of silence first, so the measurement starts deep in the tail.
    std::vector<float> silence (48000, 0.0f);
    for (int s = 0; s < 20; ++s)
    {
        std::fill (silence.begin(), silence.end(), 0.0f);
        voice.processResonator (silence.data(), (int) silence.size());
    }
    std::vector<float> span (kCall);
    for (auto _ : state)
    {
        std::fill (span.begin(), span.end(), 0.0f);
        voice.processResonator (span.data(), kCall);
        benchmark::DoNotOptimize (span.data());
    }
    state.SetItemsProcessed (state.iterations() * kCall);
}

void modelsAtRates (benchmark::internal::Benchmark* b)
{
    for (int rate : { 48000, 96000 })
        for (int model = 0; model < velmora::kResonatorSettingModels; ++model)
            b->Args ({ model, rate });
}

void modelsWithAndWithoutFlush (benchmark::internal::Benchmark* b)
{
    for (int flush : { 1, 0 })
        for (int model = 0; model < velmora::kResonatorSettingModels; ++model)
            b->Args ({ model, flush });
}
} // namespace

BENCHMARK (resonatorInsert)->Apply (modelsAtRates)->ArgNames ({ "model", "rate" });
BENCHMARK (sixStringsAt48kHzHost)->DenseRange (0, velmora::kResonatorSettingModels - 1)->ArgName ("model");
BENCHMARK (resonatorTail)->Apply (modelsWithAndWithoutFlush)->ArgNames ({ "model", "flush" });
} // namespace resonatorBench
