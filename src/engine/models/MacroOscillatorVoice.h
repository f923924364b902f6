#pragma once

#include "engine/models/ResonatorSettings.h"

#include <array>
#include <cstdint>
#include <memory>

namespace velmora
{
class ModelEngine;
class ResonatorPart;

// Models 0..16 of the model table; the string voice plays model 17 itself.
inline constexpr int kVoiceModelCount = 17;
inline constexpr int kSixOpModel = 16;

// Semitones added to the note before it reaches each model's engine: the engines' pitch constants
// assume a rate of 47872.34 Hz, and the voice runs them at 48000.
inline constexpr std::array<float, kVoiceModelCount> kModelNoteOffsets {
    -0.047f, -0.047f, -0.047f, -0.047f, -0.071f, -0.047f, -0.047f, -0.047f, -0.047f,
    -12.012f, -12.043f, 0.0f, 0.0f, 0.0f, -0.016f, 0.0f, 0.0f,
};

// The per-string voice of the "SUPER" engine. It renders the selected model's engine in blocks of
// 24 samples at 48 kHz and resamples them to the caller's rate; the FM bank reaches it from the
// message thread through three bank slots. Everything but prepare and loadFmBank runs on the audio
// thread and allocates nothing.
class MacroOscillatorVoice
{
public:
    MacroOscillatorVoice();
    ~MacroOscillatorVoice();
    MacroOscillatorVoice (const MacroOscillatorVoice&) = delete;
    MacroOscillatorVoice& operator= (const MacroOscillatorVoice&) = delete;

    // Sizes the voice for the caller's rate (48000 when it is not above 1 or not finite), allocates
    // its work memory and initialises every engine. Never runs during a render.
    void prepare (double sampleRate);
    // Clears the resampler, the resonator insert and the note flags; the selected engine is reset
    // by the next render.
    void reset();
    // Writes count samples at the caller's rate. Out-of-range values are clamped and NaN or
    // infinite ones replaced by defaults.
    void render (float* out, int count, int model, float harmonics, float timbre, float morph, float note);
    // The resonator insert over a string's signal, in place at the caller's rate: the signal is
    // resampled to 48 kHz, rung through the resonator in blocks of 24, resampled back 64 engine
    // samples later and mixed with the dry signal. Settings out of range are clamped, and a
    // non-finite or extreme sample reaches the resonator as 0 or limited.
    void processResonator (float* io, int count);
    void noteOn (int note, float accent);
    void noteOff();
    void setResonator (const ResonatorSettings& settings);
    // Message thread: takes a copy of a packed 4096-byte bank of 32 voices; the audio side picks
    // it up at its next render without a lock.
    void loadFmBank (const std::uint8_t* bank);

    // Tests put their own engine in a model's slot (null puts the built-in one back); it takes
    // effect at once and is initialised by the next prepare.
    void setEngineForTesting (int model, ModelEngine* engine);
    // The resonator part behind the insert, for tests that read its note and strings.
    const ResonatorPart& resonatorForTesting() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};
} // namespace velmora
