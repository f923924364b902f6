#pragma once

#include "engine/dsp/Pitch.h"

#include <cstdint>

namespace velmora
{
/** The four-stage envelope of the six-op voice: stages 0..2 run while the gate is held (the third
    holds its level), stage 3 is the release. Each stage ramps its phase from 0 to 1 at its own
    increment, from the level the previous stage reached toward its own level. */
template <typename Shape>
struct SixOpEnvelope
{
    static constexpr float kFromPreviousLevel = -100.0f;

    std::int32_t stage = 3;
    float phase = 1.0f;
    float start = 0.0f; // kFromPreviousLevel: the previous stage's level
    float increment[4] { 0.001f, 0.001f, 0.001f, 0.001f };
    float level[4] { 1.0f, 0.5f, 0.25f, 0.0f };
    // The rates are those of a 44.1 kHz design played at the engine's rate.
    float scale = 44100.0f / kEngineReferenceRate;

    float value() const noexcept
    {
        const float from = start == kFromPreviousLevel ? level[(stage + 3) & 3] : start;
        return Shape::between (from, level[stage], phase);
    }

    /** Advances n samples at m times the stage rates and returns the new value. */
    float step (bool gate, float m, int n) noexcept
    {
        if (gate == (stage == 3))
        {
            start = value();
            stage = gate ? 0 : 3;
            phase = 0.0f;
        }
        phase += m * static_cast<float> (n) * increment[stage];
        if (phase >= 1.0f)
        {
            if (stage < 2)
            {
                ++stage;
                phase = 0.0f;
            }
            else
            {
                phase = 1.0f;
            }
            start = kFromPreviousLevel;
        }
        return value();
    }
};

struct OperatorEnvelopeShape
{
    // Levels are logarithmic (the operator's amplitude is about 2 to the level): a rise follows a
    // curve that starts fast, a fall or hold is a straight line.
    static float between (float from, float to, float phase) noexcept
    {
        if (from < to)
        {
            const float f = from > 6.7f ? from : 6.7f;
            const float t = to > 6.7f ? to : 6.7f;
            return f + (t - f) * (2.5f - phase) * 0.666667f * phase;
        }
        return from + (to - from) * phase;
    }
};

struct PitchEnvelopeShape
{
    static float between (float from, float to, float phase) noexcept { return from + (to - from) * phase; }
};

/** An operator's amplitude envelope, in the engine's level units. */
struct OperatorEnvelope : SixOpEnvelope<OperatorEnvelopeShape>
{
    /** From four rates and four levels (0..99) and the operator's scaled output level. */
    void setUp (const std::uint8_t* rates, const std::uint8_t* levels, int scaledOutputLevel) noexcept;
};

/** The voice's pitch envelope, in octaves. */
struct PitchEnvelope : SixOpEnvelope<PitchEnvelopeShape>
{
    void setUp (const std::uint8_t* rates, const std::uint8_t* levels) noexcept;
};

/** An output level 0..99 on the engine's level scale, 0..127. */
int scaleSixOpLevel (int level) noexcept;
} // namespace velmora
