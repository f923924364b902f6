/*
 * Drives two alternating six-operator voices from one compiled algorithm table and a 32-patch bank
 * held in arena memory. Each block picks a patch with hysteresis and hands a note-on to the other
 * voice. It then feeds both voices their gate, brightness and LFO modulation, and renders only one
 * of them over two blocks. The output is the soft-clipped first half of bus 0, which already holds
 * the other voice's carried samples.
 */
#include "engine/models/SixOpFmEngine.h"

#include "engine/dsp/SoftClip.h"

#include <algorithm>

namespace velmora
{
namespace
{
constexpr std::size_t kSpan = 2 * kEngineBlockSize;
} // namespace

void SixOpFmEngine::init (EngineArena& arena)
{
    patchQuantizer.init (kFmBankVoices, 0.005f, static_cast<float> (kFmBankVoices), -0.5f);
    compileFmAlgorithms (compiled);
    for (auto& slot : slots)
    {
        slot = {};
        slot.voice.init (&compiled);
    }
    // Starting at 1 makes the first note-on land on voice 0.
    activeVoice = 1;
    renderedVoice = 0;
    busArea = arena.allocate<float> (3 * kSpan);
    carry = arena.allocate<float> (kEngineBlockSize);
    patches = arena.allocate<SixOpPatch> (kFmBankVoices);
}

void SixOpFmEngine::loadUserData (const std::uint8_t* bank)
{
    if (bank == nullptr || patches == nullptr)
        return;
    for (int i = 0; i < kFmBankVoices; ++i)
        unpackSixOpPatch (bank + i * kPackedFmVoiceBytes, patches[i]);
    for (auto& slot : slots)
        slot.patch = nullptr;
}

void SixOpFmEngine::setUpSlot (Slot& slot, const SixOpPatch& patch) noexcept
{
    if (slot.patch == &patch)
        return;
    slot.patch = &patch;
    slot.voice.setPatch (&patch);
    slot.lfo.setUp (patch);
}

void SixOpFmEngine::render (const ModelParams& params, float* out, float* aux, std::size_t size, bool*)
{
    // The arena always has room; the guard keeps a misused engine silent rather than wild.
    if (busArea == nullptr || carry == nullptr || patches == nullptr || size != kEngineBlockSize)
    {
        std::fill_n (out, size, 0.0f);
        std::fill_n (aux, size, 0.0f);
        return;
    }
    const int n = static_cast<int> (size);
    const int patchIndex = patchQuantizer.processStretched (params.harmonics);
    if ((params.trigger & kTriggerNoteStarted) != 0)
    {
        activeVoice = 1 - activeVoice;
        auto& slot = slots[static_cast<std::size_t> (activeVoice)];
        setUpSlot (slot, patches[patchIndex]);
        if (slot.lfo.keySync)
            slot.lfo.phase = 0.0f;
        slot.lfo.delayPhase = 0.0f;
    }

    auto& active = slots[static_cast<std::size_t> (activeVoice)];
    // Only the active voice takes the note, velocity and envelope control, so a releasing voice
    // keeps its pitch.
    active.parameters.note = params.note;
    active.parameters.velocity = params.accent;
    active.parameters.envelopeControl = params.morph;
    active.lfo.step (n);

    for (int s = 0; s < 2; ++s)
    {
        auto& slot = slots[static_cast<std::size_t> (s)];
        slot.parameters.brightness = params.timbre;
        slot.parameters.gate = (params.trigger & kTriggerGateHeld) != 0 && s == activeVoice;
        const SixOpLfo* lfo = &active.lfo;
        // A slot on the same patch as the active one shares its LFO; otherwise its own LFO is
        // stepped.
        if (slot.patch != active.patch)
        {
            slot.lfo.step (n);
            lfo = &slot.lfo;
        }
        const float fade = lfo->fade();
        slot.parameters.pitchMod = (lfo->value - 0.5f) * fade * lfo->pitchModDepth;
        slot.parameters.ampMod = (1.0f - lfo->value) * fade * lfo->ampModDepth;
    }

    float* buses[3] = { busArea, busArea + kSpan, busArea + 2 * kSpan };
    // Example: in block k voice A renders blocks k and k+1. In block k+1 its second half starts
    // bus 0 and voice B's span is summed onto it, so each output block holds both voices.
    std::copy_n (carry, size, buses[0]);
    std::fill_n (buses[0] + size, size, 0.0f);

    renderedVoice = 1 - renderedVoice;
    auto& rendered = slots[static_cast<std::size_t> (renderedVoice)];
    if (rendered.patch != nullptr)
        rendered.voice.render (rendered.parameters, buses, 2 * n);

    for (std::size_t i = 0; i < size; ++i)
        out[i] = aux[i] = softClip (0.25f * buses[0][i]);
    std::copy_n (buses[0] + size, size, carry);
}
} // namespace velmora
