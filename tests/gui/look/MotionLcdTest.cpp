/*
 * Tests the motion LCD's pure maths in lcd (sync beats, rates, start phases, LFO shapes, tide
 * phase and drag mapping) and the MotionLcd component through a fixture. The fixture builds on
 * test::LcdFixture, whose host state, set, plain, indexOf and recorder it uses. It sizes the
 * screen to 268 x 150 and paints it once; tests repaint again after changing a parameter, before
 * they read node positions. drag presses, drags and releases on a node's centre. The recorder's
 * folded calls check that each drag reaches the host as one begin, set, end gesture. Further tests
 * count preview renders and repaints, and compare how bright a trace is while the transport plays
 * and while it is stopped.
 */
#include "gui/look/MotionLcd.h"
#include "gui/look/Palette.h"

#include "LcdTestSupport.h"
#include "gui/editors/ViewTestSupport.h"

#include <gtest/gtest.h>

using namespace velmora;
using test::mouseAt;

namespace
{
TEST (MotionLcdMaths, SyncRatesAndPhases)
{
    // Sync index 3 gives one beat.
    EXPECT_FLOAT_EQ (lcd::motionSyncBeats (3.0f, kSyncBeats), 1.0f);
    // Index 0, out-of-range indices and NaN all give 0 beats, which the rate maths treats as free
    // running (see the 7 Hz case below).
    for (float free : {0.0f, 11.0f, -1.0f, test::kNaN})
        EXPECT_FLOAT_EQ (lcd::motionSyncBeats (free, kSyncBeats), 0.0f) << free;

    // 120 bpm at "1/4": 2 Hz, four cycles in the two seconds shown.
    const float rate = lcd::motionRateHz (1.0f, 120.0f, 7.0f);
    EXPECT_FLOAT_EQ (rate, 2.0f);
    EXPECT_FLOAT_EQ (rate * lcd::kMotionWindowSeconds, 4.0f);
    // With one beat per cycle, tempo is floored at 20 bpm, so the rate is 20/60 Hz.
    EXPECT_FLOAT_EQ (lcd::motionRateHz (1.0f, 5.0f, 7.0f), 20.0f / 60.0f); // below 20 bpm counts as 20
    EXPECT_FLOAT_EQ (lcd::motionRateHz (0.0f, 120.0f, 7.0f), 7.0f);

    EXPECT_DOUBLE_EQ (lcd::motionStartPhase (1.0f, 5.25, false, 0.7), 0.0); // stopped: starts at 0
    // Playing: the phase is the beat position over beats per cycle, with the fraction kept: 5.25 /
    // 1 gives 0.25, and 5 / 2 = 2.5 gives 0.5.
    EXPECT_DOUBLE_EQ (lcd::motionStartPhase (1.0f, 5.25, true, 0.7), 0.25); // playing: follows the beat
    EXPECT_DOUBLE_EQ (lcd::motionStartPhase (2.0f, 5.0, true, 0.7), 0.5);
    EXPECT_DOUBLE_EQ (lcd::motionStartPhase (0.0f, 5.25, true, 0.7), 0.7); // free: its own phase

    EXPECT_NEAR (lcd::lfoShapeValue (0, 0.25), 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ (lcd::lfoShapeValue (1, 0.0), 1.0f);
    // Phases above 1 are accepted: shape 2 at 1.75 gives the same 0.5 a wrapped 0.75 would.
    EXPECT_FLOAT_EQ (lcd::lfoShapeValue (2, 1.75), 0.5f);
    EXPECT_FLOAT_EQ (lcd::lfoShapeValue (3, 0.6), -1.0f);
    EXPECT_FLOAT_EQ (lcd::lfoShapeValue (4, 0.3), lcd::lfoShapeValue (4, 0.49)); // a step per quarter cycle
}

TEST (MotionLcdMaths, TheTidePhaseKeepsMovingAtLowRatesAndWrapsOnlyAboveAMillion)
{
    // At 0.05 Hz a tick adds 0.0025: a float near a million no longer changes by that much.
    double phase = 999990.0;
    const double before = phase;
    phase = lcd::advanceTidePhase (phase, 0.05f);
    EXPECT_NEAR (phase - before, 0.0025, 1e-9);
    // At rate 0 even a phase of exactly a million stays put. The next non-zero step from there
    // lands on exactly 0, so the wrap resets the phase rather than keeping the remainder.
    EXPECT_DOUBLE_EQ (lcd::advanceTidePhase (1.0e6, 0.0f), 1.0e6);
    EXPECT_DOUBLE_EQ (lcd::advanceTidePhase (1.0e6, 0.05f), 0.0);
}

TEST (MotionLcdMaths, DragsStepOneDivisionPerNinthAndNeedAPositiveTravel)
{
    // Travel is the height less 12 px, here 90; one division per ninth of it is 10 px. Upward
    // travel is positive.
    const float h = 102.0f; // travel 90 px: 10 px per division
    EXPECT_EQ (lcd::motionSyncedDrag (10.0f, h, 3.0f), 4);
    EXPECT_EQ (lcd::motionSyncedDrag (-10.0f, h, 3.0f), 2);
    // Synced drags clamp to divisions 1 to 10.
    EXPECT_EQ (lcd::motionSyncedDrag (1000.0f, h, 3.0f), 10);
    EXPECT_EQ (lcd::motionSyncedDrag (-1000.0f, h, 3.0f), 1);
    // 45 px is half the travel, so the free value rises from 0.25 by 0.5.
    EXPECT_FLOAT_EQ (*lcd::motionFreeDrag (45.0f, h, 0.25f), 0.75f);
    EXPECT_FLOAT_EQ (*lcd::motionTideDrag (-500.0f, h, 0.25f), 0.0f);
    // A height of 12 or less leaves no positive travel, so each drag function returns an empty
    // result; 13 px leaves 1 px and works.
    for (float small : {12.0f, 0.0f, -3.0f})
    {
        EXPECT_FALSE (lcd::motionSyncedDrag (10.0f, small, 3.0f));
        EXPECT_FALSE (lcd::motionFreeDrag (10.0f, small, 0.5f));
        EXPECT_FALSE (lcd::motionTideDrag (10.0f, small, 0.5f));
    }
    EXPECT_TRUE (lcd::motionFreeDrag (10.0f, 13.0f, 0.5f));
}

struct MotionLcdTest : test::LcdFixture
{
    MotionLcdTest()
    {
        screen->setBounds (0, 0, 268, 150);
        test::paintToImage (*screen);
    }
    // Centre of node n, rounded to whole pixels for the mouse events.
    juce::Point<int> node (int n) const { return screen->nodeForTesting (n).getCentre().toInt(); }
    void drag (int n, juce::Point<int> by)
    {
        const auto from = node (n).toFloat();
        screen->mouseDown (mouseAt (*screen, from));
        // The drag event carries the left button and the press point, as a real drag would.
        screen->mouseDrag (mouseAt (*screen, from + by.toFloat(), juce::ModifierKeys::leftButtonModifier, from));
        screen->mouseUp (mouseAt (*screen, from + by.toFloat()));
    }

    // Nodes 0, 1 and 2 drive lfo1, lfo2 and the tide parameters, as the ids checked in the tests
    // show.
    std::unique_ptr<lcd::MotionLcd> screen
        = std::make_unique<lcd::MotionLcd> (host.state, kSyncDivisionNames.data(), kSyncBeats.data(), "bpm");
};

TEST_F (MotionLcdTest, ASyncedNodeStepsOneDivisionPerNinthOfItsTravelAsWholeGestures)
{
    set ("lfo1_sync", 3.0f);
    test::paintToImage (*screen);
    // A 150 px screen has 117 px of plot, less 12 gives 105 px of travel, so ceil(105 / 9) = 12 px
    // up is one division: 3 becomes 4.
    const float travel = (150.0f - 33.0f) - 12.0f;
    drag (0, {0, -(int) std::ceil (travel / 9.0f)});
    EXPECT_FLOAT_EQ (plain ("lfo1_sync"), 4.0f);
    // Even a drag that changes the division only once must arrive as a single begin, set, end.
    EXPECT_EQ (recorder.foldedCalls (indexOf ("lfo1_sync")), (std::vector<std::string>{"begin", "set", "end"}));

    drag (0, {0, -1000});
    EXPECT_FLOAT_EQ (plain ("lfo1_sync"), 10.0f);
    drag (0, {0, 1000});
    EXPECT_FLOAT_EQ (plain ("lfo1_sync"), 1.0f);
    // The clamped drags also close every gesture they open.
    EXPECT_EQ (recorder.openGestures(), 0);
}

TEST_F (MotionLcdTest, FreeAndTideDragsAreOneGestureFromPressToRelease)
{
    drag (1, {0, -20});
    EXPECT_EQ (recorder.foldedCalls (indexOf ("lfo2_rate")), (std::vector<std::string>{"begin", "set", "end"}));
    // Dragging the tide node 40 px right raises its shape above 50.
    drag (2, {40, 0});
    EXPECT_EQ (recorder.foldedCalls (indexOf ("tide_shape")), (std::vector<std::string>{"begin", "set", "end"}));
    EXPECT_GT (plain ("tide_shape"), 50.0f);

    int menus = 0;
    screen->onMenu = [&] { ++menus; };
    recorder.clear();
    // A right-click opens the menu and touches no parameter.
    screen->mouseDown (mouseAt (*screen, node (2).toFloat(), juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (menus, 1);
    EXPECT_TRUE (recorder.calls.empty());
}

TEST_F (MotionLcdTest, TheTidePreviewRendersAgainOnlyWhenItsShapeChanges)
{
    const int first = screen->previewRendersForTesting();
    // The paint in the fixture already rendered the preview once.
    EXPECT_EQ (first, 1);
    // Rate and tempo do not change the preview's shape, so no new render follows.
    set ("tide_rate", 3.0f);
    set ("bpm", 90.0f);
    test::paintToImage (*screen);
    EXPECT_EQ (screen->previewRendersForTesting(), 1);
    // Each shape parameter costs one render, however many paints follow: 1 + 3 = 4.
    for (const char* id : {"tide_shape", "tide_slope", "tide_smooth"})
    {
        set (id, 10.0f);
        test::paintToImage (*screen);
        test::paintToImage (*screen);
    }
    EXPECT_EQ (screen->previewRendersForTesting(), 4);
}

TEST_F (MotionLcdTest, EveryTickAdvancesTheTideAndRepaints)
{
    set ("tide_rate", 2.0f);
    // The first tick runs before the phase is pinned and the counter exists, so only the next two
    // ticks are measured.
    screen->timerCallback();
    screen->setTidePhaseForTesting (0.0);
    test::RepaintCounter counter (*screen);
    screen->timerCallback();
    screen->timerCallback();
    EXPECT_EQ (counter.count(), 2);
    // Two ticks at 2 Hz add 0.2, so each tick is 0.05 s, the same step that gives 0.0025 at 0.05
    // Hz.
    EXPECT_NEAR (screen->tidePhaseForTesting(), 0.2, 1e-6);
}

TEST_F (MotionLcdTest, ASyncedTraceIsDimmedWhileStoppedAndOpaqueWhilePlaying)
{
    // Only LFO 1 on screen, as a square wave synced to whole bars.
    set ("lfo1_sync", 1.0f);
    set ("lfo1_shape", 3.0f);
    set ("lfo2_rate", 0.05f);
    set ("tide_rate", 0.05f);
    bool playing = false;
    screen->isPlaying = [&] { return playing; };
    screen->beatPosition = [] { return 2.0; }; // half a bar in: the square is low
    // Scores how close the best pixel comes to LFO 1's colour: 255 less the summed channel
    // differences, so 255 is an exact match.
    auto brightestLfo1 = [&]
    {
        const auto image = test::paintToImage (*screen);
        const auto colour = scheme::sourceColour (0);
        int best = 0;
        for (int y = 25; y < 110; ++y)
            for (int x = 30; x < 230; ++x)
            {
                const auto c = image.getPixelAt (x, y);
                const int match = 255 - std::abs (c.getRed() - colour.getRed()) - std::abs (c.getGreen() - colour.getGreen())
                                  - std::abs (c.getBlue() - colour.getBlue());
                best = std::max (best, match);
            }
        return best;
    };
    const int dimmed = brightestLfo1();
    playing = true;
    const int opaque = brightestLfo1();
    // The trace gets more than 20 points closer to full colour while playing, so the stopped trace
    // is visibly dimmed.
    EXPECT_GT (opaque, dimmed + 20);
}
} // namespace
