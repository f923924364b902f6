// Two plug-in instances play the Swarm at once on two host threads: both draw from the one shared
// random generator while they render.
#include "engine/models/MacroOscillatorVoice.h"
#include "support/DspTestKit.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace velmora
{
TEST (SwarmStress, TwoVoicesRenderOnTwoThreadsAtOnce)
{
    constexpr int kSwarmModel = 11;
    auto play = [] (float note, std::vector<float>& out) {
        juce::ScopedNoDenormals noDenormals;
        MacroOscillatorVoice voice;
        voice.prepare (48000.0);
        for (size_t i = 0; i < out.size(); i += 64)
            voice.render (out.data() + i, 64, kSwarmModel, 0.5f, 0.8f, (float) (i % 4800) / 4800.0f, note);
    };
    std::vector<float> first (96000), second (96000);
    std::thread other ([&] { play (48.0f, first); });
    play (55.0f, second);
    other.join();
    for (const auto* out : { &first, &second })
    {
        EXPECT_TRUE (test::allFinite (*out));
        EXPECT_GT (test::rms (*out), 0.01);
    }
}
} // namespace velmora
