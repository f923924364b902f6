#include "engine/modules/TextureProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <optional>
#include <random>
#include <vector>

namespace textureProcessorBench
{
// The Grains stage's texture effect as the effects chain drives it: stereo, chunks of 64 host
// samples, settings handed over before every chunk. Items are host samples; "share" is the part
// of one core the effect takes in real time (1 = all of it).
namespace
{
using namespace velmora;

constexpr int kChunk = 64;
constexpr int kChunks = 64;

struct Audio
{
    std::vector<float> left, right;
    explicit Audio (double rate) : left (kChunk * kChunks), right (kChunk * kChunks)
    {
        std::mt19937 rng (9);
        std::uniform_real_distribution<float> d (-0.1f, 0.1f);
        for (std::size_t i = 0; i < left.size(); ++i)
        {
            const auto s = (float) (0.3 * std::sin (2.0 * std::numbers::pi * 196.0 * (double) i / rate));
            left[i] = s + d (rng);
            right[i] = s + d (rng);
        }
    }
};

TextureParams settings (int mode, bool worst)
{
    TextureParams p;
    p.mode = mode;
    p.position = 0.1f;
    p.size = worst ? 0.97f : 0.6f;
    p.pitch = worst ? 24.0f : 0.0f;
    p.density = worst ? 0.0f : 0.5f;
    p.texture = 0.5f;
    p.spread = worst ? 1.0f : 0.3f;
    return p;
}

void runOnce (TextureProcessor& fx, const Audio& in, std::vector<float>& l, std::vector<float>& r,
              const TextureParams& p)
{
    for (int c = 0; c < kChunks; ++c)
        fx.process (in.left.data() + c * kChunk, in.right.data() + c * kChunk, l.data() + c * kChunk,
                    r.data() + c * kChunk, kChunk, p);
}

// Arguments: host rate, memory (0 "Clean", 2 "Tape"), 1 for the worst case (every grain
// sounding, long, spread and two octaves up), 0 for the light one (density at the middle).
void texture (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    const double rate = (double) state.range (0);
    const auto p = settings ((int) state.range (1), state.range (2) != 0);
    TextureProcessor fx;
    fx.prepare (rate, kChunk);
    Audio in (rate);
    std::vector<float> l (in.left.size()), r (in.right.size());
    // Four seconds first, so the memory is full and the pool as busy as it gets.
    for (int done = 0; done < (int) (4 * rate); done += kChunk * kChunks)
        runOnce (fx, in, l, r, p);
    for (auto _ : state)
    {
        runOnce (fx, in, l, r, p);
        benchmark::DoNotOptimize (l.data());
        benchmark::ClobberMemory();
    }
    const auto samples = (double) state.iterations() * kChunk * kChunks;
    state.SetItemsProcessed ((std::int64_t) samples);
    state.counters["share"] = benchmark::Counter (samples / rate, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["perSample"] = benchmark::Counter (samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The one chunk that switches the memory, which clears 768 KiB on the audio thread; its time is
// the benchmark's time and the longest one is reported. Argument 1: flush-to-zero on (1) or off.
void textureModeSwitch (benchmark::State& state)
{
    std::optional<juce::ScopedNoDenormals> noDenormals;
    if (state.range (1) != 0)
        noDenormals.emplace();
    const double rate = (double) state.range (0);
    TextureProcessor fx;
    fx.prepare (rate, kChunk);
    Audio in (rate);
    std::vector<float> l (in.left.size()), r (in.right.size());
    int mode = 0;
    double longest = 0.0;
    for (auto _ : state)
    {
        runOnce (fx, in, l, r, settings (mode, true));
        mode = 2 - mode;
        const auto p = settings (mode, true);
        const auto start = std::chrono::steady_clock::now();
        fx.process (in.left.data(), in.right.data(), l.data(), r.data(), kChunk, p);
        const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize (l.data());
        longest = std::max (longest, seconds);
        state.SetIterationTime (seconds);
    }
    state.counters["longestUs"] = longest * 1.0e6;
}
} // namespace

BENCHMARK (texture)->ArgsProduct ({ { 44100, 48000, 96000 }, { 0, 2 }, { 1, 0 } })->Unit (benchmark::kMillisecond);
BENCHMARK (textureModeSwitch)->ArgsProduct ({ { 48000 }, { 1, 0 } })->UseManualTime()->Unit (benchmark::kMicrosecond)->Iterations (200);
} // namespace textureProcessorBench
