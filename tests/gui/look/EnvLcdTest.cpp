/*
 * Checks the envelope screens in three layers: the free maths that map envelope times and levels
 * onto a plot and back, EnvLcd, which draws the amp and filter envelopes on one plot, and
 * OscEnvLcd, which draws one oscillator envelope with ghost envelopes behind it. Each fixture
 * sizes its screen and paints once, so node rectangles exist before any mouse event. Drag tests
 * check three things: gesture pairing on every parameter of the grabbed envelope, clamping through
 * the parameter's range, and gestures being closed when the screen is deleted or re-targeted
 * mid-drag.
 */
#include "gui/look/EnvLcd.h"
#include "gui/look/OscEnvLcd.h"
#include "gui/look/Palette.h"

#include "LcdTestSupport.h"
#include "gui/editors/ViewTestSupport.h"

#include <gtest/gtest.h>

namespace envLcdTest
{
using namespace velmora;
using test::mouseAt;

namespace
{
// On this plot level 0 maps to 118, one pixel above the bottom, and level 1 maps to 24, five below
// the top, giving a 94-pixel axis.
const juce::Rectangle<float> kPlot (6.0f, 19.0f, 256.0f, 100.0f);
const auto kRight = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);

TEST (EnvLcdMaths, TimeSpanAndTheLevelAxis)
{
    // All zeros give 1.05 × 400 = 420; times add on top of that 400, so 10 + 20 + 30 gives 1.05 ×
    // 460, and 500 + 600 in the last two slots gives 1.05 × 1500.
    EXPECT_FLOAT_EQ (lcd::envelopeTimeSpan ({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 420.0f);
    EXPECT_FLOAT_EQ (lcd::envelopeTimeSpan ({10, 20, 30, 0, 0, 0, 0, 0, 0, 0}), 1.05f * 460.0f);
    EXPECT_FLOAT_EQ (lcd::envelopeTimeSpan ({0, 0, 0, 0, 0, 0, 0, 0, 500, 600}), 1.05f * 1500.0f); // ENV 2 holds too
    EXPECT_FLOAT_EQ (lcd::envelopeLevelY (0.0f, kPlot), 118.0f);
    EXPECT_FLOAT_EQ (lcd::envelopeLevelY (1.0f, kPlot), 24.0f);
    EXPECT_FLOAT_EQ (lcd::envelopeLevelAt (24.0f, kPlot), 1.0f);
    // Points below the axis clamp to level 0.
    EXPECT_FLOAT_EQ (lcd::envelopeLevelAt (500.0f, kPlot), 0.0f);
}

TEST (EnvLcdMaths, NodeDragsMapTimeAndLevel)
{
    const float span = 1000.0f;
    // A quarter of the width on a 1000 ms span is 250 ms; fields the node does not set come back
    // NaN so callers can skip them.
    const auto attack = lcd::envelopeDrag (0, {kPlot.getX() + kPlot.getWidth() / 4.0f, 50.0f}, kPlot, span, 100.0f, 200.0f);
    EXPECT_FLOAT_EQ (attack.attack, 250.0f);
    EXPECT_TRUE (std::isnan (attack.decay) && std::isnan (attack.sustain) && std::isnan (attack.release));
    const auto decay = lcd::envelopeDrag (1, {kPlot.getX() + kPlot.getWidth() / 2.0f, 24.0f}, kPlot, span, 100.0f, 200.0f);
    // Node 1 at 500 ms, minus the 100 ms attack, gives a 400 ms decay; y 24 is level 1, read as
    // sustain 100.
    EXPECT_FLOAT_EQ (decay.decay, 400.0f);
    EXPECT_FLOAT_EQ (decay.sustain, 100.0f);
    // Left of the hold's end the release goes negative; the parameter's range clamps it.
    const auto release = lcd::envelopeDrag (2, {kPlot.getX(), 50.0f}, kPlot, span, 100.0f, 200.0f);
    // At time 0, release = 0 − (100 + 200 + 400) = −700, since the hold ends at 700 ms.
    EXPECT_FLOAT_EQ (release.release, -700.0f);
    // A zero-width plot cannot map x to time, so nothing is set.
    const auto none = lcd::envelopeDrag (0, {10.0f, 10.0f}, kPlot.withWidth (0.0f), span, 0.0f, 0.0f);
    EXPECT_TRUE (std::isnan (none.attack));
}

TEST (OscEnvLcdMaths, EachStageTakesAtMostAQuarterOnARootAxis)
{
    // Each stage is capped at a quarter of the width: a 5000 ms attack fills one quarter, and a
    // 20000 ms release fills one after a fixed 0.75-quarter sustain stretch.
    const auto xs = lcd::oscEnvelopeXs (5000.0f, 8000.0f, 20000.0f, kPlot);
    const float q = kPlot.getWidth() / 4.0f;
    EXPECT_FLOAT_EQ (xs.attackX, kPlot.getX() + q);
    EXPECT_FLOAT_EQ (xs.decayX, kPlot.getX() + 2.0f * q);
    EXPECT_FLOAT_EQ (xs.sustainEndX, kPlot.getX() + 2.75f * q);
    EXPECT_FLOAT_EQ (xs.releaseX, kPlot.getX() + 3.75f * q);
    // An attack above 5000 ms stays capped at one quarter.
    EXPECT_FLOAT_EQ (lcd::oscEnvelopeXs (9000.0f, 0.0f, 0.0f, kPlot).attackX, kPlot.getX() + q);

    // Half a quarter on the root axis gives 0.5² × 5000 = 1250 ms.
    EXPECT_FLOAT_EQ (lcd::oscEnvelopeDrag (0, {kPlot.getX() + q / 2.0f, 50.0f}, kPlot, 1.0f, 1.0f).attack, 1250.0f);
    // Decay's node one full quarter past a 5000 ms attack reads back 8000 ms, matching where that
    // decay was drawn above; the plot bottom reads as sustain 0.
    const auto decay = lcd::oscEnvelopeDrag (1, {kPlot.getX() + 2.0f * q, kPlot.getBottom()}, kPlot, 5000.0f, 1.0f);
    EXPECT_FLOAT_EQ (decay.decay, 8000.0f);
    EXPECT_FLOAT_EQ (decay.sustain, 0.0f);
}

struct EnvLcdTest : test::LcdFixture
{
    EnvLcdTest()
    {
        screen->setBounds (0, 0, 268, 150);
        // Painting lays out the node rectangles that node() reads.
        test::paintToImage (*screen);
    }
    juce::Point<float> node (int envelope, int n) const { return screen->nodeForTesting (envelope, n).getCentre(); }

    std::unique_ptr<lcd::EnvLcd> screen = std::make_unique<lcd::EnvLcd> (host.state);
};

TEST_F (EnvLcdTest, DraggingTheReleaseNodeIsAGestureOnTheWholeEnvelopeAndClampsToTheRange)
{
    screen->mouseDown (mouseAt (*screen, node (0, 2)));
    // Dragging the release node to x 0 asks for a negative release, which the parameter's range
    // clamps to its start.
    screen->mouseDrag (mouseAt (*screen, {0.0f, 60.0f}));
    screen->mouseUp (mouseAt (*screen, {0.0f, 60.0f}));
    EXPECT_FLOAT_EQ (plain ("release"), host.parameter ("release").getNormalisableRange().start);
    // Only the release is set, yet the whole amp envelope is held in one gesture while the filter
    // envelope is left alone.
    EXPECT_EQ (recorder.foldedCalls (indexOf ("release")), (std::vector<std::string>{"begin", "set", "end"}));
    for (const char* id : {"attack", "decay", "sustain"})
        EXPECT_EQ (recorder.foldedCalls (indexOf (id)), (std::vector<std::string>{"begin", "end"})) << id;
    EXPECT_TRUE (recorder.foldedCalls (indexOf ("f_release")).empty());
}

TEST_F (EnvLcdTest, TheEarlierNodeWinsAndARightClickOpensTheMenuWithoutADrag)
{
    // The filter envelope on top of the amp envelope: every filter node lies under an amp node.
    for (const char* id : {"attack", "decay", "sustain", "release"})
        set (juce::String ("f_") + id, plain (id));
    test::paintToImage (*screen);
    // Matching values make the filter's decay node coincide with the amp's.
    ASSERT_EQ (node (0, 1), node (1, 1));

    juce::String first, second;
    screen->onNodeMenu = [&] (const juce::String& a, const juce::String& b) { first = a, second = b; };
    // A right-button press and drag must only open the menu, with the amp node's ids because
    // envelope 0 is checked first, and touch no parameter.
    screen->mouseDown (mouseAt (*screen, node (1, 1), kRight));
    screen->mouseDrag (mouseAt (*screen, node (1, 1) + juce::Point<float> (40.0f, 0.0f), kRight));
    screen->mouseUp (mouseAt (*screen, node (1, 1), kRight));
    EXPECT_EQ (first, "decay");
    EXPECT_EQ (second, "sustain");
    EXPECT_TRUE (recorder.calls.empty());

    // A left press on the same spot grabs the amp decay, not the filter's.
    screen->mouseDown (mouseAt (*screen, node (1, 1)));
    screen->mouseUp (mouseAt (*screen, node (1, 1)));
    EXPECT_FALSE (recorder.foldedCalls (indexOf ("decay")).empty());
    EXPECT_TRUE (recorder.foldedCalls (indexOf ("f_decay")).empty());
}

TEST_F (EnvLcdTest, DeletedMidDragItLeavesNoGestureOpen)
{
    screen->mouseDown (mouseAt (*screen, node (0, 1)));
    screen->mouseDrag (mouseAt (*screen, node (0, 1) + juce::Point<float> (20.0f, 0.0f)));
    // Destroying the screen mid-drag must end the open gesture.
    screen.reset();
    EXPECT_EQ (recorder.foldedCalls (indexOf ("decay")), (std::vector<std::string>{"begin", "set", "end"}));
    EXPECT_EQ (recorder.openGestures(), 0);
}

// The editor's per-string binding: ids built at run time, the global envelope and other strings
// as ghosts.
void bindString (lcd::OscEnvLcd& screen, int n)
{
    const juce::String s (n);
    screen.setParameters ("osc_a_attack_s" + s, "osc_a_decay_s" + s, "osc_a_sustain_s" + s, "osc_a_release_s" + s,
                          juce::Colour (0xff40c0ff), "OSC A  -  STRING " + s);
    // Clearing first keeps repeated bindings from piling up ghosts; the global envelope plus the
    // five other strings are drawn behind.
    screen.ghostEnvelopes.clearQuick();
    screen.ghostEnvelopes.add ({"osc_a_attack", "osc_a_decay", "osc_a_sustain", "osc_a_release", scheme::Palette::lime});
    for (int m = 1; m <= 6; ++m)
        if (m != n)
        {
            const juce::String g (m);
            screen.ghostEnvelopes.add ({"osc_a_attack_s" + g, "osc_a_decay_s" + g, "osc_a_sustain_s" + g, "osc_a_release_s" + g,
                                        juce::Colour (0xffc080ff)});
        }
}

struct OscEnvLcdTest : test::LcdFixture
{
    OscEnvLcdTest()
    {
        screen->setBounds (0, 0, 268, 150);
        test::paintToImage (*screen);
    }
    juce::Point<float> node (int n) const { return screen->nodeForTesting (n).getCentre(); }

    std::unique_ptr<lcd::OscEnvLcd> screen = std::make_unique<lcd::OscEnvLcd> (
        host.state, "OSC A", "osc_a_attack", "osc_a_decay", "osc_a_sustain", "osc_a_release", scheme::Palette::lime);
};

TEST_F (OscEnvLcdTest, ReTargetedMidDragItEndsTheOldGesturesAndDragsTheNewParameters)
{
    bindString (*screen, 2);
    test::paintToImage (*screen);
    screen->mouseDown (mouseAt (*screen, node (0)));
    // Rebinding between press and drag: the gestures held on string 2 must end, and the drag
    // carries on with string 3's parameters.
    bindString (*screen, 3);
    screen->mouseDrag (mouseAt (*screen, node (0) + juce::Point<float> (30.0f, 0.0f)));
    screen->mouseUp (mouseAt (*screen, node (0) + juce::Point<float> (30.0f, 0.0f)));

    EXPECT_EQ (recorder.foldedCalls (indexOf ("osc_a_attack_s2")), (std::vector<std::string>{"begin", "end"}));
    EXPECT_EQ (recorder.foldedCalls (indexOf ("osc_a_attack_s3")), (std::vector<std::string>{"begin", "set", "end"}));
    EXPECT_EQ (recorder.openGestures(), 0);
    EXPECT_GT (plain ("osc_a_attack_s3"), 1.0f);

    // Cycling through every string, then painting with a NaN raw release and a live decay
    // modulation, must leave string 6's own ids watched.
    for (int n = 1; n <= 6; ++n)
        bindString (*screen, n);
    setRaw ("osc_a_release_s4", test::kNaN);
    screen->modulationGetter = getter();
    setLive ("osc_a_decay_s5", 0.7f);
    test::paintToImage (*screen);
    EXPECT_TRUE (screen->watchedIdsForTesting().contains ("osc_a_sustain_s6"));
}

TEST_F (OscEnvLcdTest, DraggingTheAttackNodeHalfAQuarterSets1250Ms)
{
    // Minimum attack puts the node at the plot's left edge, 6 pixels in.
    const auto plotLeft = node (0).x - 0.0f; // attack at its minimum sits at the plot's left edge (within a pixel)
    // The plot is 268 − 12 = 256 wide, so q = 64, and half a quarter (32 pixels) maps to 1250 ms
    // on the root axis.
    const float q = (268.0f - 12.0f) / 4.0f;
    screen->mouseDown (mouseAt (*screen, node (0)));
    screen->mouseDrag (mouseAt (*screen, {6.0f + q / 2.0f, 60.0f}));
    screen->mouseUp (mouseAt (*screen, {6.0f + q / 2.0f, 60.0f}));
    EXPECT_NEAR (plotLeft, 6.0f, 1.0f);
    EXPECT_NEAR (plain ("osc_a_attack"), 1250.0f, 0.5f);
    for (const char* id : {"osc_a_attack", "osc_a_decay", "osc_a_sustain", "osc_a_release"})
        EXPECT_EQ (recorder.foldedCalls (indexOf (id)).front(), "begin") << id;
    EXPECT_EQ (recorder.openGestures(), 0);
}
} // namespace
} // namespace envLcdTest
