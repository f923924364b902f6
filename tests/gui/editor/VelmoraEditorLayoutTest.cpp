/*
 * Opens the editor and checks where the layout places controls, captions and areas on the
 * 1390-wide canvas. Tables give exact design rectangles for parts both editions share and for the
 * instrument edition's sound section. Further tests cover the MIDI edition's MIDI OUT and hosted
 * panel, the instrument edition's three rack rows, and how the echo and grains sections rearrange
 * with their mode. A last test covers how resizing scales the canvas and stores the size. Names
 * ending in .caption go through boundsOf, so an absent caption reads as an empty rectangle. Where
 * a parameter change relays the rack through a box callback, the test dispatches pending messages
 * before reading bounds; elsewhere it calls layoutControls or layoutRack itself.
 */
#include "gui/editor/EditorTestSupport.h"
#include "gui/look/MidiMonitor.h"
#include "processor/Edition.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using velmora::test::OpenEditor;
using Rect = juce::Rectangle<int>;

namespace
{
// One design rectangle in canvas units, keyed by control or caption name.
struct Placed
{
    const char* name;
    Rect bounds;
};

// Where the header, chord-block, roll and stream controls sit in both editions.
const Placed kSharedPlaces[] = {
    {"undo", {516, 24, 30, 32}},           {"redo", {550, 24, 30, 32}},
    {"play", {828, 24, 32, 32}},           {"stop", {862, 24, 32, 32}},
    {"bpm", {904, 24, 84, 32}},            {"syncInt", {998, 24, 52, 32}},
    {"syncClock", {1050, 24, 52, 32}},     {"syncHost", {1102, 24, 52, 32}},
    {"clk_offset", {1164, 24, 88, 32}},    {"clockPort", {1262, 25, 118, 30}},
    {"chordDiagram", {22, 134, 230, 201}}, {"lefty", {22, 339, 230, 22}},
    {"root.caption", {266, 134, 54, 26}},  {"root", {320, 134, 72, 26}},
    {"shape", {454, 134, 218, 26}},        {"colour", {320, 168, 352, 26}},
    {"chordReadout", {266, 202, 406, 26}}, {"strum0", {320, 236, 70, 26}},
    {"strum4", {600, 236, 70, 26}},        {"strumView", {266, 272, 142, 87}},
    {"strumSpread.caption", {416, 270, 64, 14}}, {"strumLife", {610, 284, 60, 77}},
    {"pattern.caption", {686, 134, 62, 26}}, {"pattern", {748, 134, 346, 26}},
    {"eighths", {1050, 168, 44, 26}},      {"cell0", {686, 168, 20, 26}},
    {"cell15", {1016, 168, 20, 26}},       {"beats", {748, 202, 76, 26}},
    {"ring", {838, 202, 84, 26}},          {"blockPreview", {686, 241, 286, 118}},
    {"add", {984, 241, 110, 118}},         {"scr_rate", {1302, 128, 66, 22}},
    {"rolls", {1130, 128, 166, 22}},       {"scr_accent.caption", {1130, 275, 79, 14}},
    {"scr_accent", {1132, 289, 75, 80}},   {"scr_swing", {1290, 289, 76, 80}},
    {"progressions", {1218, 388, 150, 22}}, {"swing", {986, 388, 220, 22}},
    {"streamLane", {22, 429, 1346, 140}},
};

// The sound, sub and noise sections (the instrument edition shows them here).
const Placed kSoundPlaces[] = {
    {"sounds", {944, 596, 150, 22}},        {"nerd", {862, 596, 72, 22}},
    {"loadSyx", {762, 596, 90, 22}},        {"dx_patch", {564, 596, 190, 22}},
    {"engineFm", {462, 596, 90, 22}},       {"engineSuper", {372, 596, 90, 22}},
    {"level.caption", {22, 629, 92, 16}},   {"level", {24, 645, 88, 80}},
    {"transpose", {116, 645, 88, 80}},      {"macro1", {214, 645, 88, 80}},
    {"macro5", {582, 645, 88, 80}},         {"dark", {674, 645, 88, 80}},
    {"engineScreen", {774, 629, 320, 96}},  {"filterScreen", {22, 733, 268, 150}},
    {"envelopeScreen", {300, 733, 268, 150}}, {"motionScreen", {578, 733, 268, 150}},
    {"sub_level.caption", {866, 767, 54, 14}}, {"sub_level", {868, 781, 50, 94}},
    {"sub_strings", {1030, 781, 52, 94}},   {"noiseScreen", {1130, 629, 238, 254}},
};

// Returns a control's bounds, or a caption's bounds when the name ends in .caption.
Rect boundsOf (const OpenEditor& open, const juce::String& name)
{
    if (name.endsWith (".caption"))
    {
        // Strips the last dot and what follows, so root.caption looks up root's caption.
        auto* caption = open.editor->findCaption (name.upToLastOccurrenceOf (".", false, false));
        // With no caption, a control whose own name is the full .caption string is used instead.
        if (caption == nullptr)
            if (auto* named = open.editor->findControl (name))
                return named->getBounds();
        // An empty rectangle here is how tests assert that a control has no caption.
        return caption != nullptr ? caption->getBounds() : Rect();
    }
    return open.control (name).getBounds();
}

// A toggle at the right end of a title row: its right edge 8 in from the area's, its width the
// measured text + 24 (a few units either way for the measure).
void expectTitleRowToggle (const OpenEditor& open, const char* name, Rect area)
{
    // With subArea at (856, 733, 238, 150) the toggle's right edge is 1094 − 8 = 1086 and its top
    // is 738, the same top sub_wave uses.
    const auto b = open.control (name).getBounds();
    EXPECT_EQ (b.getRight(), area.getRight() - 8) << name;
    EXPECT_EQ (b.getY(), area.getY() + 5) << name;
    EXPECT_EQ (b.getHeight(), 22) << name;
    EXPECT_NEAR (b.getWidth(), 40, 6) << name;
}
} // namespace

TEST (VelmoraEditorLayout, ControlsSitAtTheirDesignRectangles)
{
    OpenEditor open;
    auto& editor = *open.editor;
    for (const auto& place : kSharedPlaces)
        EXPECT_EQ (boundsOf (open, place.name), place.bounds) << place.name;
    // The roll view is kept as an area, not a control, so it is checked directly.
    EXPECT_EQ (editor.rollViewArea, Rect (1130, 156, 238, 113));
    EXPECT_EQ (editor.areas.cutterArea, Rect (8, 88, 1100, 287));
    EXPECT_EQ (editor.areas.streamArea, Rect (8, 383, 1374, 200));
    EXPECT_TRUE (editor.areas.rollWell.isEmpty());
    // Swing and the roll rate carry no caption, so boundsOf returns an empty rectangle for them.
    EXPECT_TRUE (boundsOf (open, "swing.caption").isEmpty());
    EXPECT_TRUE (boundsOf (open, "scr_rate.caption").isEmpty());
    expectTitleRowToggle (open, "scr_on", editor.areas.scruggsArea);

    // The master knob sits between the version text and undo, 84 to 96 wide.
    const auto master = open.control ("master").getBounds();
    // The master knob starts at or right of the version box and ends at or before 516, where undo
    // starts.
    EXPECT_GE (master.getX(), editor.areas.versionBox.getRight());
    EXPECT_LE (master.getRight(), 516);
    EXPECT_GE (master.getWidth(), 84);
    EXPECT_LE (master.getWidth(), 96);

    // Only the instrument edition lays out the sound, sub and noise sections.
    if constexpr (!velmora::isMidiEdition)
    {
        for (const auto& place : kSoundPlaces)
            EXPECT_EQ (boundsOf (open, place.name), place.bounds) << place.name;
        EXPECT_EQ (editor.areas.soundArea, Rect (8, 591, 1100, 310));
        EXPECT_EQ (editor.areas.noiseArea, Rect (1116, 591, 266, 310));
        EXPECT_EQ (editor.areas.subArea, Rect (856, 733, 238, 150));
        expectTitleRowToggle (open, "sub_on", editor.areas.subArea);
        expectTitleRowToggle (open, "noise_on", editor.areas.noiseArea);
        // sub_wave ends 6 left of the sub toggle: x is the toggle's x − 84, with width 78.
        // noise_type does the same with width 82.
        EXPECT_EQ (open.control ("sub_wave").getBounds(),
                   Rect (open.control ("sub_on").getX() - 84, 738, 78, 22));
        EXPECT_EQ (open.control ("noise_type").getBounds(),
                   Rect (open.control ("noise_on").getX() - 88, 596, 82, 22));
        EXPECT_TRUE (boundsOf (open, "noise_type.caption").isEmpty());
    }
}

TEST (VelmoraEditorLayout, TheMidiEditionShowsMidiOutAndTheHostedPanelInPlaceOfTheSynth)
{
    if constexpr (!velmora::isMidiEdition)
        GTEST_SKIP() << "the instrument edition shows its synth";
    OpenEditor open;
    auto& editor = *open.editor;

    // Nothing of the synth is left on the canvas.
    int moved = 0;
    for (const auto& knob : editor.knobs)
    {
        auto* slider = knob->slider.get();
        const auto id = slider->getComponentID();
        // Skips knobs not on the content, and the MIDI OUT and roll knobs, which stay in place in
        // this edition.
        if (slider->getParentComponent() != &editor.content || id.startsWith ("midi_") || id.startsWith ("scr_"))
            continue;
        // Unreachable: far below the canvas, or hidden without a place (a knob no layout shows).
        EXPECT_TRUE (slider->getY() >= 4590 || (!slider->isVisible() && slider->getBounds().isEmpty())) << id;
        ++moved;
    }
    // Requiring more than 60 moved knobs keeps the loop from passing on an empty set.
    EXPECT_GT (moved, 60);
    for (const char* name : {"engineScreen", "noiseScreen", "fx_dl_on", "reso_model", "sounds", "nerd", "sub_on"})
        EXPECT_GE (open.control (name).getY(), 4590) << name;
    EXPECT_TRUE (editor.areas.soundArea.isEmpty());
    EXPECT_TRUE (editor.areas.noiseArea.isEmpty());
    // All 11 rack sections have empty areas and wells.
    for (int i = 0; i < 11; ++i)
        EXPECT_TRUE (editor.areas.rackArea[(size_t) i].isEmpty() && editor.areas.rackWell[(size_t) i].isEmpty());

    EXPECT_EQ (editor.areas.midiOutArea, Rect (8, 591, 1374, 236));
    EXPECT_EQ (editor.areas.midiOutWell, Rect (22, 627, 330, 190));
    EXPECT_EQ (open.control ("midi_mode").getBounds(), Rect (1264, 596, 110, 22));
    EXPECT_EQ (open.control ("midi_channel").getBounds(), Rect (1192, 596, 66, 22));
    EXPECT_EQ (boundsOf (open, "midi_octave.caption"), Rect (22, 635, 66, 18));
    EXPECT_EQ (open.control ("midi_octave").getBounds(), Rect (22, 653, 66, 164));
    EXPECT_EQ (open.control ("midi_life").getBounds(), Rect (286, 653, 66, 164));

    // The hosted panel ends at 1368 in both modes; the monitor takes what is left less 18.
    for (int mode : {0, 1, 0})
    {
        // Modes run 0, 1, 0 so a return to the single-slot layout is checked after the per-string
        // one.
        SCOPED_TRACE (mode);
        open.hostSets ("host_mode", (float) mode);
        // The layout is rerun explicitly before the new bounds are read.
        editor.layoutControls();
        const auto panel = editor.areas.hostedPanelArea;
        EXPECT_EQ (panel.getRight(), 1368);
        EXPECT_EQ (panel.getY(), 627);
        EXPECT_GE (panel.getWidth(), mode == 1 ? 470 : 250);
        // The monitor runs from 370 to 18 short of the panel. Since 1368 − 370 = 998, a 250-wide
        // panel at x 1118 leaves the monitor 730 wide, ending at 1100.
        EXPECT_EQ (open.control ("midiMonitor").getBounds(), Rect (370, 627, 998 - panel.getWidth() - 18, 190));
        const auto box = open.control ("host_mode").getBounds();
        // The mode box is 110 wide, 12 in from the panel's right edge: x = 1368 − 122 = 1246.
        EXPECT_EQ (box, Rect (panel.getRight() - 12 - 110, 637, 110, 22));
        if (mode == 0)
        {
            EXPECT_EQ (open.control ("hostedLoad").getBounds(), Rect (panel.getX() + 12, 749, panel.getWidth() - 24, 26));
            EXPECT_EQ (open.control ("hostedOpen").getBounds().getY(), 781);
            EXPECT_EQ (open.control ("hostedRemove").getRight(), panel.getRight() - 12);
            EXPECT_EQ (open.control ("hostedStatus").getBounds(), Rect (panel.getX() + 12, 695, panel.getWidth() - 24, 50));
        }
        else
        {
            // In per-string mode the hosted controls are numbered by slot, and each slot has its
            // own remove and load buttons.
            EXPECT_EQ (open.control ("hostedRemove1").getBounds(), Rect (panel.getRight() - 12 - 26, 665, 26, 19));
            EXPECT_EQ (open.control ("hostedLoad6").getBounds(), Rect (panel.getRight() - 12 - 142, 780, 54, 23));
        }
    }
}

TEST (VelmoraEditorLayout, RackRowsFillTheWidthAtTheLargestUnitThatFits)
{
    if constexpr (velmora::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition shows no rack";
    OpenEditor open;
    auto& editor = *open.editor;
    ASSERT_EQ (editor.rack.size(), 11u);
    // The 11 sections split into rows of 4, 3 and 4.
    const std::vector<std::vector<int>> rows{{0, 1, 2, 3}, {4, 5, 6}, {7, 8, 9, 10}};
    // Rows are 214 apart: a 206-high section plus an 8 gap.
    const int rowY[] = {909, 1123, 1337};
    for (size_t r = 0; r < rows.size(); ++r)
    {
        SCOPED_TRACE (r);
        const auto& row = rows[r];
        // Sections start at x 8 and follow each other with 8 between them.
        int x = 8;
        for (int i : row)
        {
            const auto area = editor.areas.rackArea[(size_t) i];
            EXPECT_EQ (area.getX(), x);
            EXPECT_EQ (area.getY(), rowY[r]);
            EXPECT_EQ (area.getHeight(), 206);
            EXPECT_GE (area.getWidth(), editor.rack[(size_t) i].minimumWidth());
            x = area.getRight() + 8;
        }
        // Each row ends at 1382, the same right edge as the 1374-wide stream area starting at 8.
        EXPECT_EQ (editor.areas.rackArea[(size_t) row.back()].getRight(), 1382);

        // The unit the sections above their minimum share, and no larger unit fits the row.
        double unit = 20.0;
        // A grown section is widestLayout × unit + 28 wide, so its unit is (width − 28) /
        // widestLayout. The last section is skipped, as it may take the leftover.
        for (size_t k = 0; k + 1 < row.size(); ++k)
        {
            const auto& section = editor.rack[(size_t) row[k]];
            const int width = editor.areas.rackArea[(size_t) row[k]].getWidth();
            if (width > section.minimumWidth())
                unit = std::max (unit, (width - 28.0) / section.widestLayout);
        }
        // Half a unit more must overflow the free width 1374 − 8 × (sections − 1), which is 1350
        // for a row of four, so the chosen unit was the largest that fits.
        double grown = 0.0;
        for (int i : row)
            grown += std::max (editor.rack[(size_t) i].widestLayout * (unit + 0.5) + 28.0,
                               (double) editor.rack[(size_t) i].minimumWidth());
        EXPECT_GT (grown, 1374.0 - 8.0 * (double) (row.size() - 1));

        // Each section's well sits inside it.
        for (int i : row)
            EXPECT_EQ (editor.areas.rackWell[(size_t) i], editor.areas.rackArea[(size_t) i].reduced (14, 0).withTop (rowY[r] + 36).withHeight (160));
    }
    // Title rows: the power toggle at the right, the header items left of it.
    const auto grains = editor.areas.rackArea[5];
    // In the grains title row the power toggle sits 8 in from the right, freeze sits 8 left of it,
    // and the mode box is 74 wide, 6 further left.
    const auto power = open.control ("fx_tx_on").getBounds();
    EXPECT_EQ (power.getRight(), grains.getRight() - 8);
    EXPECT_EQ (open.control ("fx_tx_freeze").getRight(), power.getX() - 2 - 6);
    EXPECT_EQ (open.control ("fx_tx_mode").getBounds(), Rect (open.control ("fx_tx_freeze").getX() - 6 - 74, grains.getY() + 5, 74, 22));
}

TEST (VelmoraEditorLayout, EchoAndGrainsSwapTheirKnobsWithTheirMode)
{
    if constexpr (velmora::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition shows no rack";
    OpenEditor open;
    auto& editor = *open.editor;
    // Visibility is read from the controls themselves, after layout has run.
    const auto visible = [&open] (const char* name) { return open.control (name).isVisible(); };

    // A division hides the echo's Time; the four others share the row.
    open.hostSets ("fx_dl_sync", 5.0f);
    velmora::test::dispatchPendingMessages(); // the box's choice callback places the rack
    // The Time knob and its caption are both hidden.
    EXPECT_FALSE (visible ("fx_dl_time"));
    EXPECT_FALSE (editor.findCaption ("fx_dl_time")->isVisible());
    const auto well = editor.areas.rackWell[4];
    // The remaining four knobs span the well from its left edge to its right edge.
    EXPECT_EQ (open.control ("fx_dl_fb").getX(), well.getX());
    EXPECT_EQ (open.control ("fx_dl_mix").getRight(), well.getRight());
    open.hostSets ("fx_dl_sync", 0.0f);
    velmora::test::dispatchPendingMessages();
    for (const char* id : {"fx_dl_time", "fx_dl_fb", "fx_dl_wow", "fx_dl_width", "fx_dl_mix"})
        EXPECT_TRUE (visible (id)) << id;
    EXPECT_EQ (open.control ("fx_dl_time").getX(), well.getX());

    // The grains: Clock puts the division first and drops density and spread; Hits calls the
    // density "Burst", and leaving Hits gives it its own caption back. Texture never shows.
    const auto* density = editor.findCaption ("fx_tx_density");
    // Checked as the Clock case: the division takes the well's left edge, and density, spread and
    // texture are hidden.
    open.hostSets ("fx_tx_seed", 2.0f);
    velmora::test::dispatchPendingMessages();
    EXPECT_EQ (open.control ("fx_tx_div").getX(), editor.areas.rackWell[5].getX());
    EXPECT_FALSE (visible ("fx_tx_density"));
    EXPECT_FALSE (visible ("fx_tx_spread"));
    EXPECT_FALSE (visible ("fx_tx_texture"));
    open.hostSets ("fx_tx_seed", 1.0f);
    velmora::test::dispatchPendingMessages();
    // In Hits the density caption reads Burst, and spread and division are hidden.
    EXPECT_EQ (density->getText(), "Burst");
    EXPECT_FALSE (visible ("fx_tx_spread"));
    EXPECT_FALSE (visible ("fx_tx_div"));
    // Each pass starts from Hits, then leaves it for seed 0 or seed 2, to see the density caption
    // restored either way.
    for (float seed : {0.0f, 2.0f})
    {
        open.hostSets ("fx_tx_seed", 1.0f);
        editor.layoutRack();
        open.hostSets ("fx_tx_seed", seed);
        editor.layoutRack(); // as the timer does on its next tick
        // Either the full caption or its shortened form counts, since the fitted text depends on
        // the space left; the message prints the stored full and own captions.
        EXPECT_TRUE (density->getText() == "Density" || density->getText() == "Dens")
            << density->getText() << " seed " << seed << " full " << density->getProperties()["full"].toString()
            << " own " << density->getProperties()["ownCaption"].toString();
        // The density knob shows only for seed 0.
        EXPECT_EQ (open.control ("fx_tx_density").isVisible(), seed == 0.0f);
    }
    // The pitch knob's caption is its mode's, fitted again after placing.
    EXPECT_TRUE (editor.findCaption ("fx_tx_pitch")->getText().startsWith ("Pitch"));
}

TEST (VelmoraEditorLayout, ResizingScalesTheCanvasAndStoresTheSize)
{
    OpenEditor open;
    auto& editor = *open.editor;
    // Keeps the canvas aspect ratio: the height is 1112 × canvas height / 1390, and the scale is
    // 1112 / 1390 = 0.8.
    const int height = juce::roundToInt (1112.0 * velmora::editor::kCanvasHeight / 1390.0);
    editor.setSize (1112, height);
    EXPECT_FLOAT_EQ (editor.scale, 0.8f);
    EXPECT_FLOAT_EQ (editor.content.getTransform().mat00, 0.8f);
    // The content keeps its canvas size; only its transform shrinks it.
    EXPECT_EQ (editor.content.getBounds(), Rect (0, 0, 1390, velmora::editor::kCanvasHeight));
    // The stored size is the editor's scaled pixel size, not the canvas size.
    const auto saved = open.processor->savedEditorSize();
    ASSERT_TRUE (saved.width.has_value() && saved.height.has_value());
    EXPECT_EQ (*saved.width, 1112.0);
    EXPECT_EQ (*saved.height, (double) height);

    // Counts every property change on the parameter state tree.
    struct Counter : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++changes; }
        int changes = 0;
    } counter;
    open.processor->parameters.state.addListener (&counter);
    // Laying out again at the same size must change no property of the state.
    editor.resized();
    open.processor->parameters.state.removeListener (&counter);
    EXPECT_EQ (counter.changes, 0);
}
