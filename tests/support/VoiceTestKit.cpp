/*
 * Renders macro-oscillator voices offline from a script. Events are sorted by sample, and each
 * render call takes its size from the script's cycle or a seeded random draw, cut short at the
 * next event. Controls are either fixed or asked for at the start of each call. Helpers build
 * scripts for steady tones and strikes and drop their settling samples, sweep or follow controls,
 * and measure decay. EngineRig drives one engine directly on its own block, and RecordingEngine
 * logs the calls a voice makes while writing a numbered ramp.
 */
#include "support/VoiceTestKit.h"

#include "engine/dsp/Pitch.h"
#include "engine/dsp/Random.h"
#include "engine/models/MacroOscillatorVoice.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace velmora::test
{
Signal renderVoice (MacroOscillatorVoice& voice, const VoiceScript& script)
{
    juce::ScopedNoDenormals noDenormals;
    if (script.fmBank != nullptr)
        voice.loadFmBank (script.fmBank);
    voice.prepare (script.sampleRate);
    // Seeds the shared generator, so two renders with the same randomState draw the same numbers.
    Random::setStateForTesting (script.randomState);

    auto events = script.events;
    // A stable sort keeps events at one sample in script order, so a note-off listed after a
    // note-on at that sample is applied after it.
    std::stable_sort (events.begin(), events.end(), [] (const auto& a, const auto& b) { return a.sample < b.sample; });

    Signal out ((std::size_t) std::max (0, script.samples), 0.0f);
    std::mt19937 rng (script.seed);
    std::uniform_int_distribution<int> randomSize (1, std::max (1, script.maxCall));
    std::size_t nextSize = 0, nextEvent = 0;
    for (int start = 0; start < script.samples;)
    {
        // Applies every event at or before this call's first sample. Because calls are cut at
        // event positions, each event lands on its own sample, and events at negative positions
        // all apply before sample 0.
        for (; nextEvent < events.size() && events[nextEvent].sample <= start; ++nextEvent)
        {
            const auto& e = events[nextEvent];
            if (e.type == VoiceEvent::Type::noteOn)
                voice.noteOn (e.note, e.accent);
            else
                voice.noteOff();
        }
        int size = script.callSizes.empty() ? randomSize (rng) : script.callSizes[nextSize++ % script.callSizes.size()];
        // The size is kept between 1 and the samples left: with 64 asked and 10 left, the call
        // renders 10.
        size = std::clamp (size, 1, script.samples - start);
        if (nextEvent < events.size())
            size = std::min (size, events[nextEvent].sample - start);
        // Asked once per call, so swept controls change in steps of the call size.
        const auto c = script.controlsAt ? script.controlsAt (start) : script.controls;
        voice.render (out.data() + start, size, c.model, c.harmonics, c.timbre, c.morph, c.note);
        start += size;
    }
    return out;
}

Signal renderVoice (const VoiceScript& script)
{
    MacroOscillatorVoice voice;
    return renderVoice (voice, script);
}

std::function<VoiceControls (int)> sweep (const VoiceControls& base, VoiceParameter which, float from, float to, int samples)
{
    return [=] (int sample) {
        // t runs from 0 at sample 0 to 1 at samples - 1; with 101 samples, sample 50 gives t =
        // 0.5. Samples past the end continue the line beyond `to`, and a count of 1 or less holds
        // `from`.
        const float t = samples > 1 ? (float) sample / (float) (samples - 1) : 0.0f;
        const float value = from + (to - from) * t;
        auto c = base;
        switch (which)
        {
            case VoiceParameter::harmonics: c.harmonics = value; break;
            case VoiceParameter::timbre: c.timbre = value; break;
            case VoiceParameter::morph: c.morph = value; break;
            case VoiceParameter::note: c.note = value; break;
        }
        return c;
    };
}

const char* nameOf (VoiceParameter which)
{
    switch (which)
    {
        case VoiceParameter::harmonics: return "harmonics";
        case VoiceParameter::timbre: return "timbre";
        case VoiceParameter::morph: return "morph";
        case VoiceParameter::note: return "note";
    }
    return "";
}

Signal playSteady (const VoiceControls& controls, int samples, int settle)
{
    VoiceScript script;
    script.controls = controls;
    // The settle samples are rendered in front and then erased, so the result starts after the
    // controls have ramped in.
    script.samples = samples + settle;
    auto out = renderVoice (script);
    out.erase (out.begin(), out.begin() + settle);
    return out;
}

EngineRig::EngineRig (ModelEngine& e) : engine (e), memory (ModelEngine::kArenaBytes, 0)
{
    // The engine is given the rig's one block twice, with its full size both times.
    EngineArena arena { memory.data(), memory.data(), memory.size(), memory.size() };
    engine.init (arena);
    engine.loadUserData (nullptr);
    engine.reset();
}

EngineRig::Output EngineRig::render (const ModelParams& params, int samples, int blockSize, bool envelopedBefore)
{
    juce::ScopedNoDenormals noDenormals;
    Output result;
    result.out.assign ((std::size_t) std::max (0, samples), 0.0f);
    result.aux.assign (result.out.size(), 0.0f);
    blockSize = std::max (1, blockSize);
    for (int start = 0; start < samples; start += blockSize)
    {
        const int n = std::min (blockSize, samples - start);
        // The flag is reset before every block, so the result shows only what the last block did.
        result.enveloped = envelopedBefore;
        engine.render (params, result.out.data() + start, result.aux.data() + start, (std::size_t) n, &result.enveloped);
    }
    return result;
}

Signal strike (const VoiceControls& controls, int samples, int settle, float accent)
{
    VoiceScript script;
    script.controls = controls;
    script.samples = settle + samples;
    // The note-on falls at the first kept sample and carries the controls' note, truncated to an
    // int.
    script.events = { { settle, VoiceEvent::Type::noteOn, (int) controls.note, accent } };
    auto out = renderVoice (script);
    out.erase (out.begin(), out.begin() + settle);
    return out;
}

double decaySeconds (const Signal& s, double dropDb)
{
    // 480 samples is 10 ms at 48 kHz; a trailing part window is ignored, and a signal shorter than
    // one window gives 0.
    const int window = 480;
    std::vector<double> levels;
    for (size_t start = 0; start + window <= s.size(); start += window)
        levels.push_back (rms (s.data() + start, window));
    if (levels.empty())
        return 0.0;
    // The threshold is the loudest window's RMS scaled by 10^(-dropDb/20); 40 dB gives a hundredth
    // of the peak.
    const double limit = *std::max_element (levels.begin(), levels.end()) * std::pow (10.0, -dropDb / 20.0);
    size_t last = 0;
    for (size_t i = 0; i < levels.size(); ++i)
        if (levels[i] > limit)
            last = i;
    // Returns the end of the last window above the threshold: last = 99 gives 100 * 480 / 48000 =
    // 1.0 s.
    return (double) (last + 1) * window / 48000.0;
}

std::function<VoiceControls (int)> followNoteOns (const VoiceScript& script)
{
    auto noteOns = script.events;
    std::stable_sort (noteOns.begin(), noteOns.end(), [] (const auto& a, const auto& b) { return a.sample < b.sample; });
    const auto base = script.controls;
    // Each call scans the sorted copy, so the latest note-on at or before the sample sets the
    // note.
    return [base, noteOns] (int sample) {
        auto c = base;
        for (const auto& e : noteOns)
            if (e.type == VoiceEvent::Type::noteOn && e.sample <= sample)
                c.note = (float) e.note;
        return c;
    };
}

double expectedFundamentalHz (int model, float note)
{
    // The model is clamped into the offset table's range.
    const double offset = kModelNoteOffsets[(std::size_t) std::clamp (model, 0, kVoiceModelCount - 1)];
    // Equal temperament with note 69 at 440 Hz, then scaled by 48000 over the engine's reference
    // rate.
    return 440.0 * std::pow (2.0, (note + offset - 69.0) / 12.0) * 48000.0 / (double) kEngineReferenceRate;
}

void RecordingEngine::init (EngineArena& arena)
{
    // Stores the arena for inspection and restarts the ramp's block count.
    arenaAtInit = arena;
    blocksRendered = 0;
    record ({ Call::init });
}

void RecordingEngine::reset() { record ({ Call::reset }); }

void RecordingEngine::loadUserData (const std::uint8_t* data) { record ({ Call::loadUserData, {}, data }); }

void RecordingEngine::record (const Entry& entry)
{
    log.push_back (entry);
    if (journal != nullptr)
        journal->emplace_back (id, entry.call);
}

void RecordingEngine::render (const ModelParams& params, float* out, float* aux, std::size_t size, bool* alreadyEnveloped)
{
    record ({ Call::render, params, nullptr, size });
    for (std::size_t k = 0; k < size; ++k)
    {
        // The value is (blocksRendered * this call's size + k + 1) / 1024; in the third block (n =
        // 2) of 24 samples, sample 0 is 49/1024.
        out[k] = (float) ((std::size_t) blocksRendered * size + k + 1) / 1024.0f;
        aux[k] = -1.0f;
    }
    *alreadyEnveloped = true;
    ++blocksRendered;
}

int RecordingEngine::count (Call call) const
{
    return (int) std::count_if (log.begin(), log.end(), [call] (const Entry& e) { return e.call == call; });
}

std::vector<RecordingEngine::Call> RecordingEngine::calls() const
{
    std::vector<Call> out;
    for (const auto& e : log)
        out.push_back (e.call);
    return out;
}

std::vector<ModelParams> RecordingEngine::renderedParams() const
{
    std::vector<ModelParams> out;
    for (const auto& e : log)
        if (e.call == Call::render)
            out.push_back (e.params);
    return out;
}
} // namespace velmora::test
