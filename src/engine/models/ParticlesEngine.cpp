/*
 * Renders the Particles model: each Particle adds random impulses through its own band-pass to a
 * zeroed block, the sum goes through a low-pass set by the note, and the Diffuser then mixes a
 * reverberant tail into the block in place. A Particle retunes its filter only at the first
 * impulse of each render call. The Diffuser keeps its tail in 16-bit cells taken from the arena at
 * init, which reset clears.
 */
#include "engine/models/ParticlesEngine.h"

#include "engine/dsp/Pitch.h"
#include "engine/dsp/Random.h"
#include "engine/dsp/SampleConversion.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
void Particle::render (float density, float gain, float f0, float spread, float q, float* out, std::size_t size) noexcept
{
    float u = Random::nextFloat();
    bool retune = true;
    for (std::size_t i = 0; i < size; ++i)
    {
        float impulse = 0.0f;
        if (density >= u)
        {
            impulse = u * gain;
            if (retune)
            {
                const float frequency = std::min (0.25f, f0 * semitonesToRatio (spread * (2.0f * Random::nextFloat() - 1.0f)));
                // Fewer impulses, lower pitch or lower q give more gain: density 0.01, frequency
                // 0.01 and q 1 give 0.5 / sqrt (0.1 * 0.01) ≈ 15.8.
                gainCompensation = 0.5f / std::sqrt (std::sqrt (density) * frequency * q);
                filter.setCoefficients (tanPiFast (frequency), 1.0f / q);
                retune = false;
            }
        }
        out[i] += filter.process (impulse * gainCompensation).bandPass;
        u = Random::nextFloat();
    }
}

void Diffuser::init (EngineArena& arena) noexcept
{
    // When the arena is short the buffer stays null, and process then leaves the signal unchanged.
    buffer = arena.allocate<std::int16_t> (kCells);
    write = 0;
    lfo.init (0.0002f);
    damping = 0.0f;
}

void Diffuser::reset() noexcept
{
    if (buffer != nullptr)
        std::fill_n (buffer, kCells, std::int16_t (0));
    write = 0;
    damping = 0.0f;
}

float Diffuser::read (int offset) const noexcept
{
    // Cells hold value * 4096, so values beyond about ±8 saturate; the mask wraps because kCells
    // is a power of two.
    return static_cast<float> (buffer[(write + offset) & (kCells - 1)]) * (1.0f / 4096.0f);
}

float Diffuser::readInterpolated (int offset, float position) const noexcept
{
    const int whole = static_cast<int> (position);
    const float a = read (offset + whole);
    const float b = read (offset + whole + 1);
    return a + (b - a) * (position - static_cast<float> (whole));
}

void Diffuser::store (int offset, float value) noexcept
{
    buffer[(write + offset) & (kCells - 1)] = toInt16Saturating (value * 4096.0f);
}

void Diffuser::process (float amount, float feedback, float* io, std::size_t size) noexcept
{
    if (buffer == nullptr)
        return;
    constexpr float kDiffusion = 0.625f;
    for (std::size_t i = 0; i < size; ++i)
    {
        // write moves down one cell per sample, so a value stored at offset a is read at offset b
        // exactly b - a samples later: store (0) read at 125 is a 125-sample all-pass.
        write = (write - 1) & (kCells - 1);
        // The modulation advances once every 32 samples.
        if ((write & 31) == 0)
            lfo.next();
        const float l = lfo.y0 + 0.5f;
        // A broken sample would stay in the damping state for good: it counts as silence.
        const float x = std::isfinite (io[i]) ? io[i] : 0.0f;

        float a = read (125);
        float v = x + kDiffusion * a;
        store (0, v);
        float s = a - kDiffusion * v;

        a = read (306);
        v = s + kDiffusion * a;
        store (127, v);
        s = a - kDiffusion * v;

        a = read (576);
        v = s + kDiffusion * a;
        store (308, v);
        s = a - kDiffusion * v;

        // Only this stage's delay and the loop's tail read are modulated, around 400 + 43 * l and
        // 3070 + 340 * l samples.
        a = readInterpolated (578, 400.0f + 43.0f * l);
        v = s + kDiffusion * a;
        store (578, v);
        s = a - kDiffusion * v;

        const float tail = readInterpolated (4688, 3070.0f + 340.0f * l);
        // A one-pole low-pass with coefficient 0.75 over the stage output plus the fed-back tail.
        damping += (s + feedback * tail - damping) * 0.75f;

        // This stage takes the all-pass with the opposite sign.
        a = read (2675);
        v = damping - kDiffusion * a;
        store (1023, v);
        s = a + kDiffusion * v;

        a = read (4686);
        v = s + kDiffusion * a;
        store (2677, v);
        s = a - kDiffusion * v;
        store (4688, s);

        // amount 0 passes x, amount 1 gives 2 * s, amount 0.5 gives 0.5 * x + s.
        io[i] = x + (2.0f * s - x) * amount;
    }
}

void ParticlesEngine::init (EngineArena& arena)
{
    for (auto& particle : particles)
        particle = {};
    diffuser.init (arena);
    outputFilter = {};
}

void ParticlesEngine::render (const ModelParams& params, float* out, float*, std::size_t size, bool*)
{
    const float f0 = noteToFrequency (params.note);
    const float d = noteToFrequency (60.0f + 72.0f * params.timbre * params.timbre);
    // density rises with the square of TIMBRE.
    const float density = d * d / 6.0f;
    const float gain = 1.0f / density;
    // MORPH below 0.5 keeps ring at 1, so q is 1.5 there, and only higher values raise it.
    const float ring = params.morph >= 0.5f ? semitonesToRatio (120.0f * (params.morph - 0.5f)) : 1.0f;
    const float q = ring * ring + 0.5f;
    const float dry = params.morph < 0.5f ? 2.0f * (0.5f - params.morph) : 0.0f;
    // morph 0 gives space 1, so diffuser amount 0.8 and feedback 0.75; morph 0.25 gives space
    // 0.25, amount 0.05 and feedback 0.375; at 0.5 and above the diffuser is dry.
    const float space = dry * dry;
    // harmonics 0.5 scatters the pitches by up to ±12 semitones.
    const float spread = 48.0f * params.harmonics * params.harmonics;

    std::fill_n (out, size, 0.0f);
    for (auto& particle : particles)
        particle.render (density, gain, f0, spread, q, out, size);

    const float g = tanPiFast (std::min (0.49f, f0));
    outputFilter.setCoefficients (g, 2.0f);
    outputFilter.processLowPass (out, out, size);

    diffuser.process (0.8f * space * space, 0.25f + 0.5f * space, out, size);
}
} // namespace velmora
