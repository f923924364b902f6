#include "engine/dsp/Random.h"

#include <gtest/gtest.h>


namespace velmora
{
TEST (Random, FollowsTheGeneratorFromItsStartingWord)
{
    Random::setStateForTesting (Random::kInitialState);
    const std::uint32_t first = 33u * 1664525u + 1013904223u;
    EXPECT_EQ (Random::nextWord(), first);
    EXPECT_EQ (Random::nextWord(), first * 1664525u + 1013904223u);

    Random::setStateForTesting (0u);
    EXPECT_FLOAT_EQ (Random::nextFloat(), (float) (1013904223.0 / 4294967296.0));
    Random::setStateForTesting (0u);
    EXPECT_FLOAT_EQ (Random::nextBipolar(), 2.0f * (float) (1013904223.0 / 4294967296.0) - 1.0f);
}

TEST (Random, FloatsStayBelowOneForTheTopWords)
{
    // The word after s is s * 1664525 + 1013904223; solve backwards for a state that yields the
    // largest word by stepping the inverse multiplier.
    const std::uint32_t inverse = 4276115653u; // 1664525 * inverse == 1 (mod 2^32)
    ASSERT_EQ (1664525u * inverse, 1u);
    for (std::uint32_t word : { 0xffffffffu, 0xffffff80u, 0xffffff00u })
    {
        Random::setStateForTesting ((word - 1013904223u) * inverse);
        const float f = Random::nextFloat();
        EXPECT_LT (f, 1.0f) << word;
        EXPECT_GT (f, 0.99999f) << word;
    }
}
} // namespace velmora
