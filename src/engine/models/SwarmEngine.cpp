/*
 * Plays eight drifting band-limited saws. init places the voices in 512 bytes of arena memory and
 * gives voice i the rank (i - 3) / 3, from -1 to 4/3. render clears out, and each voice then adds
 * its saw, with each successive voice's focus 3% lower. Each voice advances a control clock once
 * per block. At each wrap it draws a new drift target and clock rate, and the focus decides
 * whether the voice sounds in windows or steadily.
 */
#include "engine/models/SwarmEngine.h"

#include "engine/dsp/BandLimitedSteps.h"
#include "engine/dsp/BlockRamp.h"
#include "engine/dsp/Pitch.h"
#include "engine/dsp/Random.h"
#include "engine/dsp/Sine.h"

#include <algorithm>
#include <new>

namespace velmora
{
void SwarmVoice::reset() noexcept
{
    // The rank is set only by init, so reset saves it across the assignment.
    const float keptRank = rank;
    *this = {};
    rank = keptRank;
}

void SwarmVoice::render (float f0, float controlIncrement, float spread, float focus, float* out, std::size_t size) noexcept
{
    controlPhase += controlIncrement * controlRate;
    if (controlPhase >= 1.0f)
    {
        // Dropping the whole part leaves the phase in 0..1 even when one block advances it past 2.
        controlPhase -= static_cast<float> (static_cast<int> (controlPhase));
        // The drift reaches the target drawn last period; the next one is drawn now.
        driftStart += driftSlope;
        driftSlope = Random::nextFloat() - driftStart;
        controlRate = 1.5f * Random::nextFloat() + 0.5f;
    }

    const bool windowed = focus >= 1.0f;
    float window = 1.0f;
    if (windowed)
    {
        // Higher focus gives a narrower window around the middle of the control period.
        const float c = std::clamp ((controlPhase - 0.5f) * focus, -1.0f, 1.0f);
        window = (1.0f + sineAt (0.5f * c + 1.25f)) * 0.5f;
    }
    // Switching between the windowed and the steady cloud speeds the level's smoothing up for a
    // moment, so the change does not take seconds to be heard.
    if ((previousFocus >= 1.0f) != windowed)
        jump = 0.5f;
    previousFocus = focus;
    jump *= 0.95f;
    smoothedWindow += (window - smoothedWindow) * (0.5f - jump);
    const float level = 0.125f * smoothedWindow;

    // A windowed voice holds its drift. A steady voice glides from driftStart toward the drawn
    // target, mapped from 0..1 onto -1..1.
    const float drift = windowed ? driftStart : 2.0f * (driftStart + controlPhase * driftSlope) - 1.0f;
    // For example, rank 1, spread 1 and drift 0.5 give 24 semitones, times 1 + 0.25 × 1.01.
    const float target = f0 * semitonesToRatio (48.0f * drift * spread * rank) * (1.0f + 0.25f * spread * rank * (rank + 0.01f));

    // The frequency never exceeds 0.25 cycles per sample.
    BlockRamp frequencyRamp (frequency, std::min (0.25f, target), size);
    BlockRamp gainRamp (gain, level, size);
    for (std::size_t i = 0; i < size; ++i)
    {
        const float f = frequencyRamp.next();
        const float g = gainRamp.next();
        float thisSample = nextSample;
        float next = 0.0f;
        phase += f;
        if (phase >= 1.0f)
        {
            phase -= 1.0f;
            // d is the fraction of this sample's step that has passed since the wrap, and it
            // places the blep correction.
            const float d = phase / f;
            thisSample -= blepThisSample (d);
            next = -blepNextSample (d);
        }
        // The one-sample-delayed saw runs 0..1 and is mapped to -1..1.
        out[i] += (2.0f * thisSample - 1.0f) * g;
        nextSample = next + phase;
    }
}

void SwarmEngine::init (EngineArena& arena)
{
    // Checks at compile time that the eight voices fit in the 512 bytes taken from the arena.
    static_assert (kVoices * sizeof (SwarmVoice) <= kVoiceBytes);
    voices = nullptr;
    auto* memory = static_cast<std::uint8_t*> (arena.allocateBytes (kVoiceBytes, alignof (SwarmVoice)));
    if (memory == nullptr)
        return;
    voices = reinterpret_cast<SwarmVoice*> (memory);
    for (int i = 0; i < kVoices; ++i)
    {
        // Constructs each voice in place in the arena memory.
        auto* voice = ::new (static_cast<void*> (memory + static_cast<std::size_t> (i) * sizeof (SwarmVoice))) SwarmVoice();
        voice->rank = static_cast<float> (i - 3) / 3.0f;
    }
}

void SwarmEngine::reset()
{
    if (voices != nullptr)
        for (int i = 0; i < kVoices; ++i)
            voices[i].reset();
}

void SwarmEngine::render (const ModelParams& params, float* out, float*, std::size_t size, bool*)
{
    std::fill_n (out, size, 0.0f);
    if (voices == nullptr)
        return;
    const float f0 = noteToFrequency (params.note);
    // Scaling by size keeps the control clock's speed the same per second whatever the block
    // length.
    const float controlIncrement = noteToFrequency (120.0f * params.timbre) * 0.025f * static_cast<float> (size);
    const float spread = params.harmonics * params.harmonics * params.harmonics;
    // MORPH 1 gives focus 0.25, a steady cloud, and MORPH 0 gives 32. The first voice crosses
    // focus 1 where 84(1 - m) = 24, that is at MORPH ≈ 0.714.
    float focus = 0.25f * semitonesToRatio (84.0f * (1.0f - params.morph));
    for (int i = 0; i < kVoices; ++i)
    {
        voices[i].render (f0, controlIncrement, spread, focus, out, size);
        focus *= 0.97f;
    }
}
} // namespace velmora
