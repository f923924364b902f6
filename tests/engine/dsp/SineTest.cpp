#include "engine/dsp/Sine.h"

#include <gtest/gtest.h>

#include <cmath>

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
} // namespace velmora
