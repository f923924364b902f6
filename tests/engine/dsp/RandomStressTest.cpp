#include "engine/dsp/Random.h"

#include <gtest/gtest.h>

#include <thread>

namespace velmora
{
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
