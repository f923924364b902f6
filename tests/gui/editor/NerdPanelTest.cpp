#include "gui/editor/EditorTestSupport.h"
#include "gui/editor/NerdWindow.h"
#include "gui/editor/ScaledHost.h"
#include "gui/look/DxView.h"
#include "gui/look/EnvGraph.h"
#include "gui/look/OscEnvLcd.h"
#include "gui/look/RoutesView.h"
#include "gui/look/SourceTiles.h"

#include <gtest/gtest.h>

using velmora::test::OpenEditor;
using Rect = juce::Rectangle<int>;

TEST (NerdPanel, SectionsWellsAndControlsAtDesignSize)
{
    OpenEditor open;
    auto& editor = *open.editor;
    auto& panel = *editor.nerdPanel;
    ASSERT_EQ (panel.getBounds(), Rect (0, 0, 1180, 1334));

    // OSC A / ENGINE, FILTER, AMP, MOD, ROUTES, OSC B / SHAPE.
    const Rect frames[] = {{8, 8, 1164, 246},   {8, 446, 1164, 170}, {8, 624, 1164, 170},
                           {8, 802, 1164, 274}, {8, 1084, 1164, 242}, {8, 262, 1164, 176}};
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ (panel.frames[i], frames[i]) << i;
        EXPECT_EQ (panel.wells[i], Rect (22, frames[i].getY() + 36, 1136, frames[i].getHeight() - 46)) << i;
    }

    open.hostSets ("engine", 1.0f); // SUPER
    EXPECT_EQ (open.control ("mi_model").getBounds(), Rect (994, 13, 170, 22));
    EXPECT_EQ (editor.modelDescription.getBounds(), Rect (128, 13, 852, 22));
    EXPECT_EQ (editor.stringsLabel.getBounds(), Rect (22, 190, 76, 28));
    EXPECT_EQ (editor.findCaption ("mi_model_s1")->getBounds(), Rect (101, 190, 14, 22));
    EXPECT_EQ (open.control ("mi_model_s1").getBounds(), Rect (115, 193, 156, 22));
    EXPECT_EQ (open.control ("pan_s6").getBounds(), Rect (115 + 5 * 176, 220, 1158 - (98 + 5 * 176) - 20, 22));
    EXPECT_TRUE (editor.findCaption ("mi_model")->getBounds().isEmpty());
    // The oscillator screen is 3 units of 142 wide, the first knob column follows it.
    EXPECT_EQ (editor.oscAScreen->getBounds(), Rect (26, 52, 418, 124));
    EXPECT_EQ (open.control ("mi_harm").getBounds().getX(), 22 + 426);
    EXPECT_EQ (editor.routesView->getBounds(), panel.wells[4]);

    open.hostSets ("engine", 0.0f); // FM
    EXPECT_EQ (open.control ("dx_mk1").getBounds(), Rect (1106, 13, 58, 22));
    EXPECT_EQ (open.control ("dx_algo").getBounds(), Rect (1008, 13, 92, 22));
    EXPECT_TRUE (open.control ("mi_model_s3").getBounds().isEmpty());
    EXPECT_EQ (open.control ("pan_s1").getBounds(), Rect (115, 220, 156, 22));
    // Units of 1136 / 14 = 81: the picture, then OP1..OP6 and the four knobs, Drift the rest.
    EXPECT_EQ (editor.operatorPicture->getBounds(), Rect (26, 52, 235, 124));
    EXPECT_EQ (open.control ("dx_op1").getX(), 22 + 243);
    EXPECT_EQ (open.control ("drift").getRight(), 1158);
    // The operator panel: units of 1136 / 9 = 126.
    EXPECT_EQ (editor.operatorTitle.getBounds(), Rect (24, 318, 122, 90));
    EXPECT_EQ (editor.operatorSliders[0].getX(), 22 + 126);
    EXPECT_EQ (editor.operatorEnvGraph->getBounds(), Rect (22 + 6 * 126, 298, 1158 - 22 - 6 * 126, 130));
    // MOD: tiles 115 high with units of 284; the last tile ends 8 before the well's end.
    EXPECT_EQ (editor.lfo1Tile->getBounds(), Rect (26, 846, 276, 99));
    EXPECT_EQ (editor.diceTile->getBounds(), Rect (22 + 3 * 284 + 4, 846, 1158 - (22 + 3 * 284) - 8, 99));
}

TEST (NerdPanel, CaptionsShortenInNarrowColumnsAndComeBack)
{
    OpenEditor open;
    auto& editor = *open.editor;
    open.hostSets ("engine", 1.0f);
    auto& caption = *editor.findCaption ("mi_harm");
    EXPECT_EQ (caption.getText(), "Harmonics");
    editor.nerdPanel->setSize (500, 1334);
    EXPECT_EQ (caption.getText(), "Harm");
    EXPECT_EQ (editor.findCaption ("dice_smooth")->getText(), "Smooth");
    editor.nerdPanel->setSize (1180, 1334);
    EXPECT_EQ (caption.getText(), "Harmonics");
    EXPECT_EQ (caption.getProperties()["full"].toString(), "Harmonics");

    // Nothing in a panel too small for its sections goes negative.
    editor.nerdPanel->setSize (20, 30);
    for (const auto& well : editor.nerdPanel->wells)
        EXPECT_TRUE (well.getWidth() >= 0 && well.getHeight() >= 0);
}

TEST (NerdPanel, ScaledHostScalesUniformlyAndCentres)
{
    juce::Component child;
    ScaledHost host (child, 1180, 1334);
    host.setSize (590, 1000);
    const auto t = child.getTransform();
    EXPECT_FLOAT_EQ (t.mat00, 0.5f);
    EXPECT_FLOAT_EQ (t.mat11, 0.5f);
    EXPECT_FLOAT_EQ (t.mat02, 0.0f);
    EXPECT_FLOAT_EQ (t.mat12, 166.5f);
    EXPECT_EQ (child.getBounds(), Rect (0, 0, 1180, 1334));
    // A host of no size still gives a usable scale.
    host.setSize (0, 0);
    EXPECT_FLOAT_EQ (child.getTransform().mat00, 0.05f);
}

TEST (NerdPanel, TheConstrainerKeepsTheContentRatio)
{
    struct Case
    {
        int horizontalFrame, verticalFrame;
        Rect proposed;
        bool top, left, bottom, right;
        Rect expected;
    };
    const Rect previous (100, 100, 1180, 1334); // bottom 1434, right 1280
    const Case cases[] = {
        // Bottom edge only: the width follows the height.
        {0, 0, {100, 100, 1180, 1500}, false, false, true, false, {100, 100, 1327, 1500}},
        {8, 30, {100, 100, 1180, 1500}, false, false, true, false, {100, 100, 1308, 1500}},
        // Right edge: the height follows the width.
        {0, 0, {100, 100, 1000, 1334}, false, false, false, true, {100, 100, 1000, 1131}},
        {8, 30, {100, 100, 1000, 1334}, false, false, false, true, {100, 100, 1000, 1151}},
        // Left edge: the right edge stays.
        {0, 0, {400, 100, 880, 1334}, false, true, false, false, {400, 100, 880, 995}},
        // Top edge only: the bottom edge stays.
        {0, 0, {100, 300, 1180, 1134}, true, false, false, false, {100, 300, 1003, 1134}},
        // Top-left corner: the width decides, both far edges stay.
        {8, 30, {200, 200, 1080, 1234}, true, true, false, false, {200, 1434 - 1242, 1080, 1242}},
    };
    for (const auto& c : cases)
    {
        ContentRatioConstrainer constrainer;
        constrainer.ratio = 1180.0 / 1334.0;
        constrainer.setSizeLimits (100, 100, 5000, 5000);
        constrainer.horizontalFrame = c.horizontalFrame;
        constrainer.verticalFrame = c.verticalFrame;
        auto bounds = c.proposed;
        constrainer.checkBounds (bounds, previous, {}, c.top, c.left, c.bottom, c.right);
        EXPECT_EQ (bounds, c.expected) << c.proposed.toString() << " frame " << c.horizontalFrame;
    }

    // A window without a peer measures no frame; no ratio keeps what the framework allows.
    juce::Component window;
    ContentRatioConstrainer measured;
    measured.ratio = 1.0;
    measured.horizontalFrame = 8;
    measured.window = &window;
    Rect bounds (0, 0, 300, 200);
    measured.checkBounds (bounds, bounds, {}, false, false, false, true);
    EXPECT_EQ (bounds, Rect (0, 0, 300, 300));
    ContentRatioConstrainer none;
    none.checkBounds (bounds = {0, 0, 300, 200}, bounds, {}, false, false, false, true);
    EXPECT_EQ (bounds, Rect (0, 0, 300, 200));
}

TEST (NerdPanel, TheFirstPlacementSitsBelowTheHeader)
{
    EXPECT_EQ (firstNerdPlacement ({50, 60, 1390, 835}), Rect (50, 140, 1390, 1571));
    EXPECT_EQ (firstNerdPlacement ({0, 60, 400, 240}), Rect (0, 83, 472, 534));
    EXPECT_EQ (firstNerdPlacement ({0, 0, 4000, 2402}), Rect (0, 230, 3540, 4002));
}
