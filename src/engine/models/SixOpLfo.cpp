/*
 * Turns a patch's LFO bytes into per-sample rates and depths, then advances the LFO a whole block
 * at a time. setUp must run before step. It fills frequency and the two delay increments from the
 * speed and delay bytes, scaled by oneHz to cycles per sample, and copies the waveform, key sync
 * and both depths. step adds n samples of phase, evaluates the chosen waveform into value, and
 * advances delayPhase, which fade() turns into the fade-in.
 */
#include "engine/models/SixOpLfo.h"

#include "engine/dsp/Random.h"
#include "engine/dsp/Sine.h"
#include "engine/models/SixOpPatch.h"
#include "engine/models/SixOpTables.h"

#include <algorithm>

namespace velmora
{
namespace
{
// Converts the speed and delay curves' units to cycles per second.
constexpr float kLfoUnitHz = 0.005865f;
} // namespace

void SixOpLfo::setUp (const SixOpPatch& patch) noexcept
{
    const int s = patch.bytes[FmVoiceData::kLfoSpeed];
    int c = 1, b = 11;
    if (s != 0)
    {
        // Speed 99 gives c = 16335 >> 6 = 255 and b = (95 >> 4) + 11 = 16, a product of 4080.
        // Speed 0 keeps 1 × 11 = 11.
        c = (165 * s) >> 6;
        b = c < 160 ? 11 : ((c - 160) >> 4) + 11;
    }
    frequency = static_cast<float> (b * c) * kLfoUnitHz * oneHz;

    const int d = patch.bytes[FmVoiceData::kLfoDelay];
    if (d == 0)
    {
        // Delay 0 uses a rate far above anything the formula below gives, whose largest e is 2304,
        // at delay 1.
        delayIncrement[0] = delayIncrement[1] = 100000.0f * oneHz;
    }
    else
    {
        const int a = 99 - d;
        // Delay 50 gives a = 49 and e = 17 << 3 = 136. Delay 99 gives a = 0 and e = 16 << 1 = 32.
        const int e = (16 | (a & 15)) << ((a >> 4) + 1);
        delayIncrement[0] = static_cast<float> (e) * kLfoUnitHz * oneHz;
        // The second half's rate drops the low seven bits of e but never goes below 128. For
        // example, 136 becomes 128 and 32 becomes 128.
        delayIncrement[1] = static_cast<float> (std::max (e & 0xFF80, 128)) * kLfoUnitHz * oneHz;
    }

    waveform = patch.bytes[FmVoiceData::kLfoWave];
    keySync = patch.bytes[FmVoiceData::kLfoKeySync] != 0;
    ampModDepth = static_cast<float> (patch.bytes[FmVoiceData::kLfoAmpDepth]) * 0.01f;
    pitchModDepth = static_cast<float> (patch.bytes[FmVoiceData::kLfoPitchDepth]) * 0.01f
                    * kPitchModSensitivity[patch.bytes[FmVoiceData::kPitchModSensitivity] & 7];
}

void SixOpLfo::step (int n) noexcept
{
    phase += static_cast<float> (n) * frequency;
    // Each completed cycle draws a new held value, and waveform 5 and above play it.
    if (phase >= 1.0f)
    {
        phase -= 1.0f;
        heldRandom = Random::nextFloat();
    }
    switch (waveform)
    {
        // A triangle that falls from 1 to 0 at mid-cycle and rises back to 1.
        case 0: value = phase < 0.5f ? (0.5f - phase) * 2.0f : (phase - 0.5f) * 2.0f; break;
        case 1: value = 1.0f - phase; break;
        case 2: value = phase; break;
        case 3: value = phase < 0.5f ? 0.0f : 1.0f; break;
        case 4: value = 0.5f + 0.5f * sineAt (phase + 0.5f); break;
        default: value = heldRandom; break;
    }
    // The increment switches at 0.5, the same point where fade() starts rising from 0.
    delayPhase += static_cast<float> (n) * delayIncrement[delayPhase >= 0.5f ? 1 : 0];
    if (delayPhase >= 1.0f)
        delayPhase = 1.0f;
}
} // namespace velmora
