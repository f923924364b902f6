#include "engine/dsp/Random.h"

#include <gtest/gtest.h>

#include <thread>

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

TEST (RandomStress, TwoThreadsDrawingAtOnceStayClean)
{
    // Under the thread sanitizer this fails if the shared word is a plain integer.
    auto draw = [] { float s = 0; for (int i = 0; i < 100000; ++i) s += Random::nextFloat(); return s; };
    float a = 0, b = 0;
    std::thread t ([&] { a = draw(); });
    b = draw();
    t.join();
    EXPECT_GT (a + b, 0.0f);
}
} // namespace velmora
