/*
 * Checks the soft clipper at fixed points, its odd symmetry, its hard rails at ±3 and beyond, and
 * that inputs just below 3 never round past magnitude 1.
 */
#include "engine/dsp/SoftClip.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora
{
TEST (SoftClip, MeetsItsCheckpointsIsOddAndJoinsTheRailsContinuously)
{
    EXPECT_FLOAT_EQ (softClip (0.0f), 0.0f);
    // An input of 1 comes out at 28/36, about 0.778, which is already below unity gain.
    EXPECT_NEAR (softClip (1.0f), 28.0f / 36.0f, 1e-7f);
    EXPECT_EQ (softClip (3.0f), 1.0f);
    EXPECT_EQ (softClip (-3.0f), -1.0f);
    EXPECT_EQ (softClip (50.0f), 1.0f);
    EXPECT_EQ (softClip (-1e30f), -1.0f);
    for (float x = 0.0f; x < 4.0f; x += 0.01f)
        EXPECT_EQ (softClip (-x), -softClip (x)) << x;
    EXPECT_NEAR (softClip (std::nextafter (3.0f, 0.0f)), 1.0f, 1e-6f);
    // Walks every float from 2.99 up to, but not including, 3, where rounding could push the curve
    // over the rail.
    for (float x = 2.99f; x < 3.0f; x = std::nextafter (x, 3.0f))
        ASSERT_LE (std::abs (softClip (x)), 1.0f) << "never past the rails, even by rounding: " << x;
    // Unity slope at zero: small signals pass unchanged.
    EXPECT_NEAR (softClip (1e-4f) / 1e-4f, 1.0f, 1e-6f);
}
} // namespace velmora
