#include "engine/models/TableEngine.h"

#include "engine/dsp/BlockRamp.h"
#include "engine/dsp/Interpolation.h"
#include "engine/dsp/Pitch.h"
#include "engine/models/TableWaves.h"

#include <algorithm>

namespace velmora
{
namespace
{
// Pulls a coordinate toward the nearest whole wave as snap goes to 1, with a soft step 1/16 wide
// around the half-way point.
float snapped (float coordinate, float snap) noexcept
{
    const float n = static_cast<float> (static_cast<int> (coordinate));
    const float r = coordinate - n;
    const float s = std::clamp ((r - 0.5f) * 16.0f, -0.5f, 0.5f) + 0.5f;
    return n + r + (s - r) * snap;
}

float readWave (const std::int16_t* wave, int i, float t) noexcept
{
    return interpolateHermite (wave[i], wave[i + 1], wave[i + 2], wave[i + 3], t);
}
} // namespace

void TableEngine::init (EngineArena& arena)
{
    auto* references = arena.allocate<const std::int16_t*> (kWaveReferences);
    *this = TableEngine {};
    waves = references;
}

void TableEngine::loadUserData (const std::uint8_t* data)
{
    noOp (data); // only the built-in waves are ever loaded
    if (waves == nullptr)
        return;
    for (int e = 0; e < kWaveReferences; ++e)
        waves[e] = kTableWaves[e < kTableWaveCount ? e : (101 * e) % kTableWaveCount];
}

const std::int16_t* TableEngine::waveAt (int entry) const noexcept
{
    return waves != nullptr && entry >= 0 && entry < kWaveReferences ? waves[entry] : nullptr;
}

int TableEngine::readIndex (float phase) noexcept
{
    return std::clamp (static_cast<int> (phase * static_cast<float> (kTableWaveSamples)), 0, kTableWaveSamples - 1);
}

void TableEngine::render (const ModelParams& params, float* out, float*, std::size_t size, bool*)
{
    if (waves == nullptr || waves[0] == nullptr)
    {
        std::fill_n (out, size, 0.0f);
        return;
    }
    const float f = noteToFrequency (params.note);
    x += (6.9999f * params.timbre - x) * 0.2f;
    y += (6.9999f * params.morph - y) * 0.2f;
    z += (6.9999f * params.harmonics - z) * 0.05f;
    const float snap = std::clamp (z - 3.0f, 0.0f, 1.0f);
    // The coordinates glide faster at high notes, where a cycle is short.
    const float lag = std::min (0.1f, std::max (0.01f, (4.0f - 3.0f * snap) * 2.0f * f));

    BlockRamp xTarget (xRamp, snapped (x, snap), size);
    BlockRamp yTarget (yRamp, snapped (y, snap), size);
    BlockRamp zTarget (zRamp, snapped (z, snap), size);
    BlockRamp frequencyRamp (frequency, f, size);

    for (std::size_t n = 0; n < size; ++n)
    {
        const float xr = xTarget.next();
        const float yr = yTarget.next();
        const float zr = zTarget.next();
        const float fr = frequencyRamp.next();
        const float gain = std::min (1.0f, 128.0f * fr);
        xLag += (xr - xLag) * lag;
        yLag += (yr - yLag) * lag;
        zLag += (zr - zLag) * lag;

        phase += fr;
        if (phase >= 1.0f)
            phase -= 1.0f;
        const int i = readIndex (phase);
        const float t = phase * static_cast<float> (kTableWaveSamples) - static_cast<float> (i);

        // A coordinate at 7 reads the last column, row or bank with weight 1.
        const int xi = std::min (6, static_cast<int> (xLag));
        const int yi = std::min (6, static_cast<int> (yLag));
        const int zi = std::min (6, static_cast<int> (zLag));
        const float fx = xLag - static_cast<float> (xi);
        const float fy = yLag - static_cast<float> (yi);
        const float fz = zLag - static_cast<float> (zi);
        // Banks run 0, 1, 2, 3 and back 3, 2, 1, 0 as z rises.
        const int b0 = zi < 4 ? zi : 7 - zi;
        const int b1 = zi + 1 < 4 ? zi + 1 : 6 - zi;

        const auto bankValue = [&] (int bank) {
            const auto rowValue = [&] (int row) {
                const int entry = (bank * 8 + row) * 8 + xi;
                const float a = readWave (waves[entry], i, t);
                const float b = readWave (waves[entry + 1], i, t);
                return a + (b - a) * fx;
            };
            const float r0 = rowValue (yi);
            const float r1 = rowValue (yi + 1);
            return r0 + (r1 - r0) * fy;
        };
        const float v0 = bankValue (b0);
        const float v1 = bankValue (b1);
        const float raw = v0 + (v1 - v0) * fz;

        // The first read after init starts from the integral's own value: from 0 the step up to it
        // would come out as a click many times full scale.
        if (!primed)
        {
            previousRaw = raw;
            primed = true;
        }
        // The waves are stored integrated: the differentiator turns them back into waveforms, and
        // dividing by the frequency keeps their level across pitch.
        differentiatorState += gain * ((raw - previousRaw) - differentiatorState);
        previousRaw = raw;
        out[n] = differentiatorState * (0.95f - fr) / (131072.0f * fr);
    }
}
} // namespace velmora
