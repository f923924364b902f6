/*
 * Stress and idle checks for the six LCD screens together. Screens builds one of each on a shared
 * parameter state, and layoutSize gives each screen its size in the editor. The first test checks
 * that after a first tick only the motion screen keeps repainting. The second feeds NaN and
 * infinite inputs, paints at degenerate sizes and drives every screen with mouse events. It then
 * requires every value the host received to be finite and every gesture to be closed.
 */
#include "gui/look/EngineLcd.h"
#include "gui/look/EnvLcd.h"
#include "gui/look/FilterLcd.h"
#include "gui/look/MotionLcd.h"
#include "gui/look/NoiseLcd.h"
#include "gui/look/OscEnvLcd.h"
#include "gui/look/Palette.h"

#include "LcdTestSupport.h"
#include "gui/editors/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velmora;
using test::mouseAt;

namespace
{
struct Screens
{
    explicit Screens (juce::AudioProcessorValueTreeState& state)
        : engine (state), filter (state, "cutoff", "res"), env (state),
          oscA (state, "OSC A", "osc_a_attack", "osc_a_decay", "osc_a_sustain", "osc_a_release", scheme::Palette::lime),
          motion (state, kSyncDivisionNames.data(), kSyncBeats.data(), "bpm"),
          noise (state, "noise_type", "noise_level", "noise_tone", "noise_focus", "noise_decay", "noise_on")
    {
    }

    // The pointers point into this object and are valid only while it lives.
    std::array<lcd::LcdBase*, 6> all() { return {&engine, &filter, &env, &oscA, &motion, &noise}; }

    lcd::EngineLcd engine;
    lcd::FilterLcd filter;
    lcd::EnvLcd env;
    lcd::OscEnvLcd oscA;
    lcd::MotionLcd motion;
    lcd::NoiseLcd noise;
};

// Each screen's size in the editor.
juce::Rectangle<int> layoutSize (const lcd::LcdBase* screen, Screens& s)
{
    // Three editor sizes: engine 320 × 96, noise 238 × 254, and 268 × 150 for the rest.
    if (screen == &s.engine)
        return {320, 96};
    if (screen == &s.noise)
        return {238, 254};
    return {268, 150};
}

struct LcdScreensTest : test::LcdFixture
{
    Screens screens{host.state};
};

TEST_F (LcdScreensTest, IdleScreensDrawNothingAndOnlyTheAnimatedOnesRepaintEveryTick)
{
    // The engine parameter is set first, and one tick per screen uses up the first-tick repaint,
    // so the loop below measures only idle ticks.
    set ("engine", 0.0f);
    for (auto* screen : screens.all())
    {
        screen->setBounds (layoutSize (screen, screens));
        screen->timerCallback();
    }
    for (auto* screen : screens.all())
    {
        test::RepaintCounter counter (*screen);
        screen->timerCallback();
        // Only the motion screen repaints on an idle tick.
        EXPECT_EQ (counter.count(), screen == &screens.motion ? 1 : 0) << screen->getName();
    }
}

// Every screen at the sizes where its arithmetic turns, with NaN parameters and samples and a
// huge route summary: it paints, takes presses, drags and double clicks everywhere, and no host
// ever hears a value that is not a number.
TEST_F (LcdScreensTest, TinyAndBrokenScreensPaintAndTakeDragsWithoutANonFiniteWrite)
{
    // The samples cycle through NaN, 1 and negative infinity.
    screens.engine.waveformSource = [] (float* buffer, int count)
    {
        for (int i = 0; i < count; ++i)
            buffer[i] = i % 3 == 0 ? test::kNaN : (i % 3 == 1 ? 1.0f : -std::numeric_limits<float>::infinity());
    };
    // 625 repeats of a 16-character text make a 10,000-character summary.
    screens.motion.routeSummary = [] { return juce::String::repeatedString ("LFO 1 > cutoff  ", 625); };
    screens.motion.lfoPhase = [] (int) { return test::kNaN; };
    screens.motion.beatPosition = [] { return std::numeric_limits<double>::infinity(); };
    screens.motion.isPlaying = [] { return true; };
    for (auto* screen : screens.all())
        screen->modulationGetter = getter();
    // A NaN live value on cutoff, and 2.0 on noise_level, which is beyond the 0 to 1 scale.
    setLive ("cutoff", test::kNaN);
    setLive ("noise_level", 2.0f);

    // The first pass uses valid values. The second stores raw NaN into every ranged parameter and
    // then skips set(), so the NaNs stay in place for both engine passes.
    for (const bool broken : {false, true})
    {
        if (broken)
            for (auto* parameter : host.getParameters())
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                    setRaw (ranged->getParameterID(), test::kNaN);
        for (const int engine : {0, 1})
        {
            if (!broken)
                set ("engine", (float) engine);
            for (auto* screen : screens.all())
                for (auto size : {juce::Rectangle<int> (0, 0), juce::Rectangle<int> (1, 1), juce::Rectangle<int> (24, 45),
                                  juce::Rectangle<int> (25, 46), layoutSize (screen, screens)})
                {
                    SCOPED_TRACE (juce::String (screen->getWidth()) + " x " + juce::String (screen->getHeight()));
                    screen->setBounds (size);
                    screen->timerCallback();
                    const auto image = test::paintToImage (*screen);
                    // Nine points: the corners, the edge midpoints and the centre of the current
                    // size.
                    for (float fx : {0.0f, 0.5f, 1.0f})
                        for (float fy : {0.0f, 0.5f, 1.0f})
                        {
                            const juce::Point<float> at (fx * (float) size.getWidth(), fy * (float) size.getHeight());
                            // Each point is pressed once plain and once with shift held.
                            for (const auto mods : {juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                                    juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier)})
                            {
                                screen->mouseMove (mouseAt (*screen, at, {}));
                                screen->mouseDown (mouseAt (*screen, at, mods));
                                // A short drag, then one that goes far outside the screen.
                                for (const juce::Point<float> by : {juce::Point<float> (7.0f, -9.0f), juce::Point<float> (-300.0f, 300.0f)})
                                    screen->mouseDrag (mouseAt (*screen, at + by, mods, at));
                                screen->mouseUp (mouseAt (*screen, at, mods));
                                screen->mouseDoubleClick (mouseAt (*screen, at, mods));
                                screen->mouseExit (mouseAt (*screen, at, {}));
                            }
                        }
                    test::paintToImage (*screen);
                }
        }
    }
    // recorder.values runs parallel to recorder.calls by index, so each "set" entry is checked
    // against the value at the same position.
    int writes = 0;
    for (size_t i = 0; i < recorder.calls.size(); ++i)
        if (recorder.calls[i] == "set")
        {
            ++writes;
            ASSERT_TRUE (std::isfinite (recorder.values[i])) << i;
        }
    EXPECT_GT (writes, 50); // the drags did reach the parameters
    EXPECT_EQ (recorder.openGestures(), 0);
}
} // namespace
