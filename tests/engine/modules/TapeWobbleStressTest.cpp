#include "engine/modules/Dirt.h"

#include "support/DspTestKit.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <thread>

namespace velmora
{
TEST (TapeWobbleStress, TwoInstancesOnTwoThreadsDrawTheirWowRatesSafely)
{
    // Two plug-in instances render on two host threads and share one wow-rate generator; twelve
    // seconds of tape take each instance past at least one new wow rate.
    auto run = [] (double rate) {
        const juce::ScopedNoDenormals noDenormals; // as on each audio thread
        Dirt dirt;
        dirt.prepare (rate, 64);
        DirtArgs args;
        args.on = true;
        args.type = Dirt::kTape;
        args.rate = (float) rate;
        args.wowAmount = 1.0f;
        args.hiss = 0.6f;
        auto left = test::noise (64, 0.5, 3), right = test::noise (64, 0.5, 4);
        bool finite = true;
        for (int block = 0; block < (int) (rate * 12.0) / 64; ++block)
        {
            dirt.process (left.data(), right.data(), 64, args);
            finite = finite && test::allFinite (left) && test::allFinite (right);
        }
        return finite;
    };
    bool a = false, b = false;
    std::thread other ([&] { a = run (24000.0); });
    b = run (22050.0);
    other.join();
    EXPECT_TRUE (a);
    EXPECT_TRUE (b);
}
} // namespace velmora
