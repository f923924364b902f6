#pragma once

#include "engine/models/ModelEngine.h"
#include "support/DspTestKit.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace velmora
{
class MacroOscillatorVoice;
}

// Offline rendering of a macro-oscillator voice for the engine tests: a model and its controls
// (fixed or swept), the caller's rate, the sizes of the render calls, and note-ons and note-offs
// at sample positions. Builds on the DSP test kit for the measurements.
namespace velmora::test
{
struct VoiceControls
{
    int model = 0;
    float harmonics = 0.5f;
    float timbre = 0.5f;
    float morph = 0.5f;
    float note = 60.0f;
};

struct VoiceEvent
{
    enum class Type
    {
        noteOn,
        noteOff
    };
    int sample = 0; // before the output sample at this position
    Type type = Type::noteOn;
    int note = 60;
    float accent = 0.8f;
};

struct VoiceScript
{
    VoiceControls controls;
    // When set, asked for the controls at the first sample of every render call.
    std::function<VoiceControls (int sample)> controlsAt;
    double sampleRate = 48000.0;
    int samples = 48000;
    // Sizes of the render calls, cycled; empty gives random sizes of 1..maxCall from the seed.
    // Calls are cut further at every event position.
    std::vector<int> callSizes { 64 };
    int maxCall = 600;
    std::uint32_t seed = 11;
    std::vector<VoiceEvent> events;
    // The shared random generator starts from this word, so engines that draw from it repeat.
    std::uint32_t randomState = 33u;
    // A packed 4096-byte bank handed to the voice before prepare, if any.
    const std::uint8_t* fmBank = nullptr;
};

/** Prepares the voice at the script's rate and renders the script through it, under the audio
    thread's flush-to-zero setting. */
Signal renderVoice (MacroOscillatorVoice& voice, const VoiceScript& script);
/** The same through a fresh voice. */
Signal renderVoice (const VoiceScript& script);

/** A held tone of one model at 48 kHz with fixed controls, without its first `settle` samples
    (the controls ramp in from their start values there). */
Signal playSteady (const VoiceControls& controls, int samples = 48000, int settle = 480);

/** A struck model at 48 kHz: `settle` samples with the controls held and no note (so smoothed
    controls can reach their values), then a note-on of the controls' note; returns the `samples`
    that follow the note-on. */
Signal strike (const VoiceControls& controls, int samples, int settle = 0, float accent = 0.8f);

/** Seconds until the level, in 10 ms windows at 48 kHz, stays more than `dropDb` below its
    loudest window: how long a struck note rings. */
double decaySeconds (const Signal& s, double dropDb);

/** The script's controls with the note of the latest note-on at or before each sample: the voice
    plays the note render is given, so a phrase of note-ons needs its notes there too. */
std::function<VoiceControls (int sample)> followNoteOns (const VoiceScript& script);

/** The script's controls with one of them moving linearly from `from` to `to` over the render. */
enum class VoiceParameter
{
    harmonics,
    timbre,
    morph,
    note
};
std::function<VoiceControls (int sample)> sweep (const VoiceControls& base, VoiceParameter which, float from, float to, int samples);
const char* nameOf (VoiceParameter which);

/** The fundamental a model plays for a note at 48 kHz: its engine's pitch constants assume
    47872.34 Hz, and the voice adds the model's note offset. */
double expectedFundamentalHz (int model, float note);

/** One model engine on a work block of its own, driven directly at its 48 kHz engine rate: for
    measuring what an engine writes on both outputs, which the voice does not show. */
class EngineRig
{
public:
    /** Initialises the engine on the rig's block, loads no user data and resets it. The engine
        must outlive the rig's use and the rig the engine's. */
    explicit EngineRig (ModelEngine& engine);

    struct Output
    {
        Signal out, aux;
        bool enveloped = false; // as the last block left the flag
    };
    /** `samples` samples with fixed parameters in blocks of `blockSize`, under flush-to-zero. The
        enveloped flag is set to `envelopedBefore` before each block, so that a test can tell an
        engine that clears it from one that leaves it alone. */
    Output render (const ModelParams& params, int samples, int blockSize = (int) kEngineBlockSize, bool envelopedBefore = false);

private:
    ModelEngine& engine;
    std::vector<std::uint8_t> memory;
};

/** A model engine that records how the voice drives it and writes a known ramp: sample k of its
    n-th block is (n * 24 + k + 1) / 1024, so a test can find every output sample's source. */
class RecordingEngine final : public ModelEngine
{
public:
    enum class Call
    {
        init,
        reset,
        loadUserData,
        render
    };
    struct Entry
    {
        Call call;
        ModelParams params {}; // render only
        const std::uint8_t* data = nullptr; // loadUserData only
        std::size_t size = 0; // render only
    };

    void init (EngineArena& arena) override;
    void reset() override;
    void loadUserData (const std::uint8_t* data) override;
    void render (const ModelParams& params, float* out, float* aux, std::size_t size, bool* alreadyEnveloped) override;

    std::vector<Entry> log;
    // Engines that share a journal note their calls there in order, under their id.
    std::vector<std::pair<int, Call>>* journal = nullptr;
    int id = 0;
    EngineArena arenaAtInit {};
    int blocksRendered = 0;

    int count (Call call) const;
    std::vector<Call> calls() const;
    std::vector<ModelParams> renderedParams() const;

private:
    void record (const Entry& entry);
};
} // namespace velmora::test
