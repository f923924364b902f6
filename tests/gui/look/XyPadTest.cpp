/*
 * Tests an XyPad that drives two host parameters from mouse gestures on a 202 by 102 pad: cutoff
 * on the horizontal axis and res on the vertical one. Each test builds a fresh fixture whose
 * recorded host logs every call the pad makes. Tests can therefore check both the parameter values
 * and the begin, set and end calls the host would see. Further tests cover the right-click
 * handoff, the pad's own popup menu, the disabled look, pads too small to map and non-finite
 * values.
 */
#include "gui/look/Palette.h"
#include "gui/look/XyPad.h"

#include "gui/editors/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace xyPadTest
{
namespace
{
using velmora::test::mouseAt;
using Mods = juce::ModifierKeys;

struct XyPadTest : ::testing::Test
{
    XyPadTest() { pad.setSize (202, 102); }

    // Reads a parameter back in its plain range by converting its current 0..1 value, so
    // expectations can be written in the units the ranges are defined in.
    float plain (const char* id) { return host.parameter (id).convertFrom0to1 (host.parameter (id).getValue()); }

    // One complete left-button gesture: down at from, a single drag to to and up at to, with from
    // passed as the gesture's start point.
    void drag (juce::Point<float> from, juce::Point<float> to)
    {
        pad.mouseDown (mouseAt (pad, from));
        pad.mouseDrag (mouseAt (pad, to, Mods::leftButtonModifier, from));
        pad.mouseUp (mouseAt (pad, to, Mods::leftButtonModifier, from));
    }

    velmora::test::RecordedLayoutHost host {velmora::Edition::instrument};
    velmora::test::HostRecorder& recorder = host.recorder;
    XyPad pad {host.state, "cutoff", "res", "CUTOFF", "RES"};
};
} // namespace

TEST_F (XyPadTest, EdgesGiveTheRangesEnds)
{
    // The top-left corner maps to the lowest cutoff and the highest res, so res grows upwards; the
    // drag below goes past the pad and clamps both to their other ends, 16000 and 0.
    pad.mouseDown (mouseAt (pad, {0.0f, 0.0f}));
    EXPECT_FLOAT_EQ (plain ("cutoff"), 80.0f);
    EXPECT_FLOAT_EQ (plain ("res"), 100.0f);
    pad.mouseDrag (mouseAt (pad, {250.0f, 140.0f}, Mods::leftButtonModifier, juce::Point<float> (0.0f, 0.0f)));
    EXPECT_FLOAT_EQ (plain ("cutoff"), 16000.0f);
    EXPECT_FLOAT_EQ (plain ("res"), 0.0f);
    // The middle of the inner area is the middle of both ranges.
    pad.mouseDrag (mouseAt (pad, {101.0f, 51.0f}, Mods::leftButtonModifier, juce::Point<float> (0.0f, 0.0f)));
    // Cutoff is checked as its 0..1 value and res as its plain value: the centre lands halfway in
    // normalized terms for cutoff and halfway between 0 and 100 for res.
    EXPECT_NEAR (host.parameter ("cutoff").getValue(), 0.5f, 1.0e-4f);
    EXPECT_NEAR (plain ("res"), 50.0f, 1.0e-3f);
    pad.mouseUp (mouseAt (pad, {101.0f, 51.0f}));
}

TEST_F (XyPadTest, HostSeesOneGesturePerParameterForADrag)
{
    recorder.clear();
    drag ({20.0f, 20.0f}, {60.0f, 70.0f});
    const int cutoff = host.parameter ("cutoff").getParameterIndex(), res = host.parameter ("res").getParameterIndex();
    const std::vector<std::string> gesture{"begin", "set", "end"};
    // Each axis must show exactly one begin, set and end, in that order, as foldedCalls reports
    // them, and no parameter beyond these two may be touched.
    EXPECT_EQ (recorder.foldedCalls (cutoff), gesture);
    EXPECT_EQ (recorder.foldedCalls (res), gesture);
    EXPECT_EQ (std::set<int> (recorder.indices.begin(), recorder.indices.end()), (std::set<int>{cutoff, res}));
}

TEST_F (XyPadTest, RightClickHandsBothIdsToTheAxesMenuAndMovesNothing)
{
    std::vector<juce::String> ids;
    pad.onAxesMenu = [&] (const juce::String& x, const juce::String& y) { ids = {x, y}; };
    const float before = host.parameter ("cutoff").getValue();
    recorder.clear();
    // A right-button press hands both ids to onAxesMenu; the right drag after it must change no
    // value and make no host call at all.
    pad.mouseDown (mouseAt (pad, {150.0f, 20.0f}, Mods::rightButtonModifier));
    pad.mouseDrag (mouseAt (pad, {10.0f, 20.0f}, Mods::rightButtonModifier, juce::Point<float> (150.0f, 20.0f)));
    EXPECT_EQ (ids, (std::vector<juce::String>{"cutoff", "res"}));
    EXPECT_EQ (host.parameter ("cutoff").getValue(), before);
    EXPECT_TRUE (recorder.calls.empty());
}

TEST_F (XyPadTest, OwnMenuOpensEachAxisAndIgnoresLateResults)
{
    const auto menu = pad.buildMenu();
    juce::PopupMenu::MenuItemIterator items (menu);
    ASSERT_TRUE (items.next());
    EXPECT_EQ (items.getItem().text, "CUTOFF (X)...");
    ASSERT_TRUE (items.next());
    EXPECT_EQ (items.getItem().text, "RES (Y)...");

    std::vector<juce::String> opened;
    auto other = std::make_unique<XyPad> (host.state, "cutoff", "res", "X", "Y");
    other->onParameterMenu = [&] (const juce::String& id) { opened.push_back (id); };
    juce::Component::SafePointer<XyPad> safe (other.get());
    // Result 1 opens the X parameter and 2 the Y one, while 0 (dismissed) and 3 match no item and
    // are ignored, so only res and then cutoff are opened.
    for (int result : {0, 2, 1, 3})
        XyPad::handleMenuResult (safe, result);
    // Once the pad is destroyed the SafePointer is null, so a late result must be dropped rather
    // than reach the deleted pad.
    other.reset();
    XyPad::handleMenuResult (safe, 1);
    EXPECT_EQ (opened, (std::vector<juce::String>{"res", "cutoff"}));
}

TEST_F (XyPadTest, DisabledPadIsDimmed)
{
    juce::Component section;
    section.addAndMakeVisible (pad);
    // The pad is disabled through its parent section, which JUCE's isEnabled follows, so the
    // dimming must honour the inherited state.
    const auto shown = velmora::test::paintToImage (pad);
    section.setEnabled (false);
    const auto dimmed = velmora::test::paintToImage (pad);
    // The dimmed pixel should equal the shown one blended about halfway (128/255) towards the
    // window colour, within 2 per channel for rounding.
    const auto expected = shown.getPixelAt (40, 80).interpolatedWith (velmora::scheme::Palette::window, 128.0f / 255.0f);
    const auto got = dimmed.getPixelAt (40, 80);
    EXPECT_NEAR (got.getRed(), expected.getRed(), 2);
    EXPECT_NEAR (got.getGreen(), expected.getGreen(), 2);
    EXPECT_NEAR (got.getBlue(), expected.getBlue(), 2);
    EXPECT_NE (got, shown.getPixelAt (40, 80));
}

TEST_F (XyPadTest, TinyPadsMoveOnlyTheAxesWithRoom)
{
    // Each case gives a pad size and whether a drag towards the top-left corner moves each axis;
    // an axis of at most 2 pixels has no room and leaves its parameter at 0.5, while 3 pixels is
    // enough.
    const struct
    {
        int w, h;
        bool xMoves, yMoves;
    } cases[] = {{0, 0, false, false}, {1, 1, false, false}, {2, 2, false, false}, {3, 3, true, true}, {2, 40, false, true}, {40, 2, true, false}};
    for (const auto& c : cases)
    {
        host.parameter ("cutoff").setValueNotifyingHost (0.5f);
        host.parameter ("res").setValueNotifyingHost (0.5f);
        const float x0 = host.parameter ("cutoff").getValue(), y0 = host.parameter ("res").getValue();
        pad.setSize (c.w, c.h);
        // On a pad with room, dragging from the corner to beyond it clamps cutoff to its minimum
        // and res to its maximum, both away from 0.5.
        drag ({0.0f, 0.0f}, {-5.0f, -5.0f});
        EXPECT_EQ (host.parameter ("cutoff").getValue() != x0, c.xMoves) << c.w << " x " << c.h;
        EXPECT_EQ (host.parameter ("res").getValue() != y0, c.yMoves) << c.w << " x " << c.h;
        // Painting must not fail at any of these sizes, even 0 by 0.
        velmora::test::paintDirect (pad);
    }
}

TEST_F (XyPadTest, NonFiniteValuesNeitherBreakThePaintNorReachTheParameters)
{
    // NaN and infinity are pushed straight into the parameters; painting must still give an opaque
    // pixel at the centre.
    host.parameter ("cutoff").setValueNotifyingHost (std::nanf (""));
    host.parameter ("res").setValueNotifyingHost (std::numeric_limits<float>::infinity());
    const auto image = velmora::test::paintDirect (pad);
    EXPECT_EQ (image.getPixelAt (100, 50).getAlpha(), 255);

    host.parameter ("cutoff").setValueNotifyingHost (0.3f);
    host.parameter ("res").setValueNotifyingHost (0.3f);
    recorder.clear();
    // Mouse positions that are NaN or infinite must not turn into values: both parameters keep 0.3
    // and no set call reaches the host.
    drag ({std::nanf (""), std::nanf ("")}, {std::nanf (""), std::numeric_limits<float>::infinity()});
    EXPECT_FLOAT_EQ (host.parameter ("cutoff").getValue(), 0.3f);
    EXPECT_FLOAT_EQ (host.parameter ("res").getValue(), 0.3f);
    EXPECT_EQ (std::count (recorder.calls.begin(), recorder.calls.end(), "set"), 0);
}
} // namespace xyPadTest
