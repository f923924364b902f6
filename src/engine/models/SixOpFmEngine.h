#pragma once

#include "engine/dsp/HysteresisQuantizer.h"
#include "engine/models/ModelEngine.h"
#include "engine/models/SixOpAlgorithms.h"
#include "engine/models/SixOpLfo.h"
#include "engine/models/SixOpPatch.h"
#include "engine/models/SixOpVoice.h"

#include <array>

namespace velmora
{
/** Model "6-op": six-operator FM over the 32 voices of the loaded bank. HARMONICS picks the voice,
    TIMBRE brightens or darkens the modulators, MORPH speeds up or slows down every envelope.

    Two voices take turns: each note-on moves to the other, so the previous note rings on through
    its release. In each block only one voice renders, for two blocks' worth of samples, and the
    second half of its span is carried over to be summed with the other voice's next span. */
class SixOpFmEngine final : public ModelEngine
{
public:
    void init (EngineArena& arena) override;
    void reset() override { noOp(); }
    // Unpacks a packed 32-voice bank (4096 bytes) and silences both voices until their next note.
    void loadUserData (const std::uint8_t* bank) override;
    void render (const ModelParams& params, float* out, float* aux, std::size_t size, bool* alreadyEnveloped) override;

    /** The unpacked bank, for tests that check what an unpack produced. */
    const SixOpPatch* patchesForTesting() const noexcept { return patches; }

private:
    struct Slot
    {
        const SixOpPatch* patch = nullptr;
        SixOpLfo lfo;
        SixOpVoice voice;
        SixOpVoice::Parameters parameters;
    };

    void setUpSlot (Slot& slot, const SixOpPatch& patch) noexcept;

    HysteresisQuantizer patchQuantizer;
    CompiledFmAlgorithms compiled {};
    SixOpPatch* patches = nullptr;
    std::array<Slot, 2> slots {};
    int activeVoice = 1;
    int renderedVoice = 0;
    float* busArea = nullptr; // three buses of two blocks each
    float* carry = nullptr;   // one block
};
} // namespace velmora
