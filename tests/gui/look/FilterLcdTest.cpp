/*
 * Checks the filter screen: free functions for its response curve, its log-frequency and level
 * axes, its drag mapping and its envelope band, then FilterLcd bound to the cutoff and res
 * parameters. A press-and-drag maps the point onto both parameters with one gesture each. A right
 * click only reports the axis ids, and deleting the screen mid-drag closes its gestures. A
 * modulation route on the cutoff makes the screen draw an amber live curve and repaint on every
 * timer tick until the route is removed.
 */
#include "gui/look/FilterLcd.h"
#include "gui/look/Palette.h"

#include "LcdTestSupport.h"
#include "gui/editors/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace filterLcdTest
{
using namespace velmora;
using test::mouseAt;

namespace
{
// Spans 80 Hz to 16 kHz from left to right and resonance 100 at the top down to 0 at the bottom,
// as the drag cases below show.
const juce::Rectangle<float> kPlot (10.0f, 20.0f, 200.0f, 100.0f);

TEST (FilterLcdMaths, ResponseAtTheCutoffAndTheTypesThatShareAShape)
{
    // At the cutoff with no resonance, type 0 sits at 1.4 × 20 × log10(0.5) ≈ −8.43 dB.
    EXPECT_NEAR (lcd::filterResponseDb (1.0f, 0.0f, 0), 1.4f * 20.0f * std::log10 (0.5f), 1e-4f);
    EXPECT_NEAR (lcd::filterResponseDb (1.0f, 0.0f, 0), -8.43f, 0.01f);
    for (float a : {0.1f, 0.7f, 1.0f, 1.5f, 8.0f})
        for (float r : {0.0f, 0.5f, 1.0f})
        {
            // Types 1 and 2 share a shape; every response stays within −60 to 24 dB.
            EXPECT_FLOAT_EQ (lcd::filterResponseDb (a, r, 1), lcd::filterResponseDb (a, r, 2));
            const float db = lcd::filterResponseDb (a, r, 0);
            EXPECT_TRUE (db >= -60.0f && db <= 24.0f);
        }
    // A NaN input falls to the −60 dB floor.
    EXPECT_FLOAT_EQ (lcd::filterResponseDb (std::nanf (""), 0.5f, 0), -60.0f);
}

TEST (FilterLcdMaths, DragsAtTheEdgesSetTheEndsOfBothRanges)
{
    struct Case
    {
        float x, y, cutoff, resonance;
    };
    for (const auto c : {Case{10.0f, 120.0f, 80.0f, 0.0f}, Case{210.0f, 20.0f, 16000.0f, 100.0f}, Case{-50.0f, 500.0f, 80.0f, 0.0f},
                         Case{900.0f, -40.0f, 16000.0f, 100.0f}, Case{110.0f, 70.0f, 80.0f * std::sqrt (200.0f), 50.0f}})
    {
        const auto v = lcd::filterDragValues (c.x, c.y, kPlot);
        ASSERT_TRUE (v.has_value());
        EXPECT_NEAR (v->cutoffHz, c.cutoff, c.cutoff * 1e-4f) << c.x;
        EXPECT_NEAR (v->resonance, c.resonance, 1e-3f) << c.y;
    }
    // A zero width or a negative height yields no values.
    EXPECT_FALSE (lcd::filterDragValues (5.0f, 5.0f, {0.0f, 0.0f, 0.0f, 10.0f}));
    EXPECT_FALSE (lcd::filterDragValues (5.0f, 5.0f, {0.0f, 0.0f, 10.0f, -3.0f}));
}

TEST (FilterLcdMaths, TheEnvelopeBandStartsAbove1PercentStopsAt16kHzAndIsAtLeastOnePixel)
{
    // An amount of 0.01 is not above 1%, so there is no band.
    EXPECT_FALSE (lcd::filterEnvelopeBand (1000.0f, 0.01f, kPlot));
    const auto toTop = lcd::filterEnvelopeBand (8000.0f, 1.0f, kPlot);
    ASSERT_TRUE (toTop);
    // A full amount from 8 kHz clips at 16 kHz, the plot's right edge.
    EXPECT_NEAR (toTop->getEnd(), kPlot.getRight(), 1e-3f);
    const auto narrow = lcd::filterEnvelopeBand (1000.0f, 0.011f, kPlot.withWidth (20.0f));
    ASSERT_TRUE (narrow);
    // A tiny amount on a 20-pixel plot is still widened to one pixel.
    EXPECT_FLOAT_EQ (narrow->getLength(), 1.0f);
    EXPECT_NEAR (lcd::filterFrequencyX (80.0f, kPlot), 10.0f, 1e-4f);
    // 0 dB lies 42% down the 100-pixel plot; levels above the top clamp to it.
    EXPECT_NEAR (lcd::filterLevelY (0.0f, kPlot), 20.0f + 42.0f, 1e-4f);
    EXPECT_FLOAT_EQ (lcd::filterLevelY (1000.0f, kPlot), 20.0f);
}

struct FilterLcdTest : test::LcdFixture
{
    FilterLcdTest()
    {
        screen->setBounds (0, 0, 268, 150);
        test::paintToImage (*screen); // lays out the plot
    }

    // How many pixels lean towards the live curve's amber (red above green, little blue); the
    // lime, purple and screen colours all fail that test.
    int amberPixels()
    {
        const auto image = test::paintToImage (*screen);
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                count += c.getRed() > 100 && c.getRed() > c.getGreen() + 10 && c.getRed() > c.getBlue() + 60;
            }
        return count;
    }

    int repaintsOfATick()
    {
        test::RepaintCounter counter (*screen);
        // Counts the repaints raised by one timer tick.
        screen->timerCallback();
        return counter.count();
    }

    std::unique_ptr<lcd::FilterLcd> screen = std::make_unique<lcd::FilterLcd> (host.state, "cutoff", "res");
};

TEST_F (FilterLcdTest, APressAndDragIsOneGesturePerParameterFromPressToRelease)
{
    const auto plot = screen->plotForTesting();
    screen->mouseDown (mouseAt (*screen, plot.getTopLeft()));
    screen->mouseDrag (mouseAt (*screen, plot.getBottomRight() + juce::Point<float> (30.0f, 30.0f)));
    screen->mouseUp (mouseAt (*screen, plot.getBottomRight()));
    // The drag overshoots the bottom-right corner by 30 pixels, so both values clamp at their
    // range ends.
    EXPECT_FLOAT_EQ (plain ("cutoff"), 16000.0f);
    EXPECT_FLOAT_EQ (plain ("res"), 0.0f);
    for (const char* id : {"cutoff", "res"})
        EXPECT_EQ (recorder.foldedCalls (indexOf (id)), (std::vector<std::string>{"begin", "set", "end"})) << id;
}

TEST_F (FilterLcdTest, ARightClickGoesToTheAxesMenuAndNeverDrags)
{
    juce::String x, y;
    screen->onAxesMenu = [&] (const juce::String& a, const juce::String& b) { x = a, y = b; };
    const auto rightButton = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    screen->mouseDown (mouseAt (*screen, {30.0f, 40.0f}, rightButton));
    screen->mouseDrag (mouseAt (*screen, {200.0f, 40.0f}, rightButton));
    screen->mouseUp (mouseAt (*screen, {200.0f, 40.0f}, rightButton));
    EXPECT_EQ (x, "cutoff");
    EXPECT_EQ (y, "res");
    // No parameter gets any host call during the right-button drag.
    EXPECT_TRUE (recorder.calls.empty());
}

TEST_F (FilterLcdTest, DeletedMidDragItLeavesNoGestureOpen)
{
    screen->mouseDown (mouseAt (*screen, {100.0f, 60.0f}));
    screen->mouseDrag (mouseAt (*screen, {120.0f, 70.0f}));
    screen.reset();
    EXPECT_EQ (recorder.openGestures(), 0);
    // Deleting mid-drag ends the cutoff gesture.
    EXPECT_EQ (recorder.foldedCalls (indexOf ("cutoff")).back(), "end");
}

TEST_F (FilterLcdTest, ARouteOnTheCutoffDrawsTheLiveCurveAndRepaintsEveryTickUntilRemoved)
{
    screen->modulationGetter = getter();
    const int idle = amberPixels();
    screen->timerCallback();
    // With no route on the cutoff, a tick repaints nothing.
    EXPECT_EQ (repaintsOfATick(), 0);

    // The message thread publishes the route; the audio side takes it and applies LFO 1's value.
    mods.setRoute ("cutoff", 0, -0.6f);
    ASSERT_TRUE (mods.takePublishedRoutes());
    mods.sourceValues[0] = 1.0f;
    mods.applyRouteAmounts();
    // With LFO 1 at 1 and the route amounts applied, the cutoff reads a live value of at least 0.
    ASSERT_GE (mods.liveModulation ("cutoff"), 0.0f);

    // The screen repaints on every tick while the route exists, not only when something changes.
    EXPECT_GE (repaintsOfATick(), 1);
    EXPECT_GE (repaintsOfATick(), 1);
    // More than 100 extra amber pixels show that the live curve was drawn.
    EXPECT_GT (amberPixels(), idle + 100);

    mods.setRoute ("cutoff", 0, 0.0f);
    // An amount of 0 removes the route and the live value reads negative; from then on the screen
    // stops repainting and the amber curve is gone.
    EXPECT_LT (mods.liveModulation ("cutoff"), 0.0f);
    EXPECT_EQ (repaintsOfATick(), 0);
    EXPECT_LE (amberPixels(), idle);
}
} // namespace
} // namespace filterLcdTest
