/*
 * Tests the LFO, Tide and Dice modulation tiles against a host that records begin, set and end
 * calls per parameter. The fixture builds one tile of each kind on the recording host and paints
 * each once at 300 by 120, which places the badge rectangles. It then clears the recorder, so each
 * test sees only its own calls. Helpers read and write parameters in plain units, send a click or
 * a single-step horizontal drag, and list a box's items. The static curve functions are tested
 * apart from any tile.
 */
#include "gui/look/SourceTiles.h"
#include "parameters/SyncDivisions.h"

#include "gui/editors/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using velmora::test::mouseAt;
using Mods = juce::ModifierKeys;

// Division names indexed by sync value. Index 0 is free and never becomes an item; each other name
// appears with its index as the item id.
const char* const* kTexts = velmora::kSyncDivisionNames.data();

struct SourceTilesTest : ::testing::Test
{
    // Painting first places syncBadge and shapeBadge, which later clicks aim at; clear() then
    // drops anything recorded during setup.
    SourceTilesTest()
    {
        for (auto* tile : std::initializer_list<juce::Component*>{&lfo, &tide, &dice})
        {
            tile->setSize (300, 120);
            velmora::test::paintDirect (*tile); // places the badges
        }
        recorder.clear();
    }

    juce::RangedAudioParameter& parameter (const char* id) { return host.parameter (id); }
    // Reads the normalised value and converts it through the parameter's range, so a sync choice
    // reads back as 7.0 rather than a 0..1 fraction.
    float plain (const char* id) { return parameter (id).convertFrom0to1 (parameter (id).getValue()); }
    void setPlain (const char* id, float value) { parameter (id).setValueNotifyingHost (parameter (id).convertTo0to1 (value)); }
    // The calls recorded for this parameter's index, for example {"begin", "set", "end"} for one
    // gesture.
    std::vector<std::string> callsOf (const char* id) { return recorder.foldedCalls (parameter (id).getParameterIndex()); }

    // Down then up at the same point, with the left button unless other modifiers are given.
    static void click (juce::Component& c, juce::Point<int> at, Mods mods = Mods::leftButtonModifier)
    {
        c.mouseDown (mouseAt (c, at.toFloat(), mods));
        c.mouseUp (mouseAt (c, at.toFloat(), mods));
    }
    // mouseAt gets from as the mouse-down position, so the drag event carries a distance of dx.
    // There is only one drag event, so a tile must make the whole move in that one step.
    static void drag (juce::Component& c, juce::Point<float> from, float dx, Mods mods = Mods::leftButtonModifier)
    {
        c.mouseDown (mouseAt (c, from, mods));
        c.mouseDrag (mouseAt (c, from + juce::Point<float> (dx, 0.0f), mods, from));
        c.mouseUp (mouseAt (c, from + juce::Point<float> (dx, 0.0f), mods, from));
    }

    // Declared before the tiles so it exists when they bind to its state; recorder refers into it.
    velmora::test::RecordedLayoutHost host {velmora::Edition::instrument};
    velmora::test::HostRecorder& recorder = host.recorder;
    LfoTile lfo {host.state, "lfo1_rate", "lfo1_shape", "lfo1_sync", kTexts, velmora::kSyncDivisionCount};
    TideTile tide {host.state, "tide_rate", "tide_sync", "tide_shape", "tide_slope", "tide_smooth", kTexts, velmora::kSyncDivisionCount};
    DiceTile dice {host.state, "dice_rate", "dice_sync", "dice_spread", "dice_bias", "dice_smooth", kTexts, velmora::kSyncDivisionCount};
};

// Pairs of item id and text, in the box's order.
std::vector<std::pair<int, juce::String>> itemsOf (const juce::ComboBox& box)
{
    std::vector<std::pair<int, juce::String>> items;
    for (int i = 0; i < box.getNumItems(); ++i)
        items.emplace_back (box.getItemId (i), box.getItemText (i));
    return items;
}
} // namespace

TEST_F (SourceTilesTest, DivisionBoxListsTheDivisionsSlowestFirstWithoutFree)
{
    // Listed slowest first: 8/1, 4/1, 2/1, then 1/1 down to 1/16, with 1/4T and 1/8T after 1/4 and
    // 1/8. The ids are the sync values, so they are not in order.
    const std::vector<std::pair<int, juce::String>> all{{10, "8/1"}, {9, "4/1"}, {8, "2/1"},  {1, "1/1"}, {2, "1/2"},
                                                        {3, "1/4"},  {6, "1/4T"}, {4, "1/8"}, {7, "1/8T"}, {5, "1/16"}};
    EXPECT_EQ (itemsOf (lfo.divisionBox), all);
    EXPECT_EQ (itemsOf (dice.divisionBox), all);
    EXPECT_EQ (lfo.divisionBox.getSelectedId(), 3); // Free shows the last division, "1/4" at first
    EXPECT_EQ (dice.divisionBox.getSelectedId(), 3); // synced to "1/4" by default

    // Fewer texts, one of them empty: only what is there.
    const char* const few[] = {"Free", "1/1", "", "1/4", "1/8"};
    // Of the five texts, index 0 is left out as free and index 2 because it is empty, leaving ids
    // 1, 3 and 4.
    LfoTile short_ (host.state, "lfo2_rate", "lfo2_shape", "lfo2_sync", few, 5);
    EXPECT_EQ (itemsOf (short_.divisionBox), (std::vector<std::pair<int, juce::String>>{{1, "1/1"}, {3, "1/4"}, {4, "1/8"}}));
    // A sync value past the texts reads the last text given.
    setPlain ("lfo2_sync", 9.0f);
    // 9 is past the five texts, whose last index is 4.
    EXPECT_EQ (short_.valueText(), "1/8");
}

TEST_F (SourceTilesTest, PickingADivisionSyncsAsOneGesture)
{
    EXPECT_EQ (lfo.valueText(), parameter ("lfo1_rate").getCurrentValueAsText());
    EXPECT_EQ (lfo.syncBadgeText(), "SYNC");
    // sendNotificationSync makes the box's change handler run before the next line.
    lfo.divisionBox.setSelectedId (7, juce::sendNotificationSync);
    EXPECT_EQ (plain ("lfo1_sync"), 7.0f);
    EXPECT_EQ (lfo.valueText(), "1/8T");
    EXPECT_EQ (lfo.syncBadgeText(), "SYNC 1/8T");
    // One begin, set and end means the choice reached the host as a single gesture.
    EXPECT_EQ (callsOf ("lfo1_sync"), (std::vector<std::string>{"begin", "set", "end"}));
}

TEST_F (SourceTilesTest, SyncBadgeTogglesFreeAndTheLastDivision)
{
    // Division 6 is picked first so the badge has a division to return to after free.
    for (SourceTile* tile : std::initializer_list<SourceTile*>{&lfo, &tide})
    {
        tile->divisionBox.setSelectedId (6, juce::sendNotificationSync);
        click (*tile, tile->syncBadge.getCentre());
        EXPECT_EQ (tile->syncChoice(), 0);
        click (*tile, tile->syncBadge.getCentre());
        EXPECT_EQ (tile->syncChoice(), 6);
        EXPECT_EQ (tile->divisionBox.getSelectedId(), 6);
    }
    // A division the host sets is the one the badge comes back to.
    setPlain ("lfo1_sync", 9.0f);
    click (lfo, lfo.syncBadge.getCentre());
    click (lfo, lfo.syncBadge.getCentre());
    EXPECT_EQ (plain ("lfo1_sync"), 9.0f);
    EXPECT_EQ (lfo.divisionBox.getSelectedId(), 9);
}

TEST_F (SourceTilesTest, ShapeBadgeStepsAndWraps)
{
    // From shape 4 a click wraps to 0, and the next click steps on to the following shape.
    setPlain ("lfo1_shape", 4.0f);
    EXPECT_STREQ (LfoTile::shapeName (lfo.shapeChoice()), "S&H");
    recorder.clear();
    click (lfo, lfo.shapeBadge.getCentre());
    EXPECT_EQ (plain ("lfo1_shape"), 0.0f);
    EXPECT_STREQ (LfoTile::shapeName (lfo.shapeChoice()), "SINE");
    EXPECT_EQ (callsOf ("lfo1_shape"), (std::vector<std::string>{"begin", "set", "end"}));
    click (lfo, lfo.shapeBadge.getCentre());
    EXPECT_STREQ (LfoTile::shapeName (lfo.shapeChoice()), "TRI");
}

TEST_F (SourceTilesTest, LfoDragOf200PixelsSpansTheRangeAndATenthWithShift)
{
    // Starting from normalised 0, a 200-pixel drag covers the whole range in one gesture.
    parameter ("lfo1_rate").setValueNotifyingHost (0.0f);
    recorder.clear();
    drag (lfo, {100.0f, 60.0f}, 200.0f);
    EXPECT_FLOAT_EQ (parameter ("lfo1_rate").getValue(), 1.0f);
    EXPECT_EQ (callsOf ("lfo1_rate"), (std::vector<std::string>{"begin", "set", "end"}));
    // With shift held, -200 pixels moves only a tenth of the range, from 1.0 to 0.9.
    drag (lfo, {100.0f, 60.0f}, -200.0f, Mods (Mods::leftButtonModifier | Mods::shiftModifier));
    EXPECT_NEAR (parameter ("lfo1_rate").getValue(), 0.9f, 1.0e-3f);
    // A right-button drag leaves the value alone.
    drag (lfo, {100.0f, 60.0f}, 100.0f, Mods::rightButtonModifier);
    EXPECT_NEAR (parameter ("lfo1_rate").getValue(), 0.9f, 1.0e-3f);
}

TEST_F (SourceTilesTest, TideAndDiceDragsSpanTheWidthButNotFromTheBadge)
{
    for (auto [tile, id] : {std::pair<SourceTile*, const char*> {&tide, "tide_rate"}, {&dice, "dice_rate"}})
    {
        parameter (id).setValueNotifyingHost (0.2f);
        recorder.clear();
        // On a 300-pixel tile, 150 pixels is half the range: 0.2 + 0.5 = 0.7.
        drag (*tile, {20.0f, 60.0f}, 150.0f);
        EXPECT_NEAR (parameter (id).getValue(), 0.7f, 1.0e-3f) << id;
        EXPECT_EQ (callsOf (id), (std::vector<std::string>{"begin", "set", "end"})) << id;

        const int sync = tile->syncChoice();
        // A drag that starts on the sync badge changes the sync choice and leaves the rate at 0.7.
        drag (*tile, tile->syncBadge.getCentre().toFloat(), -200.0f);
        EXPECT_NEAR (parameter (id).getValue(), 0.7f, 1.0e-3f) << id;
        EXPECT_NE (tile->syncChoice(), sync) << id;

        // A tile 40 pixels wide or less still takes 40 for the whole range.
        tile->setSize (30, 120);
        // Width counted as 40, so -14 pixels is -0.35, and 0.7 falls to 0.35.
        drag (*tile, {2.0f, 60.0f}, -14.0f);
        EXPECT_NEAR (parameter (id).getValue(), 0.35f, 1.0e-3f) << id;
    }
}

TEST_F (SourceTilesTest, RightClickOpensTheRateMenu)
{
    std::vector<juce::String> opened;
    for (SourceTile* tile : std::initializer_list<SourceTile*>{&lfo, &tide, &dice})
    {
        tile->onParameterMenu = [&] (const juce::String& id) { opened.push_back (id); };
        // The callback gets the rate id, not the sync id, and no host call is made.
        click (*tile, tile->syncBadge.getCentre(), Mods::rightButtonModifier);
    }
    EXPECT_EQ (opened, (std::vector<juce::String>{"lfo1_rate", "tide_rate", "dice_rate"}));
    EXPECT_TRUE (recorder.calls.empty());
}

TEST_F (SourceTilesTest, TidePreviewRendersAgainOnlyForShapeSlopeOrSmoothing)
{
    // The fixture's paint produced the single render so far.
    const int first = tide.previewRenders;
    EXPECT_EQ (first, 1);
    // A rate change followed by a repaint must not render the preview again.
    parameter ("tide_rate").setValueNotifyingHost (0.9f);
    velmora::test::paintDirect (tide);
    EXPECT_EQ (tide.previewRenders, first);
    for (const char* id : {"tide_shape", "tide_slope", "tide_smooth"})
    {
        // Each of the three ids set to 80 must change the preview with one render each, three in
        // all.
        const auto before = tide.preview;
        setPlain (id, 80.0f);
        velmora::test::paintDirect (tide);
        EXPECT_NE (tide.preview, before) << id;
    }
    EXPECT_EQ (tide.previewRenders, first + 3);
}

TEST (SourceTileCurves, LfoShapesOverOneToSixCycles)
{
    const struct
    {
        int shape;
        float rate, d, value;
    } cases[] = {
        {0, 0.0f, 0.25f, 1.0f},  {0, 1.0f, 0.25f / 6.0f, 1.0f}, {1, 0.0f, 0.0f, 1.0f},    {1, 0.0f, 0.5f, -1.0f},
        {2, 0.0f, 0.75f, 0.5f},  {3, 0.0f, 0.4f, 1.0f},         {3, 0.2f, 0.4f, -1.0f},   {4, 0.0f, 0.3f, std::sin (7.31f)},
        {9, 0.0f, 0.6f, std::sin (2.0f * 7.31f)},
    };
    // rate 0 to 1 spans one to six cycles over d from 0 to 1. Shape 0 peaks at a quarter cycle, so
    // at rate 1 the peak moves to 0.25 / 6.
    for (const auto& c : cases)
        EXPECT_NEAR (LfoTile::curveValue (c.shape, c.rate, c.d), c.value, 1.0e-4f) << c.shape << " " << c.rate << " " << c.d;
}

TEST (SourceTileCurves, DiceStepsFollowSpreadBiasAndSmoothing)
{
    // No smoothing: each twelfth holds its step target.
    const auto hard = DiceTile::curve (1.0f, 0.5f, 0.0f);
    // The arguments are spread, bias and smoothing; here spread 1, bias 0.5 and no smoothing.
    EXPECT_FLOAT_EQ (hard[0], 0.937450f);
    EXPECT_FLOAT_EQ (hard[25], 0.808793f);
    EXPECT_FLOAT_EQ (hard[240], -0.800325f);
    // Full bias pins every step at the top; no spread and middle bias at 0.
    for (float v : DiceTile::curve (0.0f, 1.0f, 0.0f))
        EXPECT_FLOAT_EQ (v, 1.0f);
    for (float v : DiceTile::curve (0.0f, 0.5f, 0.5f))
        EXPECT_FLOAT_EQ (v, 0.0f);
    // Smoothing glides from 0 by a tenth of the distance per point at 0.5.
    const auto soft = DiceTile::curve (0.5f, 0.5f, 0.5f);
    // Spread 0.5 halves the target to 0.5 * 0.937450, and smoothing 0.5 moves the first point a
    // tenth of the way from 0 towards it.
    EXPECT_FLOAT_EQ (soft[0], 0.1f * 0.5f * 0.937450f);
    // Point 20 lies nearer that target than point 5.
    EXPECT_LT (std::abs (soft[20] - 0.5f * 0.937450f), std::abs (soft[5] - 0.5f * 0.937450f));
    // NaN spread and smoothing must still give finite points.
    for (float v : DiceTile::curve (std::nanf (""), 0.5f, std::nanf ("")))
        EXPECT_TRUE (std::isfinite (v));
}

TEST_F (SourceTilesTest, NonFiniteSyncCountsAsFreeAndTinyTilesStayFinite)
{
    // A NaN sync makes the tile treat the sync as free and show the rate's own text.
    parameter ("lfo1_sync").setValueNotifyingHost (std::nanf (""));
    EXPECT_EQ (lfo.syncChoice(), 0);
    EXPECT_EQ (lfo.valueText(), parameter ("lfo1_rate").getCurrentValueAsText());
    // Sizes from empty up to 40 by 24 and 40 by 25. Each tile is painted, dragged 3 pixels from
    // its corner and clicked there.
    for (auto size : {juce::Point<int> (0, 0), {1, 1}, {40, 24}, {40, 25}})
        for (SourceTile* tile : std::initializer_list<SourceTile*>{&lfo, &tide, &dice})
        {
            tile->setSize (size.x, size.y);
            velmora::test::paintDirect (*tile);
            drag (*tile, {0.0f, 0.0f}, 3.0f);
            click (*tile, {0, 0});
        }
    // Only finiteness is checked, whatever values the drags and clicks left behind.
    for (const char* id : {"lfo1_rate", "lfo1_shape", "tide_rate", "dice_rate", "tide_sync", "dice_sync"})
        EXPECT_TRUE (std::isfinite (parameter (id).getValue())) << id;
}
