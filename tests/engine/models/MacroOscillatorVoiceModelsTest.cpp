// Properties every model of the voice must keep: it sounds after a note-on, its output stays
// finite for anything a host or a damaged state sends, and it does not depend on how the caller
// cuts its blocks.
#include "engine/models/MacroOscillatorVoice.h"
#include "support/VoiceTestKit.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>

namespace velmora
{
namespace macroOscillatorVoiceModelsTest
{
namespace
{
using test::VoiceEvent;
using test::VoiceParameter;
using test::VoiceScript;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// A bank with every byte inside the 7 bits a packed bank holds.
const std::array<std::uint8_t, 4096>& testBank()
{
    static const auto bank = [] {
        std::array<std::uint8_t, 4096> b {};
        for (size_t i = 0; i < b.size(); ++i)
            b[i] = (std::uint8_t) ((i * 37 + 11) & 0x7f);
        return b;
    }();
    return bank;
}

VoiceScript playedScript (int model, double rate, int samples)
{
    VoiceScript script;
    script.controls.model = model;
    script.controls.note = 52.0f;
    script.sampleRate = rate;
    script.samples = samples;
    script.fmBank = testBank().data();
    script.events = { { 0, VoiceEvent::Type::noteOn, 52, 0.9f },
                      { samples / 3, VoiceEvent::Type::noteOn, 59, 0.5f },
                      { 2 * samples / 3, VoiceEvent::Type::noteOff } };
    return script;
}

class EveryModel : public ::testing::TestWithParam<int>
{
};

TEST_P (EveryModel, StaysFiniteAndBoundedOverSweepsOfEachParameter)
{
    const int model = GetParam();
    const int samples = 12000;
    for (auto which : { VoiceParameter::harmonics, VoiceParameter::timbre, VoiceParameter::morph, VoiceParameter::note })
    {
        auto script = playedScript (model, 48000.0, samples);
        const bool note = which == VoiceParameter::note;
        script.controlsAt = test::sweep (script.controls, which, 0.0f, note ? 127.0f : 1.0f, samples);
        const auto out = test::renderVoice (script);
        EXPECT_TRUE (test::allFinite (out)) << model << " " << test::nameOf (which);
        EXPECT_LT (test::peak (out), 8.0) << model << " " << test::nameOf (which);
    }
}

TEST_P (EveryModel, StaysFiniteForHostileValues)
{
    const int model = GetParam();
    for (float hostile : { nan, inf, -inf, 1e30f, -1e30f })
    {
        for (auto which : { VoiceParameter::harmonics, VoiceParameter::timbre, VoiceParameter::morph, VoiceParameter::note })
        {
            auto script = playedScript (model, 48000.0, 3000);
            script.controlsAt = test::sweep (script.controls, which, hostile, hostile, 3000);
            script.events[0].accent = hostile;
            const auto out = test::renderVoice (script);
            EXPECT_TRUE (test::allFinite (out)) << model << " " << test::nameOf (which) << " " << hostile;
        }
    }
}

TEST_P (EveryModel, OutputDoesNotDependOnHowTheCallerCutsItsBlocks)
{
    const int model = GetParam();
    for (double rate : { 48000.0, 88200.0, 96000.0 })
    {
        auto script = playedScript (model, rate, 4000);
        script.callSizes = { script.samples };
        const auto whole = test::renderVoice (script);
        for (const auto& sizes : std::vector<std::vector<int>> { { 1 }, { 7 }, { 64 }, { 500 }, {} })
        {
            script.callSizes = sizes;
            EXPECT_EQ (test::renderVoice (script), whole) << model << " at " << rate << " in calls of " << (sizes.empty() ? 0 : sizes[0]);
        }
    }
}

TEST_P (EveryModel, SoundsAfterANoteOnAtHighCallerRates)
{
    const int model = GetParam();
    for (double rate : { 96000.0, 88200.0 })
    {
        const int samples = (int) rate / 2;
        auto script = playedScript (model, rate, samples);
        // Bright enough that the dust model's particles come many times a second.
        script.controls.timbre = 0.8f;
        const auto out = test::renderVoice (script);
        ASSERT_TRUE (test::allFinite (out)) << model << " at " << rate;
        // The first note rings until the second comes, a third of the way in.
        const test::Signal firstNote (out.begin(), out.begin() + samples / 3);
        EXPECT_GT (test::rms (firstNote), 0.01) << model << " at " << rate;
        EXPECT_LT (test::peak (out), 8.0) << model << " at " << rate;
    }
}

INSTANTIATE_TEST_SUITE_P (MacroOscillatorVoice, EveryModel, ::testing::Range (0, kVoiceModelCount));

} // namespace
} // namespace macroOscillatorVoiceModelsTest
} // namespace velmora
