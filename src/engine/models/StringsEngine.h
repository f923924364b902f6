#pragma once

#include "engine/models/ChordBank.h"
#include "engine/models/ModelEngine.h"
#include "engine/models/StringsParts.h"

#include <array>

namespace velmora
{
/** Model "Strings": a chord (HARMONICS) on four divide-down organ voices whose registration MORPH
    selects, through two low-pass filters that TIMBRE opens, into a three-tap ensemble that is
    strongest at either end of TIMBRE and off in its middle. */
class StringsEngine final : public ModelEngine
{
public:
    void init (EngineArena& arena) override;
    void reset() override;
    void loadUserData (const std::uint8_t* data) override { noOp (data); }
    void render (const ModelParams& params, float* out, float* aux, std::size_t size, bool* alreadyEnveloped) override;

    int currentChord() const noexcept { return chords.current(); }

private:
    ChordBank chords;
    std::array<DivideDownVoice, kChordNotes> voices {};
    SimpleLowPass left;
    SimpleLowPass right;
    Ensemble ensemble;
    float morphSmoothed = 0.0f;
};
} // namespace velmora
