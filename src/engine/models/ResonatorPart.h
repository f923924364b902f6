#pragma once

#include "engine/dsp/Filters.h"
#include "engine/models/ModeBank.h"
#include "engine/models/ResonatorReverb.h"
#include "engine/models/ResonatorString.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmora
{
// The part's own model numbers (3 is never selected).
enum ResonatorPartModel : std::int32_t
{
    kResonatorModal = 0,
    kResonatorSympathetic = 1,
    kResonatorString = 2,
    kResonatorSympatheticQ = 4,
    kResonatorStringVerb = 5,
};

// Output gain before the limiter, by part model.
inline constexpr std::array<float, 6> kResonatorLimiterGain { 1.4f, 1.0f, 1.4f, 0.7f, 1.0f, 1.4f };

// The eight string offsets, in semitones, of the fixed sympathetic cluster.
inline constexpr std::array<float, 8> kSympatheticChord { -12.0f, -0.01f, 0.0f, 0.01f, 0.02f, 11.98f, 11.99f, 12.0f };

/** What drives one resonator block: a note-on since the previous block, and the note. */
struct ResonatorPerformance
{
    bool strum = false;
    float note = 60.0f; // MIDI semitones; the part expects -47..172
};

/** The resonator's four controls, each 0..1. */
struct ResonatorPatch
{
    float structure = 0.25f;
    float brightness = 0.5f;
    float damping = 0.5f;
    float position = 0.3f;
};

/** The string and body resonator of one macro-oscillator voice, at 48 kHz in blocks of 24: it has
    no exciter of its own and rings the signal it is given, tuned to the note. Five models: tuned
    modes, eight sympathetic strings on intervals chosen by structure or on a fixed cluster, one
    stiff string, and that string spread in stereo into a reverb. Two outputs, main and aux. */
class ResonatorPart
{
public:
    static constexpr std::size_t kMaxBlock = 24;
    static constexpr int kStringCount = 8;

    // Sets every start value and binds the reverb to memory (ResonatorReverb::kMemorySize int16
    // entries, cleared here). The next block configures model 0.
    void init (std::int16_t* memory) noexcept;

    // The next block reconfigures the part when the model differs from the current one.
    void setModel (std::int32_t newModel) noexcept;
    std::int32_t model() const noexcept { return currentModel; }
    void setVoiceCount (std::int32_t count) noexcept { voiceCount = count < 1 ? 1 : count; }
    void markForReconfiguration() noexcept { dirty = true; }

    // One block of size samples (at most kMaxBlock); writes outMain and outAux.
    void process (const ResonatorPerformance& performance, const ResonatorPatch& patch, const float* in, float* outMain,
                  float* outAux, std::size_t size) noexcept;

    // Cutoff of the excitation's low-pass, in cycles per sample.
    static float excitationCutoff (float brightness) noexcept;

    float stableNoteForTesting() const noexcept { return stableNote; }
    // The eight string notes of the last sympathetic block.
    const std::array<float, kStringCount>& stringNotesForTesting() const noexcept { return stringNotes; }
    // Main and aux of the last "String + Verb" block after the cross-fade, before the reverb.
    const std::array<float, kMaxBlock>& preReverbMainForTesting() const noexcept { return preReverbMain; }
    const std::array<float, kMaxBlock>& preReverbAuxForTesting() const noexcept { return preReverbAux; }

private:
    void configure() noexcept;
    void filterNote (const ResonatorPerformance& performance) noexcept;
    void computeStringNotes (const ResonatorPatch& patch) noexcept;
    void renderStrings (const ResonatorPatch& patch, float f0, std::size_t size) noexcept;
    void limit (float* main, float* aux, std::size_t size) noexcept;

    bool dirty = true;
    std::int32_t currentModel = kResonatorModal;
    std::int32_t voiceCount = 1;
    ModeBank modeBank;
    std::array<ResonatorString, kStringCount> strings {};

    Svf excitationFilter;
    static constexpr float kExcitationDcPole = 1.0f - 10.0f / 48000.0f;
    float dcInput = 0.0f;
    float dcOutput = 0.0f;

    std::array<float, 4> noteHistory { 69.0f, 69.0f, 69.0f, 69.0f };
    float stableNote = 69.0f;
    float noteCoefficient = 0.5f;
    std::array<float, kStringCount> stringNotes {};

    std::array<float, kMaxBlock> excitation {};
    std::array<float, kMaxBlock> modelOut {};
    std::array<float, kMaxBlock> modelAux {};
    std::array<float, kMaxBlock> preReverbMain {};
    std::array<float, kMaxBlock> preReverbAux {};

    ResonatorReverb reverb;
    float limiterEnvelope = 0.5f;
};
} // namespace velmora
