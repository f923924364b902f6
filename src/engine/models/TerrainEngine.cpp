/*
 * Renders a point that circles at the note's frequency and outputs the height of a terrain beneath
 * it. Each call is split into blocks of at most kEngineBlockSize samples. For each block the point
 * is stepped twice per output sample into pathBuffer. Each step is then scaled by the ramped
 * radius, shifted by the offset, and read from two neighbouring terrains blended by position. The
 * point, rotation, radius, offset and position all carry over between calls, and init must run
 * first or render writes silence.
 */
#include "engine/models/TerrainEngine.h"

#include "engine/dsp/BlockRamp.h"
#include "engine/dsp/Pitch.h"
#include "engine/dsp/Sine.h"
#include "engine/models/TerrainTables.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace velmora
{
namespace
{
// Two path points per output sample, so each half of pathBuffer holds one block's x or y values.
constexpr std::size_t kPathBlock = 2 * kEngineBlockSize;

// Every formula's sine argument is above -4, so adding 4 leaves the wrap on the positive side.
float terrainSine (float cycles) noexcept { return sineAt (cycles + 4.0f); }

// A stored terrain, read between two rows and along a row from its running sums. A path that a
// pitch change has pushed past -1..1 for a moment reads the nearest edge: the row is held to 0..63
// and the column to 0..128 (fraction kept below 1), so the three entries read per row are always
// inside the 132 stored.
float storedHeight (int table, float x, float y) noexcept
{
    const auto& rows = kTerrainTables[table];
    // Maps x from -1..1 onto rows 0..63, so x = 0 gives u = 31.5: rows 31 and 32, half each.
    const float u = std::clamp ((x + 1.0f) * 31.5f, 0.0f, 63.0f);
    const int r = static_cast<int> (u);
    const float fr = u - static_cast<float> (r);
    const int r2 = std::min (r + 1, kTerrainRows - 1);
    // y = 1 gives w = 128, and c = 128 reads entries 128..130.
    const float w = std::clamp ((y + 1.0f) * 64.0f, 0.0f, 128.99998f);
    const int c = static_cast<int> (w);
    const float fc = w - static_cast<float> (c);
    auto along = [c, fc] (const std::int16_t* s) {
        // here is the height at column c and change is the height at c + 1 minus it, so the result
        // interpolates linearly between the two columns.
        const int here = s[c + 1] - s[c];
        const int change = s[c] - 2 * s[c + 1] + s[c + 2];
        return static_cast<float> (change) * fc + static_cast<float> (here);
    };
    const float a = along (rows[r]);
    const float b = along (rows[r2]);
    return (a + (b - a) * fr) * (1.0f / 1024.0f);
}

// sqrt 0.5 and sqrt 2 squared: outside them the point is pulled back onto the unit circle.
float inverseSquareRoot (float sum) noexcept
{
    // Estimates 1/sqrt(sum) from the float's bits, then refines it with one Newton step.
    const auto bits = std::bit_cast<std::uint32_t> (sum);
    const float k0 = std::bit_cast<float> (0x5F3759DFu - (bits >> 1));
    return k0 * (1.5f - 0.5f * sum * k0 * k0);
}
} // namespace

void TerrainEngine::init (EngineArena& arena)
{
    // The path restarts on the unit circle.
    pathX = 1.0f;
    pathY = 0.0f;
    rotation = radius = offset = position = 0.0f;
    pathBuffer = arena.allocate<float> (2 * kPathBlock);
    userData = nullptr;
}

float TerrainEngine::height (int t, float x, float y) noexcept
{
    switch (t)
    {
        case 0:
        {
            const float a = 2.0f * terrainSine (1.273f * x);
            return 0.57f * (a / (std::abs (a) + 1.0f) - terrainSine (0.637f * (x + 1.571f) * y));
        }
        case 1:
        {
            const float xy = x * y;
            return terrainSine (0.159f * terrainSine (0.637f * (x + y)) / (xy * xy + 0.2f));
        }
        case 2:
        {
            const float xy = x * y;
            return terrainSine (0.159f * terrainSine (2.387f * xy) / (xy * xy + 0.35f));
        }
        case 3:
            return terrainSine (6.366f * x * y / (std::abs (5.0f * (x - 0.25f) * (y + 0.25f)) + 2.0f));
        case 4:
            return terrainSine (0.477f / (std::abs ((x + 0.5f) * (y + 1.5f)) + 0.35f) + 0.159f / (std::abs (y - 0.25f) + 0.17f));
        default:
            // Terrains 5, 6 and 7 map to tables 2, 1 and 0.
            return storedHeight (std::clamp (kTerrainCount - 1 - t, 0, kStoredTerrainCount - 1), x, y);
    }
}

void TerrainEngine::render (const ModelParams& params, float* out, float* aux, std::size_t size, bool*)
{
    // Render before init: silence on both outputs.
    if (pathBuffer == nullptr)
    {
        std::fill_n (out, size, 0.0f);
        std::fill_n (aux, size, 0.0f);
        return;
    }
    const float f0 = noteToFrequency (params.note);
    // Halved because the path takes two steps per output sample.
    float f = 0.5f * f0;
    float radiusTarget = 0.0f;
    if (f >= 0.25f)
    {
        // At or above a quarter cycle per step, radiusTarget stays 0 and the path collapses to the
        // centre.
        f = 0.25f;
    }
    else
    {
        // TIMBRE's reach fades as the note rises: f0 = 0.0625 gives e = 0.5 and radius (1 -
        // 0.125)(0.675·timbre + 0.1).
        const float e = std::max (0.0f, 1.0f - 8.0f * f0);
        radiusTarget = (1.0f - 4.0f * f) * (0.9f * params.timbre * e * (2.0f - e) + 0.1f);
    }
    const float theta = 3.14159265f * f;
    // Approximates 2 sin(theta), the coefficient at which the coupled update below turns the point
    // by 2 pi f per step.
    const float rotationTarget = (2.0f - 0.32f * theta * theta) * theta;
    const float offsetTarget = 1.9f * params.morph - 1.0f;
    // The factor 1.05 lets the top of HARMONICS reach terrain 7, and the cap below 7 keeps t + 1
    // at most 7.
    const float positionTarget = 6.9999f * std::min (1.0f, 1.05f * params.harmonics);

    float* xs = pathBuffer;
    float* ys = pathBuffer + kPathBlock;
    // The voice renders 24 samples at a time; longer calls are taken in pieces of that size.
    for (std::size_t done = 0; done < size;)
    {
        const std::size_t n = std::min (size - done, kEngineBlockSize);
        const float sum = pathX * pathX + pathY * pathY;
        // Rounding lets the rotation drift outward or inward, so the point is put back at radius 1
        // only once it leaves this band.
        if (sum <= 0.5f || sum >= 2.0f)
        {
            const float k = inverseSquareRoot (sum);
            pathX *= k;
            pathY *= k;
        }
        {
            BlockRamp rotationRamp (rotation, rotationTarget, 2 * n);
            BlockRamp radiusRamp (radius, radiusTarget, 2 * n);
            for (std::size_t j = 0; j < 2 * n; ++j)
            {
                const float turn = rotationRamp.next();
                const float scale = radiusRamp.next();
                // pathY uses the already updated pathX, which keeps the rotation from spiralling
                // out.
                pathX += turn * pathY;
                xs[j] = scale * pathX;
                pathY -= turn * pathX;
                ys[j] = scale * pathY;
            }
        }

        BlockRamp offsetRamp (offset, offsetTarget, n);
        BlockRamp positionRamp (position, positionTarget, n);
        for (std::size_t i = 0; i < n; ++i)
        {
            const float o = offsetRamp.next();
            const float p = positionRamp.next();
            // With the path inside -1..1, x + o stays inside -1..1 for any offset.
            const float s = 1.0f - std::abs (o);
            const int t = std::clamp (static_cast<int> (p), 0, kTerrainCount - 2);
            const float blend = p - static_cast<float> (t);
            float z[2];
            for (int k = 0; k < 2; ++k)
            {
                const std::size_t j = 2 * i + static_cast<std::size_t> (k);
                const float x = s * xs[j] + o;
                const float y = ys[j];
                const float a = height (t, x, y);
                z[k] = a + (height (t + 1, x, y) - a) * blend;
            }
            // Averaging the two half-step heights decimates the path back to the output rate.
            out[done + i] = 0.5f * (z[0] + z[1]);
            aux[done + i] = sineAt ((z[0] + ys[2 * i] + z[1] + ys[2 * i + 1]) * 0.25f + 1.0f);
        }
        done += n;
    }
}
} // namespace velmora
