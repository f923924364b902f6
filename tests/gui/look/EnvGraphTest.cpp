/*
 * Exercises EnvGraph, a draggable envelope drawn from nodes that each tie a time parameter and,
 * optionally, a level parameter, through its corner geometry, hit testing, mouse gestures and
 * context menu. The fixture links four filter envelope parameters through SliderLink and builds
 * three nodes. Nodes must be set and the graph painted before any handles exist, because painting
 * places the handles that drags and hit tests read. Gestures are checked per parameter index on
 * the host recorder as begin/set/end sequences. Menu results go through a static handler that
 * takes a SafePointer, so a deleted graph is ignored.
 */
#include "gui/look/EnvGraph.h"

#include "gui/editors/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace envGraphTest
{
namespace
{
using velmora::test::mouseAt;
using Mods = juce::ModifierKeys;

// A graph built as the editor builds its filter envelope: attack to level 1, decay to the
// sustain level, release to 0.
struct EnvGraphTest : ::testing::Test
{
    EnvGraphTest()
    {
        graph.setSize (212, 96);
        useNodes (true);
    }

    void useNodes (bool withSustain)
    {
        std::vector<EnvGraph::Node> nodes (3);
        nodes[0] = {attack, {}, 1.0f};
        nodes[1] = {decay, withSustain ? ParamLink (sustain) : ParamLink(), 0.0f};
        nodes[2] = {release, {}, 0.0f};
        graph.setNodes (std::move (nodes));
        // Handles are only positioned by a paint, so every test that reads graph.handles or drags
        // must paint again after changing nodes, size or values.
        velmora::test::paintToImage (graph); // places the handles
    }

    // Reads the normalised 0..1 value, the unit the drag and corner maths work in.
    float proportion (const char* id) { return host.parameter (id).getValue(); }

    // Sends a full press, drag and release; drag and release both carry from as their down
    // position, so the graph sees one gesture moving by the given offset.
    void drag (juce::Point<float> from, juce::Point<float> by, Mods mods = Mods::leftButtonModifier)
    {
        graph.mouseDown (mouseAt (graph, from, mods));
        graph.mouseDrag (mouseAt (graph, from + by, mods, from));
        graph.mouseUp (mouseAt (graph, from + by, mods, from));
    }

    velmora::test::RecordedLayoutHost host {velmora::Edition::instrument};
    velmora::test::HostRecorder& recorder = host.recorder;
    EnvGraph graph;
    // Each SliderLink binds one filter envelope parameter of the host state to the graph; the
    // nodes are built from these links.
    SliderLink attack {host.state, "f_attack", graph}, decay {host.state, "f_decay", graph}, sustain {host.state, "f_sustain", graph},
        release {host.state, "f_release", graph};
};
} // namespace

TEST_F (EnvGraphTest, CornersFollowTimesAndLevels)
{
    host.parameter ("f_attack").setValueNotifyingHost (0.25f);
    host.parameter ("f_decay").setValueNotifyingHost (1.0f);
    host.parameter ("f_sustain").setValueNotifyingHost (0.5f);
    host.parameter ("f_release").setValueNotifyingHost (0.0f);
    const auto points = EnvGraph::cornerPoints (graph.nodes, 212.0f, 96.0f);
    // Inner area 200 x 80 with its bottom at 88; each segment takes a third of (0.08 + 0.92 p).
    ASSERT_EQ (points.size(), 3u);
    // With attack at 0.25 the first corner sits at 6 + (0.08 + 0.92 × 0.25) × 200 / 3 = 6 + 0.31 ×
    // 66.67 ≈ 26.67, and level 1 puts it at the top edge, 8.
    EXPECT_NEAR (points[0].x, 6.0f + (0.25f * 0.92f + 0.08f) * 200.0f / 3.0f, 1.0e-3f);
    EXPECT_FLOAT_EQ (points[0].y, 8.0f);
    EXPECT_NEAR (points[1].x, points[0].x + 200.0f / 3.0f, 1.0e-3f);
    // Sustain 0.5 puts the decay corner halfway up the 80-pixel area: 88 − 0.5 × 80 = 48.
    EXPECT_NEAR (points[1].y, 48.0f, 1.0e-3f);
    // A release of 0 still takes the 0.08 minimum, about 5.33 pixels.
    EXPECT_NEAR (points[2].x, points[1].x + 0.08f * 200.0f / 3.0f, 1.0e-3f);
    EXPECT_FLOAT_EQ (points[2].y, 88.0f);
}

TEST_F (EnvGraphTest, NodeWithoutLevelLinkDrawsAtZeroAndHasNoMenuItem)
{
    useNodes (false);
    EXPECT_FLOAT_EQ (graph.handles[1].y, 88.0f);
    std::vector<int> ids;
    std::vector<juce::String> texts;
    const auto menu = graph.buildMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        ids.push_back (it.getItem().itemID), texts.push_back (it.getItem().text);
    // Ids come in pairs per node, with time at 2n+1 and level at 2n+2, so only odd ids appear when
    // no node has a level link.
    EXPECT_EQ (ids, (std::vector<int>{1, 3, 5}));
    EXPECT_EQ (texts, (std::vector<juce::String>{"f_attack...", "f_decay...", "f_release..."}));

    std::vector<juce::String> opened;
    graph.onParameterMenu = [&] (const juce::String& id) { opened.push_back (id); };
    juce::Component::SafePointer<EnvGraph> safe (&graph);
    // Result 3 opens node 1's time; 4 and 6 name level slots without a link and pass an empty id;
    // 0, 9 and -1 match no node and open nothing.
    for (int r : {0, 3, 4, 6, 9, -1})
        EnvGraph::handleMenuResult (safe, r);
    EXPECT_EQ (opened, (std::vector<juce::String>{"f_decay", "", ""}));
}

TEST_F (EnvGraphTest, ShiftDragMovesTimeByATenthOfTheSegmentScale)
{
    // Two nodes on a 212-pixel graph: 100 pixels are 100 / (0.92 x 100) of the range, a tenth with Shift.
    std::vector<EnvGraph::Node> nodes (2);
    nodes[0] = {attack, {}, 1.0f};
    nodes[1] = {release, {}, 0.0f};
    graph.setNodes (std::move (nodes));
    host.parameter ("f_release").setValueNotifyingHost (0.2f);
    velmora::test::paintToImage (graph);
    drag (graph.handles[1], {100.0f, 0.0f}, Mods (Mods::leftButtonModifier | Mods::shiftModifier));
    // Expected 0.2 + 1.087 × 0.1 ≈ 0.309.
    EXPECT_NEAR (proportion ("f_release"), 0.2f + 100.0f / 92.0f * 0.1f, 1.0e-3f);
    // Without Shift, −100 pixels would take about 1.09 off, so the value clamps at 0.
    drag (graph.handles[1], {-100.0f, 0.0f});
    EXPECT_NEAR (proportion ("f_release"), 0.0f, 1.0e-6f);
}

TEST_F (EnvGraphTest, DragUpRaisesTheLevelInOneGesturePerParameter)
{
    host.parameter ("f_sustain").setValueNotifyingHost (0.25f);
    velmora::test::paintToImage (graph);
    recorder.clear();
    // Dragging up 40 of the 80 level pixels adds 0.5 to sustain: 0.25 becomes 0.75.
    drag (graph.handles[1], {0.0f, -40.0f});
    EXPECT_NEAR (proportion ("f_sustain"), 0.75f, 1.0e-4f);
    const std::vector<std::string> gesture{"begin", "set", "end"};
    EXPECT_EQ (recorder.foldedCalls (host.parameter ("f_sustain").getParameterIndex()), gesture);
    // The time did not move but its gesture was held like the level's.
    EXPECT_EQ (recorder.foldedCalls (host.parameter ("f_decay").getParameterIndex()), (std::vector<std::string>{"begin", "end"}));
    // Release clears the grabbed handle index.
    EXPECT_EQ (graph.dragIndex, -1);
}

TEST_F (EnvGraphTest, PressFarFromEveryHandleGrabsNothing)
{
    graph.setSize (600, 96);
    host.parameter ("f_attack").setValueNotifyingHost (1.0f);
    velmora::test::paintToImage (graph);
    const auto before = std::vector<float>{proportion ("f_attack"), proportion ("f_decay"), proportion ("f_sustain")};
    const juce::Point<float> far (6.0f, 8.0f);
    // (6, 8) is the inner area's top-left corner, far from every handle once the 600-pixel width
    // and a full attack spread them out.
    ASSERT_EQ (graph.hitTest (far), -1);
    // An offset of (−24, 32) is 40 pixels away yet still grabs node 0, so the hit reach is at
    // least that wide.
    EXPECT_EQ (graph.hitTest (graph.handles[0] + juce::Point<float> (-24.0f, 32.0f)), 0);
    recorder.clear();
    drag (far, {30.0f, -30.0f});
    EXPECT_EQ (before, (std::vector<float>{proportion ("f_attack"), proportion ("f_decay"), proportion ("f_sustain")}));
    // A press that grabs nothing must not open any gesture on the host.
    EXPECT_TRUE (recorder.calls.empty());
}

TEST_F (EnvGraphTest, RightClickOnAHandleGivesThatNodesIds)
{
    std::vector<juce::String> ids;
    graph.onAxesMenu = [&] (const juce::String& x, const juce::String& y) { ids = {x, y}; };
    // The (3, 3) offset still lands on the decay handle; the callback gets the time id first, then
    // the level id.
    graph.mouseDown (mouseAt (graph, graph.handles[1] + juce::Point<float> (3.0f, 3.0f), Mods::rightButtonModifier));
    EXPECT_EQ (ids, (std::vector<juce::String>{"f_decay", "f_sustain"}));
    graph.mouseDown (mouseAt (graph, graph.handles[2], Mods::rightButtonModifier));
    // Release has no level link, so it reports an empty level id.
    EXPECT_EQ (ids, (std::vector<juce::String>{"f_release", ""}));
}

TEST_F (EnvGraphTest, NarrowGraphsLeaveTheTimesAlone)
{
    // The inner width is w − 12, so widths up to 12 leave no room to map a drag into time: the
    // attack must stay put and stay finite.
    for (int w : {0, 1, 12, 13})
    {
        host.parameter ("f_attack").setValueNotifyingHost (0.5f);
        host.parameter ("f_decay").setValueNotifyingHost (0.5f);
        const float before = proportion ("f_attack");
        graph.setSize (w, 96);
        velmora::test::paintDirect (graph);
        drag (graph.handles[0], {5.0f, 0.0f});
        const float attack = proportion ("f_attack");
        EXPECT_TRUE (std::isfinite (attack));
        EXPECT_EQ (attack != before, w > 12) << w;
    }
    for (auto size : {juce::Point<int> (0, 0), {1, 1}, {40, 1}})
    {
        graph.setSize (size.x, size.y);
        velmora::test::paintDirect (graph);
        drag (graph.handles[1], {-7.0f, 9.0f});
        EXPECT_TRUE (std::isfinite (proportion ("f_sustain")) && std::isfinite (proportion ("f_decay")));
    }
}

TEST_F (EnvGraphTest, MenuResultAfterDeletionDoesNothing)
{
    int calls = 0;
    auto doomed = std::make_unique<EnvGraph>();
    std::vector<EnvGraph::Node> nodes (1);
    nodes[0].x.paramId = "f_attack";
    doomed->setNodes (std::move (nodes));
    doomed->onParameterMenu = [&] (const juce::String&) { ++calls; };
    juce::Component::SafePointer<EnvGraph> safe (doomed.get());
    // While the graph lives, result 1 opens node 0's time parameter.
    EnvGraph::handleMenuResult (safe, 1);
    doomed.reset();
    // The SafePointer is now null, so the handler must return before it reaches the callback.
    EnvGraph::handleMenuResult (safe, 1);
    EXPECT_EQ (calls, 1);
}
} // namespace envGraphTest
