#pragma once

#include "engine/dsp/BandLimitedOscillators.h"
#include "engine/models/ModelEngine.h"

#include <array>

namespace velmora
{
// The saw's detune steps in semitones: unison, fifth, octave, octave and fifth, two octaves.
inline constexpr std::array<float, 5> kAnalogIntervals { 0.0f, 7.01f, 12.01f, 19.01f, 24.01f };

/** Model "Analog": a hard-synced pulse mixed with a detuned variable saw. HARMONICS detunes the
    saw by the intervals above (down below the middle), TIMBRE widens the pulse then sweeps its
    sync, MORPH shapes the saw toward a triangle and then fades it. */
class AnalogEngine final : public ModelEngine
{
public:
    void init (EngineArena& arena) override;
    void reset() override { noOp(); }
    void loadUserData (const std::uint8_t* data) override { noOp (data); }
    void render (const ModelParams& params, float* out, float* aux, std::size_t size, bool* alreadyEnveloped) override;

private:
    VariableShapeOscillator sync;
    VariableSawOscillator saw;
    float squareGain = 0.0f;
    float sawGain = 0.0f;
    float* syncBuffer = nullptr;
};
} // namespace velmora
