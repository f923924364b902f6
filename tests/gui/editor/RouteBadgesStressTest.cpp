#include "gui/editor/EditorTestSupport.h"
#include "gui/look/EngineLcd.h"
#include "gui/look/FilterLcd.h"
#include "gui/look/MotionLcd.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <thread>

namespace
{
using velmora::test::OpenEditor;

// The audio thread plays and writes the live values while the editor's timer walks 48 badged
// routes, the screens read live modulation, the LFO phases, the transport and the scope, and the
// routes keep changing: under ThreadSanitizer nothing may race, and every value the editor shows
// is a number.
TEST (RouteBadgesStress, FortyEightBadgedRoutesFollowTheAudioThread)
{
    OpenEditor open (juce::AudioProcessor::wrapperType_Standalone);
    auto& processor = *open.processor;
    auto& editor = *open.editor;
    constexpr int kBlock = 256;
    processor.prepareToPlay (48000.0, kBlock);
    open.hostSets ("play", 1.0f);

    std::vector<juce::String> ids;
    for (const auto& [component, id] : editor.controlRegistry)
        if (dynamic_cast<MidiSlider*> (component) != nullptr
            && dynamic_cast<juce::AudioParameterFloat*> (processor.parameters.getParameter (id)) != nullptr
            && std::find (ids.begin(), ids.end(), id) == ids.end())
            ids.push_back (id);
    ASSERT_GE (ids.size(), (size_t) velmora::kMaxModRoutes);
    for (int i = 0; i < velmora::kMaxModRoutes; ++i)
        editor.setRoute (ids[(size_t) i], i % velmora::kModulationSourceCount, i % 2 == 0 ? 0.5f : -0.35f);
    ASSERT_EQ (processor.modulation.routes.size(), (size_t) velmora::kMaxModRoutes);

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio (
        [&]
        {
            const juce::ScopedNoDenormals noDenormals;
            juce::AudioBuffer<float> buffer (2, kBlock);
            juce::MidiBuffer midi;
            while (!stop.load())
            {
                buffer.clear();
                midi.clear();
                processor.processBlock (buffer, midi);
                ++blocks;
            }
        });

    int badges = 0, nonFinite = 0, running = 0;
    std::array<float, velmora::InstrumentVoices::kScopeSize> scope{};
    for (int tick = 0; tick < 400 || blocks.load() < 50; ++tick)
    {
        // Now and then a route changes depth, so the badges are rebuilt while the audio side
        // takes the new table.
        if (tick % 25 == 0)
            editor.setRoute (ids[(size_t) (tick / 25) % velmora::kMaxModRoutes], (tick / 25) % velmora::kModulationSourceCount,
                             tick % 50 == 0 ? 0.25f : 0.5f);
        editor.timerCallback();
        badges = 0;
        for (const auto& entry : editor.badgedSliders)
            for (const auto& badge : entry.slider->badges)
            {
                ++badges;
                nonFinite += std::isfinite (badge.live) ? 0 : 1;
            }
        nonFinite += std::isfinite (editor.filterScreen->modulationGetter ("cutoff")) ? 0 : 1;
        nonFinite += editor.motionScreen->routeSummary().isEmpty() ? 1 : 0;
        const float phase = editor.motionScreen->lfoPhase (tick);
        nonFinite += std::isfinite (phase) && phase >= 0.0f && phase <= 1.0f ? 0 : 1;
        nonFinite += std::isfinite (editor.motionScreen->beatPosition()) ? 0 : 1;
        running += editor.motionScreen->isPlaying() ? 1 : 0;
        editor.engineScreen->waveformSource (scope.data(), (int) scope.size());
        for (const float sample : scope)
            nonFinite += std::isfinite (sample) ? 0 : 1;
        velmora::test::dispatchPendingMessages();
    }
    stop = true;
    audio.join();
    processor.releaseResources();

    EXPECT_GT (blocks.load(), 0);
    EXPECT_EQ (nonFinite, 0);
    EXPECT_GT (running, 0);
    // Every route lands on a badge of its slider (sliders may share one parameter).
    EXPECT_GE (badges, velmora::kMaxModRoutes);
}
} // namespace
