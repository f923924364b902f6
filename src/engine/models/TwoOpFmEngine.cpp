#include "engine/models/TwoOpFmEngine.h"

#include "engine/dsp/BlockRamp.h"
#include "engine/dsp/Interpolation.h"
#include "engine/dsp/Pitch.h"
#include "engine/dsp/Sine.h"
#include "engine/models/FmTables.h"

#include <algorithm>

namespace velmora
{
void TwoOpFmEngine::init (EngineArena& arena)
{
    noOp (arena); // the operators need no working memory
    *this = TwoOpFmEngine {};
}

std::uint32_t TwoOpFmEngine::phaseOffset (float cycles) noexcept
{
    // Shifted to be positive and counted in 64ths of a turn's 2^32, so the product fits 32 bits.
    const auto units = static_cast<std::uint32_t> ((cycles + 32.0f) * 67108864.0f);
    return units * 64u;
}

std::uint32_t TwoOpFmEngine::phaseIncrement (float cycles) noexcept
{
    return static_cast<std::uint32_t> (static_cast<std::int64_t> (cycles * 4294967296.0f));
}

void TwoOpFmEngine::render (const ModelParams& params, float* out, float*, std::size_t size, bool*)
{
    // The operators step four times per sample, so their frequencies are two octaves lower.
    const float note = params.note - 24.0f;
    // The guarded read: harmonics 1 lands on the last entry.
    const float ratio = interpolateLinear (kFmRatioTable, kFmRatioTableSize, params.harmonics * 128.0f);
    const float modulatorNote = note + ratio;
    // Deep modulation of a high modulator only aliases, so the index fades out above note 72.
    const float taming = std::clamp (1.0f - (modulatorNote - 72.0f) * 0.025f, 0.0f, 1.0f);

    BlockRamp modulatorRamp (modulatorFrequency, std::clamp (noteToFrequency (modulatorNote), 0.0f, 0.5f), size);
    BlockRamp carrierRamp (carrierFrequency, noteToFrequency (note), size);
    BlockRamp amountRamp (amount, 2.0f * params.timbre * params.timbre * taming * taming, size);
    BlockRamp feedbackRamp (feedback, 2.0f * params.morph - 1.0f, size);

    for (std::size_t i = 0; i < size; ++i)
    {
        const float modulatorF = modulatorRamp.next();
        const float carrierF = carrierRamp.next();
        const float index = amountRamp.next();
        const float fb = feedbackRamp.next();
        const float frequencyFeedback = fb < 0.0f ? 0.5f * fb * fb : 0.0f;
        const float phaseFeedback = fb > 0.0f ? 0.25f * fb * fb : 0.0f;
        const std::uint32_t increment = phaseIncrement (carrierF);

        float outSum = outAccumulator;
        float outNext = 0.0f;
        for (int j = 0; j < 4; ++j)
        {
            carrierPhase += increment;
            modulatorPhase += phaseIncrement ((previousSample * frequencyFeedback + 1.0f) * modulatorF);
            const float modulator = sineAtPhase32 (modulatorPhase + phaseOffset (previousSample * phaseFeedback));
            const float carrier = sineAtPhase32 (carrierPhase + phaseOffset (modulator * index));
            previousSample += (carrier - previousSample) * 0.05f;
            outSum += kDecimatorTaps[3 - j] * carrier;
            outNext += kDecimatorTaps[j] * carrier;
        }
        out[i] = outSum;
        outAccumulator = outNext;
    }
}
} // namespace velmora
