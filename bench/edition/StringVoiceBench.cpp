#include "ProcessorBench.h"
#include "engine/StringVoice.h"
#include "engine/SynthParameterSnapshot.h"
#include "processor/Edition.h"
#include "processor/VelmoraProcessor.h"
#include "support/VoiceFeatures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace stringVoiceBench
{
// One string alone, as the instrument runs it behind a 48 kHz host: twice the host's rate, in the
// 128-sample spans of a 64-sample host sub-block, struck again on every beat at 120 bpm. The sound
// is read from a processor's parameters the way the audio thread reads it. Items are voice
// samples; "six strings CPU s/s" is the CPU seconds six such strings take per second of audio at
// 96 kHz: the share of one core they use.
namespace
{
constexpr double kVoiceRate = 96000.0;
constexpr int kSpan = 128;
constexpr int kSpansPerBeat = (int) (kVoiceRate / 2.0) / kSpan;

enum Sound
{
    classicPlain,
    classicHeaviest,
    fmColoured,
};

struct Sounding
{
    explicit Sounding (Sound sound)
    {
        processor.prepareToPlay (48000.0, 64);
        setParameter (processor, "engine", sound == fmColoured ? 0.0f : 1.0f);
        setParameter (processor, "mi_model", 17.0f);
        if (sound == fmColoured)
        {
            setParameter (processor, "dx_algo", 0.0f);
            setParameter (processor, "dx_fb", 7.0f);
            setParameter (processor, "dx_mk1", 1.0f);
        }
        if (sound == classicHeaviest)
            velmora::test::everyVoiceFeatureOn (processor);
        cache.fill (processor.parameters);
        velmora::readSynthParams (cache, processor.modulation, processor.fmVoice, workingFm, patch, 120.0);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    VelmoraProcessor processor;
    velmora::ParameterCache cache;
    velmora::FmVoiceData workingFm;
    velmora::SoundPatch patch;
};

void oneString (benchmark::State& state, Sound sound)
{
    if constexpr (velmora::isMidiEdition)
    {
        state.SkipWithError ("only the instrument edition sounds");
        return;
    }
    Sounding sounding (sound);
    const auto& patch = sounding.patch;
    const juce::ScopedNoDenormals noDenormals;
    velmora::StringVoice voice;
    voice.prepare (1, kVoiceRate);
    std::vector<float> left (kSpan), right (kSpan);
    int span = 0;
    for (auto _ : state)
    {
        if (span++ % kSpansPerBeat == 0)
            voice.startNote (52, 0.8f, patch);
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        voice.render (left.data(), right.data(), kSpan, patch, 0.2f, 1.0f);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    // A string that fell silent would time the idle path.
    if (std::all_of (left.begin(), left.end(), [] (float x) { return x == 0.0f; }))
        state.SkipWithError ("the string stopped sounding");
    const auto samples = (double) state.iterations() * kSpan;
    state.SetItemsProcessed ((int64_t) state.iterations() * kSpan);
    state.counters["six strings CPU s/s"] =
        benchmark::Counter (samples / (6.0 * kVoiceRate), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void stringClassicPlain (benchmark::State& state) { oneString (state, classicPlain); }
void stringClassicHeaviest (benchmark::State& state) { oneString (state, classicHeaviest); }
void stringFmAlgorithm1Feedback7Coloured (benchmark::State& state) { oneString (state, fmColoured); }
} // namespace

BENCHMARK (stringClassicPlain);
BENCHMARK (stringClassicHeaviest);
BENCHMARK (stringFmAlgorithm1Feedback7Coloured);
} // namespace stringVoiceBench
