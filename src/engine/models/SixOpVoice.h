#pragma once

#include "engine/dsp/Pitch.h"
#include "engine/models/SixOpAlgorithms.h"
#include "engine/models/SixOpEnvelope.h"

#include <array>

namespace velmora
{
struct SixOpPatch;

/** One note of the six-op engine: six operators on their envelopes, connected by the patch's
    algorithm. Renders a whole span at a time, its controls constant across the span. */
class SixOpVoice
{
public:
    struct Parameters
    {
        bool gate = false;
        float note = 48.0f;
        float velocity = 0.5f;
        float brightness = 0.5f;      // moves the modulators' levels
        float envelopeControl = 0.5f; // speeds up or slows down every envelope
        float pitchMod = 0.0f;        // octaves
        float ampMod = 0.0f;          // 0..1
    };

    /** Start values at the reference rate, playing through the engine's compiled algorithms. */
    void init (const CompiledFmAlgorithms* algorithms) noexcept;
    /** A new patch, set up at the voice's next render. */
    void setPatch (const SixOpPatch* newPatch) noexcept;
    /** n samples added to the output bus (buses[0]); buses 1 and 2 are the modulation buses. A
        render that has a new patch to set up does only that. */
    void render (const Parameters& parameters, float* const* buses, int n) noexcept;

    const SixOpPatch* currentPatch() const noexcept { return patch; }

private:
    void setUpPatch() noexcept;

    const CompiledFmAlgorithms* compiled = nullptr;
    float sampleRate = kEngineReferenceRate;
    float oneHz = 1.0f / kEngineReferenceRate;
    float a0 = 55.0f / kEngineReferenceRate;
    bool previousGate = false;
    std::array<FmOperator, kSixOpOperators> operators {};
    std::array<OperatorEnvelope, kSixOpOperators> envelopes {};
    PitchEnvelope pitchEnvelope;
    float velocityFactor = 10.0f;
    float noteAtTrigger = 48.0f;
    // Per operator: a frequency ratio, or a fixed frequency in Hz stored negated.
    std::array<float, kSixOpOperators> ratio {};
    std::array<float, kSixOpOperators> headroom {};
    FmFeedback feedback;
    const SixOpPatch* patch = nullptr;
    bool dirty = true;
};

/** 2^(x / 12) for any x the engine produces, folding whole 10-octave steps outside the range of
    the semitone tables. */
float semitonesToRatioWide (float semitones) noexcept;
} // namespace velmora
