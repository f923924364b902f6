/*
 * Renders the Phase model at twice the rate: for each piece of up to 24 samples, the synced and
 * the free oscillator each write 2n phases into the arena buffer, and every output sample averages
 * sine reads of two consecutive phases, the synced ones into out and the free ones into aux.
 * render writes silence when init got no buffer.
 */
#include "engine/models/PhaseEngine.h"

#include "engine/dsp/Interpolation.h"
#include "engine/dsp/Pitch.h"
#include "engine/dsp/Sine.h"
#include "engine/models/FmTables.h"

#include <algorithm>

namespace velmora
{
namespace
{
constexpr std::size_t kOversampledBlock = 2 * kEngineBlockSize;
}

void PhaseEngine::init (EngineArena& arena)
{
    synced = {};
    free = {};
    phaseBuffer = arena.allocate<float> (2 * kOversampledBlock);
}

float PhaseEngine::modulatorFrequency (float f, float harmonics) noexcept
{
    // At harmonics 1 the read lands exactly on the last entry: the guarded read stays inside.
    const float semitones = interpolateLinear (kFmRatioTable, kFmRatioTableSize, harmonics * 128.0f);
    return std::min (semitonesToRatio (semitones) * f, 0.25f);
}

void PhaseEngine::render (const ModelParams& params, float* out, float* aux, std::size_t size, bool*)
{
    if (phaseBuffer == nullptr)
    {
        std::fill_n (out, size, 0.0f);
        std::fill_n (aux, size, 0.0f);
        return;
    }
    // Halved because two phase steps make one output sample.
    const float f = 0.5f * noteToFrequency (params.note);
    const float fm = modulatorFrequency (f, params.harmonics);
    const float pw = 0.5f + 0.49f * params.morph;
    // The bend shrinks as the modulator rises: at fm 0.25 the factor is 1 - 0.95 = 0.05, so TIMBRE
    // 1 gives 0.4.
    const float amount = 8.0f * params.timbre * params.timbre * (1.0f - 3.8f * fm);

    float* syncPhases = phaseBuffer;
    float* freePhases = phaseBuffer + kOversampledBlock;
    // The voice renders 24 samples at a time; longer calls are taken in pieces of that size.
    for (std::size_t done = 0; done < size;)
    {
        const std::size_t n = std::min (size - done, kEngineBlockSize);
        synced.renderSyncedPhase (f, fm, pw, 0.0f, amount, syncPhases, 2 * n);
        free.renderPhase (f, fm, pw, 0.0f, amount, freePhases, 2 * n);
        for (std::size_t i = 0; i < n; ++i)
        {
            // Averaging the two oversampled reads makes each output sample.
            out[done + i] = 0.5f * sineAt (syncPhases[2 * i] + 0.25f) + 0.5f * sineAt (syncPhases[2 * i + 1] + 0.25f);
            aux[done + i] = 0.5f * sineAt (freePhases[2 * i] + 0.25f) + 0.5f * sineAt (freePhases[2 * i + 1] + 0.25f);
        }
        done += n;
    }
}
} // namespace velmora
