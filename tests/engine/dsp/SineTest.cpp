#include "engine/dsp/Sine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace velmora
{
TEST (SineOfTurn, StaysWithinOneHundredBillionthOfTheLibrarysSineOverTheTurn)
{
    double worst = 0.0, worstAt = 0.0;
    for (int i = 0; i <= 1000000; ++i)
    {
        const double phase = i * 1.0e-6 * (1.0 - 1.0e-12);
        const double error = std::abs (sineOfTurn (phase) - std::sin (6.283185307179586 * phase));
        if (error > worst)
        {
            worst = error;
            worstAt = phase;
        }
    }
    EXPECT_LT (worst, 1.0e-11) << "at " << worstAt;
    EXPECT_EQ (sineOfTurn (0.0), 0.0);
    EXPECT_NEAR (sineOfTurn (0.25), 1.0, 1e-11);
    EXPECT_NEAR (sineOfTurn (0.75), -1.0, 1e-11);
}
// The four-lane sine in single precision: within 2.5e-7 of the exact sine over the whole turn
// (the library's float sine of the rounded 2 pi phase is off by up to 4.1e-7), odd about the half
// turn, zero at its ends; each lane on its own phase.
TEST (SineOfTurn4, StaysWithinAQuarterMillionthOfTheSineOverTheTurn)
{
    double worst = 0.0, worstAt = 0.0;
    constexpr int kSteps = 1 << 20;
    for (int i = 0; i < kSteps; i += 4)
    {
        // The lanes a quarter turn apart, so every lane covers every quadrant.
        Float4 phases;
        for (int lane = 0; lane < 4; ++lane)
        {
            const int step = (i + lane * (kSteps / 4) + lane) % kSteps;
            phases[lane] = static_cast<float> (step) / static_cast<float> (kSteps);
        }
        const Float4 sines = sineOfTurn4 (phases);
        for (int lane = 0; lane < 4; ++lane)
        {
            const double error = std::abs (sines[lane] - std::sin (6.283185307179586 * phases[lane]));
            if (error > worst)
            {
                worst = error;
                worstAt = phases[lane];
            }
        }
    }
    EXPECT_LT (worst, 2.5e-7) << "at " << worstAt;
    const Float4 quarters = sineOfTurn4 (Float4 { 0.0f, 0.25f, 0.5f, 0.75f });
    EXPECT_EQ (quarters[0], 0.0f);
    EXPECT_NEAR (quarters[1], 1.0f, 2.5e-7);
    EXPECT_EQ (std::abs (quarters[2]), 0.0f);
    EXPECT_EQ (quarters[3], -quarters[1]);
    const Float4 near = sineOfTurn4 (Float4 { 0.125f, 0.625f, 0.375f, 0.875f });
    EXPECT_EQ (near[0], -near[1]);
    EXPECT_EQ (near[2], -near[3]);
}

// Every phase goes through every lane, the ends of the table and fractions that round to 1
// included, and must come out to the bit of the one-phase form.
TEST (SineAtWrapped, FourLanesGiveTheOnePhaseFormToTheBit)
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    std::vector<float> phases { 0.0f, -0.0f, 1.0f, std::nextafter (1.0f, 0.0f), 0.25f, 0.5f, 1.0f / 512.0f, 1.0e-30f };
    for (int i = 0; i < 20000; ++i)
        phases.push_back (unit (rng));
    for (std::size_t i = 0; i < phases.size(); ++i)
        for (std::size_t lane = 0; lane < 4; ++lane)
        {
            Float4 p { unit (rng), unit (rng), unit (rng), unit (rng) };
            p[lane] = phases[i];
            const Float4 lanes = sineAtWrapped (p);
            for (std::size_t k = 0; k < 4; ++k)
            {
                const float one = sineAtWrapped (p[k]);
                ASSERT_EQ (0, std::memcmp (&one, &lanes[k], sizeof (float))) << "phase " << p[k] << " lane " << k;
            }
        }
}

// The Echo's wobble takes its two sines side by side: each lane must give the one-phase form's bits,
// the quarter and half turns and their neighbours included.
TEST (SineOfTurn2, TwoLanesGiveTheOnePhaseFormToTheBit)
{
    std::mt19937 rng (7);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    std::vector<double> phases { 0.0, 0.25, 0.5, 0.75, std::nextafter (1.0, 0.0), std::nextafter (0.25, 0.0),
                                 std::nextafter (0.25, 1.0), std::nextafter (0.5, 0.0), std::nextafter (0.5, 1.0), 1.0e-300 };
    for (int i = 0; i < 100000; ++i)
        phases.push_back (unit (rng));
    for (const double phase : phases)
        for (int lane = 0; lane < 2; ++lane)
        {
            Double2 p { unit (rng), unit (rng) };
            p[lane] = phase;
            const Double2 lanes = sineOfTurn2 (p);
            for (int k = 0; k < 2; ++k)
            {
                const double one = sineOfTurn (p[k]);
                ASSERT_EQ (0, std::memcmp (&one, &lanes[k], sizeof (double))) << "phase " << p[k] << " lane " << k;
            }
        }
}
} // namespace velmora

namespace velmora::sineTest
{
#if defined(__x86_64__)
__attribute__ ((target ("avx"))) Float4 sineOfAngleWideForTesting (Float4 angle, Int4& unsure) noexcept
{
    const Float4 sines = sineOfAngle4Wide (angle, unsure);
    _mm256_zeroupper();
    return sines;
}
#endif

// Every 3001st float angle in 0..pi (a third of a million, tiny ones, both quarters and the ends
// included) through every lane: each lane it is sure of gives the library's float sine to the bit,
// and it is sure of most of them, or the library would be called as often as before. The AVX form
// gives the same bits and the same doubts.
TEST (SineOfAngle4, GivesTheLibrarysFloatSineInEveryLaneItIsSureOf)
{
    std::vector<float> angles;
    for (std::uint32_t bits = 0;; bits += 3001)
    {
        float angle;
        std::memcpy (&angle, &bits, sizeof (angle));
        if (angle > 3.14159274f)
            break;
        angles.push_back (angle);
    }
    for (const float end : { 0.0f, 1.5707963f, 1.5707964f, 3.1415925f, 3.14159274f })
        angles.push_back (end);
    angles.resize ((angles.size() + 3) / 4 * 4, 1.0f);

    long sure = 0, uniformSure = 0, uniform = 0;
    for (std::size_t i = 0; i < angles.size(); i += 4)
    {
        const Float4 in = load4 (angles.data() + i);
        Int4 unsure;
        const Float4 sines = sineOfAngle4 (in, unsure);
        for (std::size_t k = 0; k < 4; ++k)
        {
            if (unsure[k] != 0)
                continue;
            ++sure;
            const float library = std::sin (in[k]);
            ASSERT_EQ (0, std::memcmp (&library, &sines[k], sizeof (float))) << "angle " << in[k] << " lane " << k;
        }
#if defined(__x86_64__)
        if (processorHasAvx())
        {
            Int4 wideUnsure;
            const Float4 wide = sineOfAngleWideForTesting (in, wideUnsure);
            ASSERT_EQ (0, std::memcmp (&wide, &sines, sizeof (wide))) << "angle " << in[0];
            ASSERT_EQ (0, std::memcmp (&wideUnsure, &unsure, sizeof (unsure))) << "angle " << in[0];
        }
#endif
    }
    EXPECT_GT (sure, (long) angles.size() * 9 / 10);

    // Angles spread evenly over 0..pi, as a grain's window sees them: most lanes are sure there too.
    std::mt19937 rng (8);
    std::uniform_real_distribution<float> half (0.0f, 3.1415925f);
    for (int i = 0; i < 100000; ++i)
    {
        Int4 unsure;
        (void) sineOfAngle4 (Float4 { half (rng), half (rng), half (rng), half (rng) }, unsure);
        uniformSure += 4 - __builtin_popcount ((unsigned) laneBits (unsure));
        uniform += 4;
    }
    EXPECT_GT (uniformSure, uniform * 3 / 4);
}
} // namespace velmora::sineTest
