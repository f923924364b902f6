/*
 * Renders the instrument's algorithm views, route lists, XY pads, envelope graphs, MIDI monitors
 * and modulation source tiles into PNG pictures, once per colour scheme. The PanelsGallery fixture
 * applies the scheme given as the test parameter before each test and returns to scheme 0
 * afterwards. Its save helper both checks that the image was painted and writes it. Each test
 * builds its components on the stack, sizes them, and feeds them values either directly or through
 * the LayoutHost's parameters. It then hands them to rowOf or sheetOf, which combine them into one
 * image.
 */
#include "gui/look/DxView.h"
#include "gui/look/EnvGraph.h"
#include "gui/look/LookAndFeel.h"
#include "gui/look/MidiMonitor.h"
#include "gui/look/Palette.h"
#include "gui/look/RoutesView.h"
#include "gui/look/SourceTiles.h"
#include "gui/look/XyPad.h"

#include "gui/editors/ViewTestSupport.h"
#include "parameters/SyncDivisions.h"
#include "support/LayoutHost.h"

#include <gtest/gtest.h>

// Pictures of the pads, graphs and display panels in a dark and a light scheme, written into the
// build tree to be looked at. The checks only make sure that something was painted.
namespace
{
using velmora::test::rowOf;
using velmora::test::sheetOf;

class PanelsGallery : public ::testing::TestWithParam<int>
{
protected:
    // Runs after the fixture is built but before the test body, so every view the body creates
    // paints in the parameter's scheme.
    void SetUp() override { velmora::scheme::applyScheme (GetParam()); }
    // Resets to scheme 0 so a later test in the same run does not inherit scheme 4.
    void TearDown() override { velmora::scheme::applyScheme (0); }

    // The file name carries the scheme, so "algorithms" under scheme 4 is written as
    // "algorithms-scheme4.png" in "views", and the two runs of a test never overwrite each other.
    // A failed paint check names the picture, but the PNG is still written.
    void save (const std::string& what, const juce::Image& image) const
    {
        EXPECT_TRUE (velmora::test::paintedSomething (image)) << what;
        velmora::test::savePng ("views", what + "-scheme" + std::to_string (GetParam()) + ".png", image);
    }

    // Holds the parameter state the pads and tiles bind to. gtest builds a fresh fixture per test,
    // so values set in one test do not carry over.
    velmora::test::LayoutHost host {velmora::Edition::instrument};
    quorin::LookAndFeel lookAndFeel;
};
} // namespace

TEST_P (PanelsGallery, AlgorithmPictures)
{
    DxView views[8];
    // One algorithm number per view; selectedOperator cycles through i % 6, so views 6 and 7
    // repeat operators 0 and 1.
    const int algorithms[8] = {0, 4, 15, 17, 21, 27, 31, 40};
    for (int i = 0; i < 8; ++i)
    {
        views[i].setSize (220, 130);
        views[i].algorithm = algorithms[i];
        views[i].selectedOperator = i % 6;
    }
    save ("algorithms", sheetOf ({&views[0], &views[1], &views[2], &views[3]}));
    save ("algorithms-more", rowOf ({&views[4], &views[5], &views[6], &views[7]}));
}

TEST_P (PanelsGallery, RoutesLists)
{
    // Three lists: twenty routes, three routes and none, the empty one only 80 pixels high.
    RoutesView full, few, none;
    full.setSize (900, 130);
    few.setSize (900, 130);
    none.setSize (900, 80);
    const char* names[] = {"Cutoff", "Resonance", "Timbre", "Pan", "Morph", "Filter Env Amount", "Echo Mix", "Drive"};
    // Every row shares the id "p". Names past the eighth get their index appended, so i = 13 gives
    // "Filter Env Amount 13". Sources run 0 to 8, and depths (i % 7 - 3) * 0.23 span -0.69 to
    // 0.69, with i = 3 giving 0.
    for (int i = 0; i < 20; ++i)
        full.rows.push_back ({"p", names[i % 8] + juce::String (i > 7 ? " " + juce::String (i) : ""), i % 9, (float) (i % 7 - 3) * 0.23f});
    // Row 5 gets a 300-character name: 15 characters repeated 20 times.
    full.rows[5].displayName = juce::String::repeatedString ("Very long name ", 20);
    // The Pan depth of 0.004 rounds to +0 % in the amount text, as RoutesView's own test expects.
    few.rows = {{"cutoff", "Cutoff", 0, 0.35f}, {"res", "Res", 4, -0.2f}, {"pan", "Pan", 5, 0.004f}};
    save ("routes", sheetOf ({&full, &few, &none}));
}

TEST_P (PanelsGallery, PadAndGraphs)
{
    // Both pads are given the same two parameter ids; only the disabled parent sets the second one
    // apart.
    XyPad pad (host.state, "cutoff", "res", "CUTOFF", "RES");
    pad.setSize (200, 140);
    host.parameter ("cutoff").setValueNotifyingHost (0.62f);
    host.parameter ("res").setValueNotifyingHost (0.3f);
    juce::Component section;
    XyPad dimmed (host.state, "cutoff", "res", "CUTOFF", "RES");
    dimmed.setSize (200, 140);
    section.addAndMakeVisible (dimmed);
    // JUCE reports a child of a disabled component as disabled too, so the second pad is painted
    // in its disabled state while still standing alone in the row.
    section.setEnabled (false);

    EnvGraph filter, env1;
    // Each SliderLink ties one parameter id of host.state to a graph: four to the filter graph and
    // two to env1.
    SliderLink a (host.state, "f_attack", filter), d (host.state, "f_decay", filter), s (host.state, "f_sustain", filter),
        r (host.state, "f_release", filter), ma (host.state, "menv_a", env1), md (host.state, "menv_d", env1);
    // The middle node carries both the f_decay and f_sustain links, matching the "D+S" in the
    // title; the other nodes leave their second link empty.
    std::vector<EnvGraph::Node> nodes (3);
    nodes[0] = {a, {}, 1.0f};
    nodes[1] = {d, s, 0.0f};
    nodes[2] = {r, {}, 0.0f};
    filter.setNodes (std::move (nodes));
    filter.title = "FILTER ENV  A / D+S / R";
    // env1 gets only two nodes, each with a single link.
    std::vector<EnvGraph::Node> two (2);
    two[0] = {ma, {}, 1.0f};
    two[1] = {md, {}, 0.0f};
    env1.setNodes (std::move (two));
    env1.title = "ENV 1  A / D  (retriggers on every strum)";
    for (auto* graph : {&filter, &env1})
        graph->setSize (300, 140);
    filter.dragIndex = 1; // drawn as while dragged

    save ("pad-and-graphs", rowOf ({&pad, &dimmed, &filter, &env1}));
}

TEST_P (PanelsGallery, MidiMonitors)
{
    MidiMonitor flashing, quiet, narrow;
    for (auto* m : {&flashing, &quiet, &narrow})
    {
        // Slot 2 reports note -1, the others 40 + 5 * slot, one lower past slot 3, so slots 0, 3
        // and 4 read 40, 55 and 59. Velocities climb by 17 from 40, and channels are slot + 2.
        m->noteOf = [] (int s) { return s == 2 ? -1 : 40 + 5 * s + (s > 3 ? -1 : 0); };
        m->velocityOf = [] (int s) { return 40 + 17 * s; };
        m->channelOf = [] (int s) { return s + 2; };
    }
    // Only this monitor gets ageOf, giving slot s an age of 0.2 * s.
    flashing.ageOf = [] (int s) { return 0.2f * (float) s; };
    flashing.setSize (260, 140);
    quiet.setSize (260, 140);
    // The same data squeezed into 60 pixels.
    narrow.setSize (60, 140);
    save ("midi-out", rowOf ({&flashing, &quiet, &narrow}));
}

TEST_P (PanelsGallery, SourceTiles)
{
    const auto* texts = velmora::kSyncDivisionNames.data();
    const int count = velmora::kSyncDivisionCount;
    // Sets a parameter by its plain value, converting it through the parameter's own range to the
    // 0..1 value that setValueNotifyingHost takes.
    auto set = [this] (const char* id, float plain)
    { host.parameter (id).setValueNotifyingHost (host.parameter (id).convertTo0to1 (plain)); };
    LfoTile free (host.state, "lfo1_rate", "lfo1_shape", "lfo1_sync", texts, count);
    free.title = "LFO 1";
    LfoTile synced (host.state, "lfo2_rate", "lfo2_shape", "lfo2_sync", texts, count);
    synced.title = "LFO 2";
    set ("lfo1_shape", 1.0f);
    // Unlike the others, the rate is set directly as a normalised 0.5.
    host.parameter ("lfo1_rate").setValueNotifyingHost (0.5f);
    set ("lfo2_shape", 4.0f);
    set ("lfo2_sync", 7.0f);
    TideTile tide (host.state, "tide_rate", "tide_sync", "tide_shape", "tide_slope", "tide_smooth", texts, count);
    set ("tide_slope", 20.0f);
    set ("tide_shape", 70.0f);
    DiceTile dice (host.state, "dice_rate", "dice_sync", "dice_spread", "dice_bias", "dice_smooth", texts, count);
    set ("dice_spread", 80.0f);
    set ("dice_smooth", 20.0f);
    // All four tiles use the fixture's look and feel for both pictures.
    for (juce::Component* tile : std::initializer_list<juce::Component*>{&free, &synced, &tide, &dice})
    {
        tile->setSize (230, 130);
        tile->setLookAndFeel (&lookAndFeel);
    }
    save ("tiles", rowOf ({&free, &synced, &tide, &dice}));
    // The second picture repaints only the Tide and Dice tiles after their sync, bias and
    // smoothing values change, so it can be compared with the first.
    set ("tide_sync", 4.0f);
    set ("dice_sync", 0.0f);
    set ("dice_bias", 40.0f);
    set ("dice_smooth", 0.0f);
    set ("tide_smooth", 85.0f);
    save ("tiles-toggled", rowOf ({&tide, &dice}));
    // Detaches the fixture's look and feel before the tiles are destroyed at the end of the test.
    for (juce::Component* tile : std::initializer_list<juce::Component*>{&free, &synced, &tide, &dice})
        tile->setLookAndFeel (nullptr);
}

// Each TEST_P runs twice, with GetParam() returning 0 and then 4.
INSTANTIATE_TEST_SUITE_P (Schemes, PanelsGallery, ::testing::Values (0, 4));
