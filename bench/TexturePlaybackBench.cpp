#include "engine/modules/TexturePlayback.h"

#include "engine/dsp/Random.h"
#include "support/TextureArena.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace texturePlaybackBench
{
// One memory mode of the "Grains" stage alone, as its block process drives it: 32-frame blocks at
// 48 kHz. Items are frames at 48 kHz, so one core's share is 48000 / the rate.
namespace
{
using namespace velmora;

constexpr int kBlock = 32;
constexpr int kBlocks = 128; // 4096 frames per iteration

void playback (benchmark::State& state, bool tape, bool dense)
{
    const juce::ScopedNoDenormals noDenormals;
    Random::setStateForTesting (1u);
    test::TextureArena arena;
    TexturePlayback p;
    if (tape)
        p.init (arena.parts, SampleMemory::Format::packed12, 256000, 24000.0f);
    else
        p.init (arena.parts, SampleMemory::Format::linear16, 192000, 48000.0f);

    // The heaviest setting: regular grains at the highest rate (about 131 a second), long
    // (size 0.97) and two octaves up. Unspread, every grain is long, so all 32 sound.
    TextureParam params[kGrainParamCount] { { 0.3f, 0.0f }, { 0.97f, 0.0f }, { 0.5f, 0.0f }, { 24.0f, 0.0f } };
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> d (-0.4f, 0.4f);
    std::vector<StereoFrame> input ((size_t) (kBlock * kBlocks));
    for (auto& f : input)
        f = { d (rng), d (rng) };
    std::array<StereoFrame, kBlock> output {};
    std::array<std::uint8_t, kBlock> freeze {};
    std::array<GrainTrigger, kBlock> triggers {};
    long frame = 0;

    auto run = [&]
    {
        for (int b = 0; b < kBlocks; ++b)
        {
            for (auto& t : triggers)
                t = { dense && frame++ % 367 == 0, 0.0f, 1.0f };
            const StereoFrame* in = input.data() + b * kBlock;
            if (tape)
                p.renderHalfRate (triggers.data(), freeze.data(), params, in, output.data(), kBlock);
            else
                p.render (triggers.data(), freeze.data(), params, in, output.data(), kBlock);
            benchmark::DoNotOptimize (output.data());
        }
    };
    for (int warm = 0; warm < 12; ++warm) // fill the pool before measuring
        run();
    for (auto _ : state)
        run();
    state.counters["grains"] = p.pool.countActive();
    state.SetItemsProcessed (state.iterations() * kBlock * kBlocks);
}

void BM_TexturePlaybackCleanFullPool (benchmark::State& s) { playback (s, false, true); }
void BM_TexturePlaybackTapeFullPool (benchmark::State& s) { playback (s, true, true); }
void BM_TexturePlaybackCleanNoGrains (benchmark::State& s) { playback (s, false, false); }
void BM_TexturePlaybackTapeNoGrains (benchmark::State& s) { playback (s, true, false); }
} // namespace

BENCHMARK (BM_TexturePlaybackCleanFullPool);
BENCHMARK (BM_TexturePlaybackTapeFullPool);
BENCHMARK (BM_TexturePlaybackCleanNoGrains);
BENCHMARK (BM_TexturePlaybackTapeNoGrains);
} // namespace texturePlaybackBench
