/*
 * Times the separate parts of a string voice: one 64-sample sub-block of modulation sources plus
 * the synth parameter snapshot, and the per-sample costs of the classic oscillator, oscillator B,
 * noise colours, cross-modulation and the voice filter. The snapshot benchmark builds a Sources
 * fixture with a routed modulation state. The others run one module over a 128-sample span at 96
 * kHz and report time per sample.
 */
#include <benchmark/benchmark.h>

#include "../tests/support/LayoutHost.h"
#include "engine/ModulationSources.h"
#include "engine/SynthParameterSnapshot.h"
#include "engine/modules/ClassicOsc.h"
#include "engine/modules/CrossModulation.h"
#include "engine/modules/NoiseColours.h"
#include "engine/modules/VoiceFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace stringVoicePartsBench
{
namespace
{
// Parameters the snapshot reads, routed in this order.
const char* const routedIds[] = {
    "cutoff",      "res",           "grit",          "env_amt",     "attack",      "decay",      "sustain",
    "release",     "width",         "level",         "chop",        "key_track",   "env_vel",    "f_attack",
    "f_decay",     "f_sustain",     "f_release",     "curve",       "sat",         "glue",       "dark",
    "spread",      "pitch",         "drift",         "mi_harm",     "mi_timbre",   "mi_morph",   "osc_a_level",
    "osc_a_attack", "osc_a_decay",  "osc_a_sustain", "osc_a_release", "osc_b_level", "osc_b_pw", "osc_b_fine",
    "noise_level", "noise_tone",    "noise_focus",   "sub_level",   "sub_drive",   "st_body",    "st_fm",
    "dx_bright",   "dx_fb",         "dx_op1",        "dx_op2",      "mi_harm_s1",  "pan_s1"};

// Fixture tying a modulation state and a parameter cache to the instrument edition's parameters,
// with the first routeCount entries of routedIds routed; routeCount must stay within the 48 ids
// there.
struct Sources
{
    explicit Sources (int routeCount)
    {
        mods.parameters = &host.state;
        mods.prepare (48000.0);
        cache.fill (host.state);
        // Sources cycle with i % kModulationSourceCount, and each route has amount 0.5.
        for (int i = 0; i < routeCount; ++i)
            mods.setRoute (routedIds[i], i % velmora::kModulationSourceCount, 0.5f);
        // Settings are read once from the cache, then marked as playing at velocity 0.8 for every
        // sub-block.
        settings = velmora::readModSourceSettings (cache, 120.0);
        settings.playing = true;
        settings.velocity = 0.8f;
    }

    velmora::test::LayoutHost host{velmora::Edition::instrument};
    velmora::ModulationState mods;
    velmora::ParameterCache cache;
    velmora::FmVoiceSlots slots;
    velmora::FmVoiceData working;
    velmora::ModSourceSettings settings;
};

// One 64-sample sub-block of the instrument's modulation work: the nine sources, the route
// amounts and the whole synth snapshot.
void sourcesAndSnapshotPerSubBlock (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    Sources s (static_cast<int> (state.range (0)));
    velmora::SoundPatch patch;
    int block = 0;
    for (auto _ : state)
    {
        // The beat position advances two beats per second of 48 kHz audio: block 375 gives 375 *
        // 64 * 2 / 48000 = 1.0 beat.
        s.settings.beat = block * 64 * 2.0 / 48000.0;
        // The third argument is true on block 0 and then once every 256 blocks.
        velmora::ModulationSources::process (s.mods, 64, (block & 255) == 0, s.settings, false);
        velmora::readSynthParams (s.cache, s.mods, s.slots, s.working, patch, 120.0);
        benchmark::DoNotOptimize (patch);
        ++block;
    }
}
BENCHMARK (sourcesAndSnapshotPerSubBlock)->Arg (0)->Arg (8)->Arg (48);

// Spans of 128 samples at 96 kHz cover the same time as 64 samples at a 48 kHz host.
constexpr int kSpan = 128;
constexpr float kRate = 96000.0f;

void classicOscPerSample (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    velmora::ClassicOsc osc;
    osc.prepare (kRate);
    std::vector<float> out (kSpan);
    for (auto _ : state)
    {
        osc.render (out.data(), kSpan, 220.0f, 0.5f, 0.4f, 0.9f);
        benchmark::DoNotOptimize (out.data());
    }
    state.SetItemsProcessed (state.iterations() * kSpan);
}
BENCHMARK (classicOscPerSample);

void oscBPerSample (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    velmora::OscB osc;
    osc.prepare (kRate);
    std::vector<float> out (kSpan, 0.0f);
    const int wave = static_cast<int> (state.range (0));
    for (auto _ : state)
    {
        osc.render (out.data(), kSpan, wave, 220.0f, 0.7f, 0.3f);
        benchmark::DoNotOptimize (out.data());
    }
    state.SetItemsProcessed (state.iterations() * kSpan);
}
BENCHMARK (oscBPerSample)->DenseRange (0, 5);

void noiseColourPerSample (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    velmora::NoiseColours noise;
    noise.prepare (kRate);
    noise.reset (7u);
    const int colour = static_cast<int> (state.range (0));
    float sum = 0.0f;
    for (auto _ : state)
    {
        for (int i = 0; i < kSpan; ++i)
            sum += noise.noiseSample (colour);
        // Flushes once per span rather than once per sample; sum keeps growing across iterations
        // and exists only so the samples are used.
        noise.flush();
        benchmark::DoNotOptimize (sum);
    }
    state.SetItemsProcessed (state.iterations() * kSpan);
}
BENCHMARK (noiseColourPerSample)->DenseRange (0, 5);

void crossModulatePerSample (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    velmora::StringFmSettings s;
    s.algorithm = static_cast<int> (state.range (0));
    s.mix = 0.6f;
    std::vector<float> io (kSpan);
    for (int i = 0; i < kSpan; ++i)
        io[(size_t) i] = 0.5f * std::sin (0.03f * (float) i);
    float phase = 0.0f;
    for (auto _ : state)
    {
        crossModulate (phase, io.data(), kSpan, s, 220.0f, kRate);
        benchmark::DoNotOptimize (io.data());
    }
    state.SetItemsProcessed (state.iterations() * kSpan);
}
BENCHMARK (crossModulatePerSample)->DenseRange (0, 5);

void voiceFilterPerSample (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    velmora::SoundPatch p;
    p.filterType = static_cast<std::uint8_t> (state.range (0));
    p.highPass = 0.2f;
    p.dark = 0.3f;
    velmora::VoiceFilterCoefficients c;
    // Coefficients are computed once, for a 2000 Hz cutoff with the patch's own resonance, so the
    // loop measures only the per-sample filter.
    c.setStages (p, kRate);
    c.setCutoff (2000.0f, p.resonance, p.highPass, kRate);
    velmora::VoiceFilterState filterState;
    std::vector<float> x (kSpan);
    for (int i = 0; i < kSpan; ++i)
        x[(size_t) i] = 0.5f * std::sin (0.03f * (float) i);
    float sum = 0.0f;
    for (auto _ : state)
    {
        for (const float v : x)
            sum += velmora::VoiceFilter::process (v, filterState, c, p);
        // Filter state is flushed after each span, as the noise generator is above.
        filterState.flush();
        benchmark::DoNotOptimize (sum);
    }
    state.SetItemsProcessed (state.iterations() * kSpan);
}
BENCHMARK (voiceFilterPerSample)->DenseRange (0, 3);
} // namespace
} // namespace stringVoicePartsBench
