/*
 * Tests the noise LCD's curve and axis maths in lcd and the NoiseLcd component, whose two nodes
 * each move a pair of parameters. Node 0 carries noise_tone across and noise_level up and down;
 * node 1 carries noise_decay across and noise_focus up and down. The fixture turns the noise on,
 * sets level, decay and focus, sizes the screen to 238 x 254 and paints once. Tests repaint before
 * reading node centres, because a change of value moves the nodes. The recorder checks that drags,
 * double-click resets and destroying the screen mid-drag each leave whole begin, set, end
 * gestures.
 */
#include "gui/look/NoiseLcd.h"

#include "LcdTestSupport.h"
#include "gui/editors/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velmora;
using test::mouseAt;

namespace
{
TEST (NoiseLcdMaths, ColoursAndTheToneBand)
{
    // At its own tone with no focus, white noise sits at -3 dB.
    EXPECT_NEAR (lcd::noiseCurveDb (0, 1000.0f, 1000.0f, 0.0f), -3.0f, 0.01f);
    EXPECT_NEAR (lcd::noiseCurveDb (5, 3000.0f, 3000.0f, 0.0f), -3.0f, 0.01f); // Crackle has no tilt
    struct Case
    {
        int type;
        float f, tiltDb;
    };
    // Each case is measured against white at the same frequency. Types 1 and 3 tilt by 3 dB per
    // octave around 1 kHz, and types 2 and 4 by 6 dB. Type 2 holds at 10.42 dB below about 300 Hz:
    // log2(1000 / 300) * 6 is about 10.42. Focus 0 and 0.6 give the same tilt.
    for (const auto c : {Case{1, 2000.0f, -3.0f}, Case{1, 500.0f, 3.0f}, Case{3, 2000.0f, 3.0f}, Case{4, 500.0f, -6.0f},
                         Case{2, 299.0f, 10.42f}, Case{2, 100.0f, 10.42f}, Case{2, 30.0f, 10.42f}, Case{2, 2000.0f, -6.0f}})
        for (const float focus : {0.0f, 0.6f})
            EXPECT_NEAR (lcd::noiseCurveDb (c.type, c.f, 1500.0f, focus) - lcd::noiseCurveDb (0, c.f, 1500.0f, focus), c.tiltDb, 0.01f)
                << c.type << " at " << c.f;
    // Full focus: a narrow band about 11.6 dB up at the tone.
    EXPECT_NEAR (lcd::noiseCurveDb (0, 1000.0f, 1000.0f, 1.0f), 11.6f, 0.1f);
}

TEST (NoiseLcdMaths, AxesAndSegments)
{
    const juce::Rectangle<float> plot (6.0f, 19.0f, 226.0f, 132.0f);
    // The frequency axis runs from 30 Hz at the plot's left edge to 20 kHz at its right edge, x =
    // 232.
    EXPECT_NEAR (lcd::noiseFrequencyAt (6.0f, plot), 30.0f, 1e-3f);
    EXPECT_NEAR (lcd::noiseFrequencyAt (232.0f, plot), 20000.0f, 0.1f);
    // The level axis runs from -54 dB at the bottom to +12 dB at the top, and lower levels clamp
    // to the bottom.
    EXPECT_FLOAT_EQ (lcd::noiseLevelY (-54.0f, plot), plot.getBottom());
    EXPECT_FLOAT_EQ (lcd::noiseLevelY (12.0f, plot), plot.getY());
    EXPECT_FLOAT_EQ (lcd::noiseLevelY (-200.0f, plot), plot.getBottom());
    // Half the width rounded down, but never fewer than 8: 17.9 gives 8, 18 gives 9, and 226 gives
    // 113.
    for (const auto& [w, n] : {std::pair{10.0f, 8}, std::pair{17.9f, 8}, std::pair{18.0f, 9}, std::pair{226.0f, 113}, std::pair{0.0f, 8}})
        EXPECT_EQ (lcd::noiseSegments (w), n) << w;
}

struct NoiseLcdTest : test::LcdFixture
{
    NoiseLcdTest()
    {
        set ("noise_on", 1.0f);
        set ("noise_level", 50.0f);
        set ("noise_decay", 300.0f);
        set ("noise_focus", 40.0f);
        screen->setBounds (0, 0, 238, 254);
        test::paintToImage (*screen);
    }
    // Node centres come back unrounded, so the mouse hits them exactly.
    juce::Point<float> node (int n) const { return screen->nodeCentreForTesting (n); }

    std::unique_ptr<lcd::NoiseLcd> screen = std::make_unique<lcd::NoiseLcd> (host.state, "noise_type", "noise_level", "noise_tone",
                                                                             "noise_focus", "noise_decay", "noise_on");
};

TEST_F (NoiseLcdTest, TheToneNodeDraggedToTheTopLeftSetsTheLowestToneAndTheHighestLevel)
{
    set ("noise_type", 0.0f); // White: the curve's tilt does not lift the low end above the plot's top
    test::paintToImage (*screen);
    screen->mouseDown (mouseAt (*screen, node (0)));
    // Dragging far past the top-left corner clamps tone to the start of its range and level to
    // 100.
    screen->mouseDrag (mouseAt (*screen, {-500.0f, -500.0f}));
    screen->mouseUp (mouseAt (*screen, {-500.0f, -500.0f}));
    EXPECT_FLOAT_EQ (plain ("noise_tone"), host.parameter ("noise_tone").getNormalisableRange().start);
    EXPECT_FLOAT_EQ (plain ("noise_level"), 100.0f);
    for (const char* id : {"noise_tone", "noise_level"})
        EXPECT_EQ (recorder.foldedCalls (indexOf (id)), (std::vector<std::string>{"begin", "set", "end"})) << id;
    // Only the node's own pair may see calls.
    EXPECT_TRUE (recorder.foldedCalls (indexOf ("noise_decay")).empty());
}

TEST_F (NoiseLcdTest, TheDecayNodeMovesAtAFifthWithShiftAndTracksTheMouseOtherwise)
{
    // The same layout as the maths test: 19 px of title on top and 33 px less height, so the plot
    // here is 221 px high.
    const auto plot = juce::Rectangle<float> (6.0f, 19.0f, 226.0f, 254.0f - 33.0f);
    auto dragBy = [&] (juce::Point<float> by, juce::ModifierKeys mods)
    {
        test::paintToImage (*screen);
        const auto from = node (1);
        screen->mouseDown (mouseAt (*screen, from));
        screen->mouseDrag (mouseAt (*screen, from + by, mods));
        screen->mouseUp (mouseAt (*screen, from + by));
        return from;
    };
    const auto from = dragBy ({50.0f, 0.0f}, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier));
    // Shift moves the node a fifth as far, 10 px for 50. The decay's normalised value is its x
    // less a 6 px inset, over the plot width less 12, which here is 214 px.
    const float expected = (from.x + 10.0f - plot.getX() - 6.0f) / (plot.getWidth() - 12.0f);
    EXPECT_NEAR (host.parameter ("noise_decay").getValue(), expected, 1e-4f);

    const auto from2 = dragBy ({50.0f, 0.0f}, juce::ModifierKeys::leftButtonModifier);
    // Without shift the node follows the full 50 px.
    EXPECT_NEAR (host.parameter ("noise_decay").getValue(), (from2.x + 50.0f - plot.getX() - 6.0f) / (plot.getWidth() - 12.0f), 1e-4f);
    EXPECT_EQ (recorder.openGestures(), 0);
}

TEST_F (NoiseLcdTest, ADoubleClickResetsANodeAsWholeGesturesAndARightClickReportsItsPair)
{
    screen->mouseDoubleClick (mouseAt (*screen, node (0)));
    // A double-click on node 0 resets both parameters of the pair, and each reset is its own
    // gesture.
    EXPECT_FLOAT_EQ (plain ("noise_tone"), 6000.0f);
    EXPECT_FLOAT_EQ (plain ("noise_level"), 15.0f);
    EXPECT_EQ (recorder.foldedCalls (indexOf ("noise_level")), (std::vector<std::string>{"begin", "set", "end"}));

    // The reset moved the nodes, so the screen repaints before node 1 is found.
    test::paintToImage (*screen);
    screen->mouseDoubleClick (mouseAt (*screen, node (1)));
    EXPECT_FLOAT_EQ (plain ("noise_decay"), 5000.0f);
    EXPECT_FLOAT_EQ (plain ("noise_focus"), 0.0f);

    juce::String first, second;
    screen->onNodeMenu = [&] (const juce::String& a, const juce::String& b) { first = a, second = b; };
    test::paintToImage (*screen);
    recorder.clear();
    // A right-click reports the node's parameter pair and makes no parameter calls.
    screen->mouseDown (mouseAt (*screen, node (1), juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (first, "noise_decay");
    EXPECT_EQ (second, "noise_focus");
    EXPECT_TRUE (recorder.calls.empty());
}

TEST_F (NoiseLcdTest, DeletedMidDragItLeavesNoGestureOpen)
{
    screen->mouseDown (mouseAt (*screen, node (1)));
    // The vertical drag on node 1 leaves a focus gesture open.
    screen->mouseDrag (mouseAt (*screen, node (1) + juce::Point<float> (0.0f, 30.0f)));
    // Destroying the screen here must close that gesture with its end.
    screen.reset();
    EXPECT_EQ (recorder.foldedCalls (indexOf ("noise_focus")), (std::vector<std::string>{"begin", "set", "end"}));
    EXPECT_EQ (recorder.openGestures(), 0);
}
} // namespace
