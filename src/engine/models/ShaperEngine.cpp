/*
 * Renders a variable-slope triangle into the output, then bends each sample through a crossfade of
 * two neighbouring transfer curves and a cubic read of the fold table. The curve choice and the
 * fold depth each move toward a per-block target, and as the pitch rises those targets pull toward
 * the middle curve and the lightest fold.
 */
#include "engine/models/ShaperEngine.h"

#include "engine/dsp/BlockRamp.h"
#include "engine/dsp/Interpolation.h"
#include "engine/dsp/Pitch.h"
#include "engine/models/ShaperTables.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
void ShaperEngine::init (EngineArena& arena)
{
    noOp (arena); // the Shaper needs no working memory
    slope = {};
    shape = 0.0f;
    foldGain = 0.0f;
}

void ShaperEngine::render (const ModelParams& params, float* out, float*, std::size_t size, bool*)
{
    const float f = noteToFrequency (params.note);
    slope.render (f, 0.5f + 0.45f * params.morph, out, size);

    // Both the curve and the folder are held back as the pitch rises, so their harmonics stay
    // below the Nyquist frequency.
    const float overtone = std::abs (params.morph - 0.5f) * 5.0f + 3.0f;
    // a is 1 while overtone × f is at most 1/32 and 0 from 0.5 up; with MORPH at 0.5 (overtone 3)
    // and f 0.01, the product is 0.03, so a stays 1.
    const float a = std::clamp (1.0f - (overtone * f - 0.03125f) / 0.46875f, 0.0f, 1.0f);
    const float a3 = a * a * a;
    const float g = params.harmonics - 0.5f;
    const float b = std::clamp (1.0f - ((2.0f * std::abs (g) * a3 * 5.0f + 3.0f) * overtone * f - 0.041666668f) / 0.45833334f, 0.0f, 1.0f);

    // With a at 0 the target is 0.5, which gives y 1.99995, c 1 and a crossfade of 0.99995, almost
    // wholly curve 2.
    BlockRamp shapeRamp (shape, g * a3 + 0.5f, size);
    BlockRamp foldRamp (foldGain, 0.46f * params.timbre * b * b * b + 0.03f, size);
    constexpr float kCurveScale = 1.0f / 32768.0f;
    for (std::size_t i = 0; i < size; ++i)
    {
        const float y = shapeRamp.next() * 3.9999f;
        const int c = std::clamp (static_cast<int> (y), 0, kShaperCurveCount - 1);
        const float x = out[i] * 127.0f + 128.0f;
        const float low = interpolateLinear (kShaperCurves[static_cast<std::size_t> (c)], kShaperCurvePoints, x) * kCurveScale;
        const float high = interpolateLinear (kShaperCurves[static_cast<std::size_t> (c + 1)], kShaperCurvePoints, x) * kCurveScale;
        const float shaped = low + (high - low) * (y - static_cast<float> (c));

        // The fold gain stays within 0.03..0.49, so for shaped in -1..1, z stays near 5..507; the
        // clamp keeps the four-entry read inside the table.
        const float z = (shaped * foldRamp.next() + 0.5f) * 512.0f;
        const int n = std::clamp (static_cast<int> (z), 0, kFoldTableSize - 4);
        const float t = z - static_cast<float> (n);
        out[i] = interpolateHermite (kFoldTable[n], kFoldTable[n + 1], kFoldTable[n + 2], kFoldTable[n + 3], t);
    }
}
} // namespace velmora
