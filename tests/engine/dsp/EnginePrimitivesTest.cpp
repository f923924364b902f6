/*
 * Checks the scalar building blocks the engines share against formulas or exact expected values.
 * These are the pitch and sine tables, pitch-to-frequency conversion, phase-indexed sine, cubic
 * and guarded linear interpolation, and the cosine oscillator. The rest are the hysteresis
 * quantizer, saturating int16 conversion, the tan approximations behind the SVF and one-pole
 * filters, and BlockRamp. Many cases feed NaN, infinities and ±1e30 to pin down clamping.
 */
#include "engine/dsp/BlockRamp.h"
#include "engine/dsp/CosineOscillator.h"
#include "engine/dsp/Filters.h"
#include "engine/dsp/HysteresisQuantizer.h"
#include "engine/dsp/Interpolation.h"
#include "engine/dsp/Pitch.h"
#include "engine/dsp/SampleConversion.h"
#include "engine/dsp/Sine.h"
#include "support/DspTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace velmora
{
namespace enginePrimitivesTest
{
namespace
{
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

TEST (EnginePrimitives, TablesAgreeWithTheirFormulas)
{
    for (int i = 0; i < 256; ++i)
    {
        // Coarse index i is i - 128 semitones, so index 128 is unity. Fine index i is i/256 of a
        // semitone, since 3072 = 12 · 256.
        EXPECT_FLOAT_EQ (kSemitoneRatioCoarse[i], (float) std::pow (2.0, (i - 128) / 12.0)) << i;
        EXPECT_FLOAT_EQ (kSemitoneRatioFine[i], (float) std::pow (2.0, i / 3072.0)) << i;
    }
    // 641 entries span a period and a quarter at 512 entries per period.
    for (int i = 0; i < 641; ++i)
        EXPECT_NEAR (kSineTable[i], std::sin (2.0 * M_PI * i / 512.0), 1e-7) << i;
}

TEST (EnginePrimitives, PitchConversion)
{
    EXPECT_EQ (semitonesToRatio (0.0f), 1.0f);
    EXPECT_FLOAT_EQ (semitonesToRatio (12.0f), 2.0f);
    // -0.5 semitone splits into coarse index 127 (-1 semitone) times fine index 128 (+128/256 =
    // +0.5 semitone). The product must match the table entries exactly, with no extra rounding.
    EXPECT_EQ (semitonesToRatio (-0.5f), kSemitoneRatioCoarse[127] * kSemitoneRatioFine[128]);
    EXPECT_NEAR (semitonesToRatio (7.01f), std::pow (2.0, 7.01 / 12.0), 2e-4);

    // The frequency comes back as a fraction of kEngineReferenceRate, so multiplying by that rate
    // recovers 440 Hz for note 69.
    EXPECT_NEAR (noteToFrequency (69.0f), 0.0091911, 1e-7);
    EXPECT_NEAR (noteToFrequency (69.0f) * kEngineReferenceRate, 440.0, 0.01);
    struct Clamp
    {
        float note, sameAs;
    };
    // Notes are clamped to -119..136 before conversion, and NaN falls to the low end.
    for (const auto& c : std::vector<Clamp> { { -200.0f, -119.0f }, { -119.5f, -119.0f }, { 300.0f, 136.0f },
                                              { inf, 136.0f }, { -inf, -119.0f }, { nan, -119.0f } })
        EXPECT_EQ (noteToFrequency (c.note), noteToFrequency (c.sameAs)) << c.note;
}

TEST (EnginePrimitives, SineReadsAnyPhaseIncludingNegativeOnes)
{
    // The phase is in cycles, so 0.25 lands exactly on the peak.
    EXPECT_EQ (sineAt (0.25f), 1.0f);
    EXPECT_EQ (sineAt (0.0f), 0.0f);
    EXPECT_EQ (sineAt (1.0f), 0.0f);
    EXPECT_NEAR (sineAt (0.5f + 0.25f), -1.0f, 1e-7);
    // Below 0 the phase wraps into the period it falls in, not before the table.
    for (float phase : { -0.1f, -0.25f, -0.75f, -1.3f, -7.9f, 0.9999999f, 3.6f })
        EXPECT_NEAR (sineAt (phase), std::sin (2.0 * M_PI * phase), 1e-4) << phase;
    // Adding a quarter cycle to the phase reads the cosine, even when the sum passes 1.
    EXPECT_NEAR (sineAt (0.999f + 0.25f), std::cos (2.0 * M_PI * 0.999), 1e-4);
    // The full 32-bit range is one cycle: 0x40000000 is a quarter, and 0xF0000000 is 15/16 =
    // 0.9375.
    EXPECT_EQ (sineAtPhase32 (0x40000000u), 1.0f);
    EXPECT_NEAR (sineAtPhase32 (0xF0000000u), std::sin (2.0 * M_PI * 0.9375), 1e-4);
}

TEST (EnginePrimitives, InterpolationAndTheGuardedTableRead)
{
    // Both cubic forms the engines use are the same Catmull-Rom polynomial.
    const float y[4] = { 0.3f, -0.7f, 0.9f, 0.2f };
    for (float t : { 0.0f, 0.25f, 0.5f, 0.9f })
    {
        // The Catmull-Rom polynomial written in Horner form in t, with y[1] at t = 0.
        const float reference = ((((y[0] - 2.5f * y[1] + 2.0f * y[2] - 0.5f * y[3]) + (1.5f * (y[1] - y[2]) + 0.5f * (y[3] - y[0])) * t) * t
                                  + 0.5f * (y[2] - y[0])) * t + y[1]);
        EXPECT_NEAR (interpolateHermite (y[0], y[1], y[2], y[3], t), reference, 1e-6) << t;
    }
    EXPECT_EQ (interpolateHermite (y[0], y[1], y[2], y[3], 0.0f), y[1]);
    EXPECT_FLOAT_EQ (interpolateHermite (1.0f, 2.0f, 3.0f, 4.0f, 0.5f), 2.5f);

    // The entry after the table holds garbage: the read at the last index must not touch it.
    const float table[5] = { 0.0f, 1.0f, 2.0f, 4.0f, nan };
    EXPECT_EQ (interpolateLinear (table, 4, 3.0f), 4.0f);
    EXPECT_EQ (interpolateLinear (table, 4, 3.5f), 4.0f);
    EXPECT_EQ (interpolateLinear (table, 4, 1e30f), 4.0f);
    EXPECT_EQ (interpolateLinear (table, 4, 2.5f), 3.0f);
    EXPECT_EQ (interpolateLinear (table, 4, 0.25f), 0.25f);
    EXPECT_EQ (interpolateLinear (table, 4, -3.0f), 0.0f);
    EXPECT_EQ (interpolateLinear (table, 4, nan), 0.0f);
    const std::int16_t raw[3] = { -32767, 0, 32767 };
    // Integer tables are interpolated as floats without rescaling: halfway from 0 to 32767 gives
    // 16383.5.
    EXPECT_EQ (interpolateLinear (raw, 3, 1.5f), 16383.5f);
}

TEST (EnginePrimitives, CosineOscillatorSequences)
{
    struct Case
    {
        float f;
        std::vector<float> values;
    };
    // f is in cycles per step, and value() starts at 1 and moves along the raised cosine (1 +
    // cos)/2. At f = 0.25 that gives 1, 0.5, 0, 0.5, 1, and at f = 0.5 it alternates between 1 and
    // 0.
    for (const auto& c : std::vector<Case> { { 0.0f, { 1, 1, 1, 1 } },
                                             { 0.25f, { 1, 0.5f, 0, 0.5f, 1 } },
                                             { 0.5f, { 1, 0, 1, 0 } } })
    {
        CosineOscillator osc;
        osc.init (c.f);
        EXPECT_FLOAT_EQ (osc.value(), c.values[0]) << c.f;
        for (size_t n = 1; n < c.values.size(); ++n)
            EXPECT_NEAR (osc.next(), c.values[n], 1e-6) << c.f << " step " << n;
    }
    // Elsewhere a raised cosine of about the right frequency: bounded, and crossing its middle
    // twice per cycle.
    for (float f : { 0.03f, 0.1f, 0.2f, 0.4f })
    {
        CosineOscillator osc;
        osc.init (f);
        int crossings = 0;
        float previous = osc.value();
        const int steps = 400;
        for (int n = 1; n <= steps; ++n)
        {
            const float v = osc.next();
            EXPECT_GT (v, -0.05f) << f;
            EXPECT_LT (v, 1.05f) << f;
            // Two successive samples straddle 0.5 exactly when their offsets from 0.5 have
            // opposite signs.
            crossings += (previous - 0.5f) * (v - 0.5f) < 0.0f ? 1 : 0;
            previous = v;
        }
        // Two crossings per cycle over 400 steps give 800·f. At f = 0.1 that is 80, give or take
        // 9.
        EXPECT_NEAR (crossings, 2.0 * f * steps, 0.1 * 2.0 * f * steps + 1.0) << f;
    }
}

TEST (EnginePrimitives, HysteresisQuantizer)
{
    HysteresisQuantizer q;
    q.init (12, 0.075f, 12.0f, -0.5f);
    // 0.1 · 12 = 1.2 passes the boundary at 1 by more than the 0.075 hysteresis.
    EXPECT_EQ (q.process (0.1f), 1);
    // last is the quantizer's remembered output, set directly here to put it in a known state.
    q.last = 0;
    EXPECT_EQ (q.process (0.08f), 0);
    // Outputs clamp to 0..11, and NaN reads as 0.
    for (float x : { 1.0f, 1.5f, 1e30f, inf })
        EXPECT_EQ (q.process (x), 11) << x;
    for (float x : { 0.0f, -0.3f, -1e30f, -inf, nan })
        EXPECT_EQ (q.process (x), 0) << x;

    // Resting on the boundary between 3 and 4 (x * 12 - 0.5 + 0.5 = 4) does not move the output
    // until the input passes it by the hysteresis.
    q.last = 3;
    EXPECT_EQ (q.process (4.0f / 12.0f), 3);
    EXPECT_EQ (q.process (4.0f / 12.0f), 3);
    // 4.07 is less than 0.075 past the boundary at 4, so the output stays 3. 4.08 passes it and
    // gives 4, and the way back down needs 3.92 (8 hundredths below) before the output returns to
    // 3.
    EXPECT_EQ (q.process ((4.0f + 0.07f) / 12.0f), 3);
    EXPECT_EQ (q.process ((4.0f + 0.08f) / 12.0f), 4);
    EXPECT_EQ (q.process ((4.0f - 0.07f) / 12.0f), 4);
    EXPECT_EQ (q.process ((4.0f - 0.08f) / 12.0f), 3);
}

TEST (EnginePrimitives, SaturatingInt16Store)
{
    struct Case
    {
        float in;
        std::int16_t out;
    };
    // Fractions are truncated toward zero (-12.7 gives -12), out-of-range values saturate at the
    // int16 limits, and NaN gives 0.
    for (const auto& c : std::vector<Case> { { 0.0f, 0 }, { -12.7f, -12 }, { 12.7f, 12 }, { 32767.9f, 32767 }, { 40000.0f, 32767 },
                                             { -32768.0f, -32768 }, { -40000.0f, -32768 }, { 1e30f, 32767 }, { -1e30f, -32768 },
                                             { inf, 32767 }, { -inf, -32768 }, { nan, 0 } })
        EXPECT_EQ (toInt16Saturating (c.in), c.out) << c.in;
}

TEST (EnginePrimitives, FiltersStartFromTheirDefaultsAndRespondAsLowAndHighPasses)
{
    EXPECT_NEAR (tanPiFast (0.01f), 0.031427510f, 1e-8);
    const Svf fresh;
    // The default-constructed Svf already holds coefficients consistent with h = 1/(1 + rg + g²).
    EXPECT_FLOAT_EQ (fresh.h, 1.0f / (1.0f + fresh.r * fresh.g + fresh.g * fresh.g));
    EXPECT_NEAR (fresh.h, 0.99869978f, 1e-7);
    const OnePole onePole;
    EXPECT_NEAR (onePole.gain, 0.96953011f, 1e-7);
    // The tolerances tighten from 1 % through 0.1 % to 0.05 %, which ranks the three
    // approximations by accuracy.
    for (float f : { 0.01f, 0.1f, 0.2f })
    {
        const double t = std::tan (M_PI * f);
        EXPECT_NEAR (tanPiFast (f), t, t * 0.01) << f;
        EXPECT_NEAR (tanPiAccurate (f), t, t * 0.001) << f;
        EXPECT_NEAR (tanPiPrecise (f), t, t * 0.0005) << f;
    }

    const double rate = 48000.0;
    Svf svf;
    // r = 1/0.7071 gives a Q of 0.7071, so the low-pass is -3 dB at its 1 kHz corner. At 10 kHz,
    // about 3.3 octaves up at 12 dB per octave, it is near -40 dB.
    svf.setCoefficients (tanPiAccurate (1000.0f / (float) rate), 1.0f / 0.7071f);
    auto svfLowPass = [&] (float* x, int n) { svf.processLowPass (x, x, (size_t) n); };
    EXPECT_NEAR (test::gainDbAt (svfLowPass, rate, 100.0), 0.0, 0.1);
    EXPECT_NEAR (test::gainDbAt (svfLowPass, rate, 1000.0), -3.0, 0.1);
    EXPECT_NEAR (test::gainDbAt (svfLowPass, rate, 10000.0), -40.0, 3.0);

    OnePole pole;
    pole.setCoefficient (tanPiAccurate (1000.0f / (float) rate));
    auto poleHighPass = [&] (float* x, int n) { for (int i = 0; i < n; ++i) x[i] = pole.processHighPass (x[i]); };
    EXPECT_NEAR (test::gainDbAt (poleHighPass, rate, 1000.0), -3.0, 0.1);
    // 50 Hz is about 4.3 octaves below the corner, so a 6 dB per octave slope puts it near -26 dB.
    EXPECT_LT (test::gainDbAt (poleHighPass, rate, 50.0), -25.0);
}

TEST (EnginePrimitives, BlockRampReachesItsTargetOnTheLastSample)
{
    float stored = 1.0f;
    std::vector<float> values;
    {
        // The ramp goes from stored to 3 in four equal steps and ends exactly on the target. Once
        // the ramp's scope closes, stored holds the target.
        BlockRamp ramp (stored, 3.0f, 4);
        for (int i = 0; i < 4; ++i)
            values.push_back (ramp.next());
    }
    EXPECT_EQ (values, (std::vector<float> { 1.5f, 2.0f, 2.5f, 3.0f }));
    EXPECT_EQ (stored, 3.0f);
}

// A still ramp promises that every sample takes the first one's bits, which the oscillators rely
// on to work a block's controls out once: an arrived ramp an ulp off its target, a signed zero, a
// real step, and values that are no values.
TEST (EnginePrimitives, BlockRampIsStillExactlyWhenEverySampleKeepsTheFirstValue)
{
    struct Case
    {
        float stored, target;
        bool still;
    };
    const float nearOne = std::nextafter (1.0f, 2.0f);
    // An arrived ramp an ulp off its target counts as still, and so do opposite-signed zeros. A
    // drop of 1e-7 over 24 samples is also still, while a drop of 1e-5 is not. A NaN start or an
    // infinite target also counts as still.
    for (const Case c : { Case { nearOne, 1.0f, true }, Case { 0.25f, 0.25f, true }, Case { -0.0f, 0.0f, true },
                          Case { 0.0f, -0.0f, true }, Case { 0.5f, 0.75f, false }, Case { 1.0f, 0.99999f, false },
                          Case { 1.0f, 0.9999999f, true }, Case { nan, 1.0f, true }, Case { 1.0f, inf, true } })
    {
        float stored = c.stored;
        BlockRamp ramp (stored, c.target, 24);
        EXPECT_EQ (ramp.still(), c.still) << c.stored << " -> " << c.target;
        const float first = ramp.next();
        bool same = true;
        for (int i = 1; i < 24; ++i)
        {
            const float v = ramp.next();
            // Bits are compared with memcmp so that -0.0 and +0.0, and NaNs, count as different.
            same = same && std::memcmp (&v, &first, sizeof (float)) == 0;
        }
        EXPECT_EQ (same, c.still) << c.stored << " -> " << c.target;
    }
}
} // namespace
} // namespace enginePrimitivesTest
} // namespace velmora
