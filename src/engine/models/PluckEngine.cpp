#include "engine/models/PluckEngine.h"

#include "engine/dsp/Pitch.h"
#include "engine/dsp/Random.h"
#include "engine/dsp/Sanitize.h"

#include <algorithm>

namespace velmora
{
void PluckVoice::init (EngineArena& arena) noexcept
{
    exciter = {};
    burstRemaining = 0;
    string.init (arena);
}

void PluckVoice::reset() noexcept
{
    exciter = {};
    burstRemaining = 0;
    string.reset();
}

void PluckVoice::render (bool trigger, float accent, float f0, float structure, float brightness, float damping, float* excitation,
                         float* out, std::size_t size) noexcept
{
    const float b = brightness + (1.0f - brightness) * 0.25f * accent;
    if (trigger)
    {
        burstRemaining = static_cast<std::uint64_t> (clampFinite (1.0f / f0, 0.0f, 1.0e6f));
        const float cutoff = std::min (0.499f, semitonesToRatio (72.0f * ((2.0f - b) * b - 0.5f)) * 4.0f * f0);
        exciter.setCoefficients (tanPiFast (cutoff), 2.0f);
    }
    for (std::size_t i = 0; i < size; ++i)
    {
        float e = 0.0f;
        if (burstRemaining > 0)
        {
            --burstRemaining;
            e = Random::nextBipolar();
        }
        excitation[i] = exciter.process (e).lowPass;
    }

    float amount = 0.0f;
    if (structure < 0.24f)
        amount = (structure - 0.24f) * 4.166f;
    else if (structure > 0.26f)
        amount = (structure - 0.26f) * 1.35135f;
    string.process (f0, amount, b, damping + 0.25f * accent * (1.0f - damping), excitation, out, size);
}

void PluckEngine::init (EngineArena& arena)
{
    scratch = arena.allocate<float> (kEngineBlockSize);
    for (auto& voice : voices)
        voice.init (arena);
    history = arena.allocate<float> (kHistory);
    // A string whose lines did not fit stays silent on its own; without scratch or history the
    // engine renders nothing at all.
    ready = scratch != nullptr && history != nullptr;
    frequencies.fill (0.01f);
    historyIndex = 0;
    active = 2;
}

void PluckEngine::reset()
{
    if (history != nullptr)
        std::fill_n (history, kHistory, 0.0f);
    historyIndex = 0;
    for (auto& voice : voices)
        voice.reset();
}

void PluckEngine::render (const ModelParams& params, float* out, float*, std::size_t size, bool*)
{
    std::fill_n (out, size, 0.0f);
    if (! ready)
        return;
    // The voice always renders kEngineBlockSize samples; the scratch holds no more.
    size = std::min (size, kEngineBlockSize);

    const bool triggered = (params.trigger & kTriggerNoteStarted) != 0;
    if (triggered)
    {
        // The string left ringing takes the pitch of a while ago, before any glide toward the new
        // note. Right after a reset the history is still empty: that string keeps its pitch.
        const float earlier = history[(historyIndex + 14) % kHistory];
        if (earlier > 0.0f)
            frequencies[static_cast<std::size_t> (active)] = earlier;
        active = (active + 1) % kVoices;
    }
    const float f = noteToFrequency (params.note);
    frequencies[static_cast<std::size_t> (active)] = f;
    history[historyIndex] = f;
    historyIndex = (historyIndex + kHistory - 1) % kHistory;

    for (int v = 0; v < kVoices; ++v)
        voices[static_cast<std::size_t> (v)].render (triggered && v == active, params.accent, frequencies[static_cast<std::size_t> (v)],
                                                     params.harmonics, params.timbre * params.timbre, params.morph, scratch, out, size);
}
} // namespace velmora
