/*
 * Times each effect unit on its own, on stereo audio from a fixed seed. runChunks copies the input
 * into a work buffer each iteration and hands the chunk lambda 64 chunks in a row, processed in
 * place. Each lambda first pushes settings built from an FxPatch, then processes. Units are
 * prepared once, outside the loop, so their internal state carries on from one iteration to the
 * next, while the input starts over. The shift and chord resonator benchmarks supply their own
 * input.
 */
#include "engine/modules/ChordResonator.h"
#include "engine/modules/Chorus.h"
#include "engine/modules/CrossModulator.h"
#include "engine/modules/Dirt.h"
#include "engine/modules/Echo.h"
#include "engine/modules/Mouth.h"
#include "engine/modules/PhaserFlanger.h"
#include "parameters/SoundPatch.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace effectUnitsBench
{
// Each effect unit as the effects chain drives it: stereo, 48 kHz, chunks of 64 samples with the
// settings handed over before every chunk. Items are samples, so the rate reads as samples per
// second; one core's share at 48 kHz is 48000 / that rate.
namespace
{
using namespace velmora;

constexpr double kRate = 48000.0;
constexpr int kChunk = 64;
constexpr int kChunks = 64; // 4096 samples per iteration

// Seed 5 makes every run see the same samples. Both channels draw from one generator in turn, so
// left and right differ.
struct Audio
{
    std::vector<float> left, right;
    Audio() : left (kChunk * kChunks), right (kChunk * kChunks)
    {
        std::mt19937 rng (5);
        std::uniform_real_distribution<float> d (-0.4f, 0.4f);
        for (auto& x : left)
            x = d (rng);
        for (auto& x : right)
            x = d (rng);
    }
};

// Chunk is any callable taking left and right pointers to kChunk samples. The default input is a
// fresh Audio of noise.
template <typename Chunk>
void runChunks (benchmark::State& state, Chunk&& chunk, const Audio& in = {})
{
    // Flushing denormals for the whole run keeps decaying tails from slowing the loop.
    const juce::ScopedNoDenormals noDenormals;
    Audio work;
    for (auto _ : state)
    {
        // Processing writes over the buffer, so the input is copied back in first. Each iteration
        // then sees the same audio, not the previous output.
        work = in;
        for (int c = 0; c < kChunks; ++c)
            chunk (work.left.data() + c * kChunk, work.right.data() + c * kChunk);
        benchmark::DoNotOptimize (work.left.data());
    }
    // Each iteration counts 64 × 64 = 4096 samples; for example, 1000 iterations report 4,096,000
    // items.
    state.SetItemsProcessed (state.iterations() * kChunk * kChunks);
}

// A chorus and then the phaser/flanger run on the same chunk. The settings are rebuilt from the
// unchanging patch before every chunk, so their conversion is timed as well.
void swirl (benchmark::State& state, int voicing)
{
    FxPatch p;
    p.swirlOn = true;
    p.swirlDepth = 0.6f;
    p.swirlSweep = 0.7f;
    p.swirlVoicing = voicing;
    Chorus chorus;
    chorus.prepare (kRate);
    chorus.setTapGainTargets (Chorus::kChainTapTargets);
    PhaserFlanger sweep;
    sweep.prepare (kRate);
    runChunks (state, [&] (float* l, float* r) {
        chorus.setSettings (swirlChorusSettings (p));
        chorus.processChunk (l, r, kChunk);
        sweep.setSettings (phaserFlangerSettings (p));
        sweep.processChunk (l, r, kChunk);
    });
}

void swirlPhaser (benchmark::State& state) { swirl (state, 0); }
void swirlFlanger (benchmark::State& state) { swirl (state, 1); }

void ensemble (benchmark::State& state)
{
    FxPatch p;
    Chorus chorus;
    chorus.prepare (kRate);
    chorus.setTapGainTargets (Chorus::kChainTapTargets);
    runChunks (state, [&] (float* l, float* r) {
        chorus.setSettings (ensembleChorusSettings (p));
        chorus.processChunk (l, r, kChunk);
    });
}

void mouthVowelWithBreath (benchmark::State& state)
{
    FxPatch p;
    p.mouthBreath = 0.4f;
    p.mouthTalk = 0.5f;
    Mouth mouth;
    // The breath is a separate object that the mouth is given on every chunk.
    MouthBreath breath;
    mouth.prepare (kRate);
    breath.prepare (kRate);
    runChunks (state, [&] (float* l, float* r) {
        mouth.setSettings (mouthSettings (p));
        mouth.processChunk (l, r, kChunk, breath);
    });
}

void dirtUnit (benchmark::State& state, int type)
{
    FxPatch p;
    p.dirtOn = true;
    p.dirtCrush = p.dirtTape = p.dirtDrive = 0.7f;
    Dirt dirt;
    // Dirt is the only unit here whose prepare also takes the chunk size.
    dirt.prepare (kRate, kChunk);
    runChunks (state, [&] (float* l, float* r) { dirt.process (l, r, kChunk, dirtArgs (p, type, kRate)); });
}

void dirtCrush (benchmark::State& state) { dirtUnit (state, Dirt::kCrush); }
void dirtTape (benchmark::State& state) { dirtUnit (state, Dirt::kTape); }
void dirtDrive (benchmark::State& state) { dirtUnit (state, Dirt::kDrive); }

void echo (benchmark::State& state, float tape, bool crossfading)
{
    FxPatch p;
    p.echoTape = tape;
    Echo unit;
    unit.prepare (kRate);
    // Captured by reference and never reset, so the switches stay 22 chunks apart (1408 samples)
    // across iteration boundaries.
    int chunkIndex = 0;
    runChunks (state, [&] (float* l, float* r) {
        // Jumping between two times keeps a crossfade running nearly all the time.
        if (crossfading && ++chunkIndex % 22 == 0)
            p.echoTime = p.echoTime > 0.3f ? 0.2f : 0.4f;
        unit.setSettings (echoSettings (p));
        unit.process (l, r, kChunk);
    });
}

void echoPlain (benchmark::State& state) { echo (state, 0.0f, false); }
void echoTape (benchmark::State& state) { echo (state, 1.0f, false); }
void echoCrossfading (benchmark::State& state) { echo (state, 0.0f, true); }

// The Shift stage's shifter at the rate of the first argument, on a chord of six sines, or (second
// argument 1) on silence after a second of loud noise, where its regeneration dies away.
void shift (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    const bool silence = state.range (1) != 0;
    CrossModulator unit;
    // Only the shifter is prepared at the argument's rate; the noise input does not depend on it.
    unit.prepare (rate, kChunk);
    Audio in;
    if (silence)
    {
        // This warm-up runs outside runChunks, so it needs its own denormal guard.
        const juce::ScopedNoDenormals noDenormals;
        auto loud = in;
        // This feeds whole buffers until at least one second of samples has passed: at 48000 that
        // takes 12 passes (49152 samples), and at 44100 it takes 11.
        for (int done = 0; done < (int) rate; done += kChunk * kChunks)
            for (int c = 0; c < kChunks; ++c)
                unit.process (in.left.data() + c * kChunk, in.right.data() + c * kChunk, loud.left.data() + c * kChunk,
                              loud.right.data() + c * kChunk, kChunk, 0.6f, 1.0f);
        // Zeroing afterwards discards whatever the warm-up wrote into in, so the timed input is
        // pure silence.
        std::fill (in.left.begin(), in.left.end(), 0.0f);
        std::fill (in.right.begin(), in.right.end(), 0.0f);
    }
    else
    {
        // Each sine has amplitude 0.1, so the sum of six stays within ±0.6.
        const double chordHz[] = { 82.4, 123.5, 164.8, 207.7, 246.9, 329.6 };
        for (size_t i = 0; i < in.left.size(); ++i)
        {
            float sum = 0.0f;
            for (const double hz : chordHz)
                sum += 0.1f * (float) std::sin (2.0 * std::numbers::pi * hz * (double) i / rate);
            in.left[i] = in.right[i] = sum;
        }
    }
    // Passing in makes runChunks restore it every iteration. On silence, the shifter's
    // regeneration keeps decaying across iterations.
    runChunks (state, [&] (float* l, float* r) { unit.process (l, r, l, r, kChunk, 0.6f, 1.0f); }, in);
}

// The Space's chord resonator ringing along with an E major chord (every string sounding, all 18
// band-passes on) on noise, at a tune of 0.6.
void chordResonator (benchmark::State& state)
{
    ChordResonator unit;
    unit.prepare (kRate);
    // Six tones, one per string in the header's chord.
    unit.setTones ({ 40.0f, 47.0f, 52.0f, 56.0f, 59.0f, 64.0f });
    runChunks (state, [&] (float* l, float* r) { unit.process (l, r, kChunk, 0.6f); });
}
} // namespace

BENCHMARK (swirlPhaser);
BENCHMARK (swirlFlanger);
BENCHMARK (ensemble);
BENCHMARK (mouthVowelWithBreath);
BENCHMARK (dirtCrush);
BENCHMARK (dirtTape);
BENCHMARK (dirtDrive);
BENCHMARK (echoPlain);
BENCHMARK (echoTape);
BENCHMARK (echoCrossfading);
BENCHMARK (chordResonator);
// 3 rates × 2 inputs give six runs.
BENCHMARK (shift)->ArgsProduct ({ { 44100, 48000, 96000 }, { 0, 1 } });
} // namespace effectUnitsBench
