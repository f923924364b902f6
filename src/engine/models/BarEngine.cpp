/*
 * Builds a struck bar. ModalVoice writes a one-sample impulse into the scratch buffer, low-passes
 * it with an SVF and hands it to ModalResonator. The resonator adds up to 24 band-pass modes to
 * out. It recomputes every mode's coefficients once per block and keeps the filter state in groups
 * of four. BarEngine allocates the scratch from the arena before reset, clears out, and glides
 * HARMONICS into the structure value.
 */
#include "engine/models/BarEngine.h"

#include "engine/dsp/CosineOscillator.h"
#include "engine/dsp/Interpolation.h"
#include "engine/dsp/Pitch.h"
#include "engine/models/PhysicalModelTables.h"

#include <algorithm>

namespace velmora
{
void ModalResonator::init (float position, int count) noexcept
{
    // A count of zero leaves no modes, so process adds nothing.
    modeCount = std::clamp (count, 0, kMaxModes);
    // Striking at `position` along the bar weights the modes by a cosine across them.
    CosineOscillator shape;
    shape.init (position);
    amplitude.fill (0.0f);
    for (int j = 0; j < modeCount; ++j)
    {
        amplitude[static_cast<std::size_t> (j)] = 0.25f * shape.value();
        shape.next();
    }
    groups = {};
}

void ModalResonator::process (float f0, float structure, float brightness, float damping, const float* in, float* out,
                              std::size_t size) noexcept
{
    // The guarded read: structure 1 lands on the last entry.
    float stiffness = interpolateLinear (kStiffness, kStiffnessSize, 64.0f * structure);
    const float f = f0 / (1.0f + stiffness + (stiffness < 0.0f ? 0.93f : 0.98f) * stiffness);
    // Damping 0 gives decay 1, so the first mode's q is 500; more damping multiplies q by decay
    // squared.
    const float decay = semitonesToRatio (79.7f * damping);
    float q = 500.0f * decay * decay;
    const float a = (1.0f - 0.3f * structure) * brightness * (1.0f - 0.3f * damping);
    // Each later mode's q is multiplied by qFactor. With a at 0 the factor is 0.15 and the upper
    // modes die fast; with a at 1 it is 1.0 and every mode keeps the same q.
    const float qFactor = 0.15f + 0.85f * (2.0f - a) * a;

    float stretch = 1.0f;
    float harmonic = f;
    for (int first = 0; first < modeCount; first += kGroupSize)
    {
        const int inGroup = std::min (kGroupSize, modeCount - first);
        std::array<float, kGroupSize> g {}, r {}, h {}, gain {};
        for (int m = 0; m < inGroup; ++m)
        {
            // Modes are capped just below Nyquist. The gain factor (1 - 2 x frequency) then brings
            // a capped mode close to silence.
            const float frequency = std::min (0.499f, stretch * harmonic);
            const float modeQ = 1.0f + frequency * q;
            gain[static_cast<std::size_t> (m)] = (1.0f - 2.0f * frequency) * amplitude[static_cast<std::size_t> (first + m)];
            g[static_cast<std::size_t> (m)] = tanPiAccurate (frequency);
            r[static_cast<std::size_t> (m)] = 1.0f / modeQ;
            h[static_cast<std::size_t> (m)] = 1.0f / (1.0f + r[static_cast<std::size_t> (m)] * g[static_cast<std::size_t> (m)]
                                                     + g[static_cast<std::size_t> (m)] * g[static_cast<std::size_t> (m)]);
            // Mode n sits at n x f times an accumulated stretch. The stiffness shrinks by 0.93 or
            // 0.98 per mode, so each mode shifts the spacing less than the one before.
            stretch += stiffness;
            stiffness *= stiffness < 0.0f ? 0.93f : 0.98f;
            q *= qFactor;
            harmonic += f;
        }

        // Unused slots of a last, partial group have zero gain and stay silent.
        auto& group = groups[static_cast<std::size_t> (first / kGroupSize)];
        // The filter state is worked on in locals and written back after the block.
        auto s1 = group.state1;
        auto s2 = group.state2;
        for (std::size_t i = 0; i < size; ++i)
        {
            const float x = in[i];
            float sum = 0.0f;
            for (std::size_t m = 0; m < kGroupSize; ++m)
            {
                const float hp = (x - r[m] * s1[m] - g[m] * s1[m] - s2[m]) * h[m];
                const float bp = g[m] * hp + s1[m];
                s1[m] = g[m] * hp + bp;
                const float lp = g[m] * bp + s2[m];
                s2[m] = g[m] * bp + lp;
                sum += gain[m] * bp;
            }
            // The modes are added to out, so the caller must clear out first; BarEngine::render
            // does.
            out[i] += sum;
        }
        group.state1 = s1;
        group.state2 = s2;
    }
}

void ModalVoice::reset() noexcept
{
    exciter = {};
    resonator.init (0.015f, ModalResonator::kMaxModes);
}

void ModalVoice::render (bool trigger, float accent, float f0, float structure, float brightness, float damping, float* excitation,
                         float* out, std::size_t size) noexcept
{
    // Accent moves brightness and damping a quarter of the way toward 1. For example, brightness
    // 0.5 with accent 1 gives 0.625.
    const float b = brightness + (1.0f - brightness) * 0.25f * accent;
    const float dmp = damping + 0.25f * accent * (1.0f - damping);
    // For b 0.5, (2 - b) x b - 0.5 is 0.25, so the cutoff is 15 semitones above twice f0, capped
    // at 0.499.
    const float cutoff = std::min (0.499f, semitonesToRatio (60.0f * ((2.0f - b) * b - 0.5f)) * 2.0f * f0);

    std::fill_n (excitation, size, 0.0f);
    // The impulse is only written on a trigger and only at sample 0. Its height scales inversely
    // with the exciter's cutoff.
    if (trigger && size > 0)
        excitation[0] = semitonesToRatio (24.0f * cutoff * cutoff) * (1.0f - 0.5f * dmp) * (0.12f + 0.08f * accent) / cutoff;

    exciter.setCoefficients (tanPiAccurate (cutoff), 1.0f / 1.5f);
    exciter.processLowPass (excitation, excitation, size);
    resonator.process (f0, structure, b, dmp, excitation, out, size);
}

void BarEngine::init (EngineArena& arena)
{
    scratch = arena.allocate<float> (kEngineBlockSize);
    structure = 0.0f;
    reset();
}

void BarEngine::reset() { voice.reset(); }

void BarEngine::render (const ModelParams& params, float* out, float*, std::size_t size, bool*)
{
    std::fill_n (out, size, 0.0f);
    if (scratch == nullptr)
        return;
    // The voice always renders kEngineBlockSize samples; the scratch holds no more.
    size = std::min (size, kEngineBlockSize);
    // Each block moves the structure value 1% of the way to HARMONICS. After a jump, about 63% of
    // the distance is covered in 100 blocks.
    structure += (params.harmonics - structure) * 0.01f;
    voice.render ((params.trigger & kTriggerNoteStarted) != 0, params.accent, noteToFrequency (params.note), structure, params.timbre,
                  params.morph, scratch, out, size);
}
} // namespace velmora
