// What the struck models share: silence until a note strikes and after a reset, a decay that
// ends, repeatable renders, and a strummed phrase to listen to.
#include "engine/models/MacroOscillatorVoice.h"
#include "support/VoiceTestKit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace velmora
{
// Named rather than anonymous: the helpers stay apart from other files' in a unity build.
namespace struck_models_test
{
using test::VoiceEvent;

class StruckModel : public ::testing::TestWithParam<int>
{
};

TEST_P (StruckModel, IsSilentUntilStruckAndAfterAReset)
{
    const int model = GetParam();
    MacroOscillatorVoice voice;
    voice.prepare (48000.0);
    std::vector<float> out (4800, 1.0f);
    voice.render (out.data(), (int) out.size(), model, 0.4f, 0.7f, 0.9f, 60.0f);
    EXPECT_EQ (out, std::vector<float> (out.size(), 0.0f));

    voice.noteOn (60, 0.8f);
    voice.render (out.data(), (int) out.size(), model, 0.4f, 0.7f, 0.9f, 60.0f);
    EXPECT_GT (test::rms (out.data(), (int) out.size()), 0.001);

    voice.reset();
    voice.render (out.data(), (int) out.size(), model, 0.4f, 0.7f, 0.9f, 60.0f);
    EXPECT_EQ (out, std::vector<float> (out.size(), 0.0f));
}

TEST_P (StruckModel, ANoteAtMorphZeroDiesAwayWithinTwoSeconds)
{
    const int model = GetParam();
    const auto out = test::strike ({ model, 0.25f, 0.5f, 0.0f, 60.0f }, 2 * 48000);
    const double tail = test::rms (out.data() + 2 * 48000 - 4800, 4800);
    std::printf ("model %d, morph 0: peak %.1f dB, last 0.1 s of 2 s at %.1f dB\n", model, test::toDb (test::peak (out)), test::toDb (tail));
    EXPECT_LT (test::toDb (tail), -80.0);
    EXPECT_GT (test::peak (out), 0.05);
}

TEST_P (StruckModel, RendersTheSameForTheSameRandomStateAndPlaysAStrummedPhrase)
{
    const int model = GetParam();
    // Two strums of a six-note chord, a second apart, each string 25 ms after the one before.
    test::VoiceScript script;
    script.controls = { model, 0.3f, 0.6f, 0.7f, 40.0f };
    script.samples = 3 * 48000;
    const int chords[2][6] = { { 40, 47, 52, 56, 59, 64 }, { 45, 52, 57, 61, 64, 69 } };
    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < 6; ++s)
            script.events.push_back ({ c * 48000 + s * 1200, VoiceEvent::Type::noteOn, chords[c][s], 0.5f + 0.08f * (float) s });
    script.controlsAt = test::followNoteOns (script);
    const auto phrase = test::renderVoice (script);
    ASSERT_TRUE (test::allFinite (phrase));
    EXPECT_GT (test::rms (phrase), 0.005);
    EXPECT_LT (test::peak (phrase), 4.0);
    EXPECT_EQ (test::renderVoice (script), phrase);
    test::writeWav ("struck-models", "model" + std::to_string (model) + "-strummed.wav", { phrase }, 48000.0);
}

INSTANTIATE_TEST_SUITE_P (MacroOscillatorVoice, StruckModel, ::testing::Values (14, 15));
} // namespace struck_models_test
} // namespace velmora
