#pragma once

#include "engine/models/ChipVoices.h"
#include "engine/models/ChordBank.h"
#include "engine/models/ModelEngine.h"

#include <array>

namespace velmora
{
/** Model "Chip": a chord (HARMONICS) on five hard-synced squares, TIMBRE choosing its inversion
    and MORPH the sync ratio, and a stepped triangle bass an octave below the note on the
    auxiliary output. */
class ChipEngine final : public ModelEngine
{
public:
    void init (EngineArena& arena) override;
    void reset() override { chords.reset(); }
    void loadUserData (const std::uint8_t* data) override { noOp (data); }
    void render (const ModelParams& params, float* out, float* aux, std::size_t size, bool* alreadyEnveloped) override;

private:
    std::array<SyncSquareVoice, kChipSlots> voices {};
    StepTriangle bass;
    ChordBank chords;
};
} // namespace velmora
