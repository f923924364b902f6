/*
 * Checks the six-operator algorithm view: FmAlgorithms rows against a hand-written fixture, and
 * DxView's layout, column and depth helpers. It also checks painting, titles and clicks. In each
 * row, entry j is a mask in which bit i means operator i+1 modulates operator j+1, and entry 6 is
 * the carrier mask, as the layout test's bit checks use them. Indexes out of range are clamped:
 * algorithm 40 gives the last row and −1 the first. Views have to be painted before clicks,
 * because painting fills operatorBoxes.
 */
#include "gui/look/DxView.h"
#include "gui/look/Palette.h"

#include "gui/editors/ViewTestSupport.h"

#include <gtest/gtest.h>

namespace dxViewTest
{
namespace
{
using velmora::FmAlgorithms;
using velmora::scheme::Palette;

// The 32 algorithms written out by hand from their links: for each, the modulator masks of
// operators 1..6, the carriers and the operator with the feedback mark.
const std::array<FmAlgorithms::Row, 32> kAlgorithmFixture{{
    {0x02, 0x00, 0x08, 0x10, 0x20, 0x00, 0x05, 0x06}, {0x02, 0x00, 0x08, 0x10, 0x20, 0x00, 0x05, 0x02},
    {0x02, 0x04, 0x00, 0x10, 0x20, 0x00, 0x09, 0x06}, {0x02, 0x04, 0x00, 0x10, 0x20, 0x00, 0x09, 0x06},
    {0x02, 0x00, 0x08, 0x00, 0x20, 0x00, 0x15, 0x06}, {0x02, 0x00, 0x08, 0x00, 0x20, 0x00, 0x15, 0x06},
    {0x02, 0x00, 0x18, 0x00, 0x20, 0x00, 0x05, 0x06}, {0x02, 0x00, 0x18, 0x00, 0x20, 0x00, 0x05, 0x04},
    {0x02, 0x00, 0x18, 0x00, 0x20, 0x00, 0x05, 0x02}, {0x02, 0x04, 0x00, 0x30, 0x00, 0x00, 0x09, 0x03},
    {0x02, 0x04, 0x00, 0x30, 0x00, 0x00, 0x09, 0x06}, {0x02, 0x00, 0x38, 0x00, 0x00, 0x00, 0x05, 0x02},
    {0x02, 0x00, 0x38, 0x00, 0x00, 0x00, 0x05, 0x06}, {0x02, 0x00, 0x08, 0x30, 0x00, 0x00, 0x05, 0x06},
    {0x02, 0x00, 0x08, 0x30, 0x00, 0x00, 0x05, 0x02}, {0x16, 0x00, 0x08, 0x00, 0x20, 0x00, 0x01, 0x06},
    {0x16, 0x00, 0x08, 0x00, 0x20, 0x00, 0x01, 0x02}, {0x0e, 0x00, 0x00, 0x10, 0x20, 0x00, 0x01, 0x03},
    {0x02, 0x04, 0x00, 0x20, 0x20, 0x00, 0x19, 0x06}, {0x04, 0x04, 0x00, 0x30, 0x00, 0x00, 0x0b, 0x03},
    {0x04, 0x04, 0x00, 0x20, 0x20, 0x00, 0x1b, 0x03}, {0x02, 0x00, 0x20, 0x20, 0x20, 0x00, 0x1d, 0x06},
    {0x00, 0x04, 0x00, 0x20, 0x20, 0x00, 0x1b, 0x06}, {0x00, 0x00, 0x20, 0x20, 0x20, 0x00, 0x1f, 0x06},
    {0x00, 0x00, 0x00, 0x20, 0x20, 0x00, 0x1f, 0x06}, {0x00, 0x04, 0x00, 0x30, 0x00, 0x00, 0x0b, 0x06},
    {0x00, 0x04, 0x00, 0x30, 0x00, 0x00, 0x0b, 0x03}, {0x02, 0x00, 0x08, 0x10, 0x00, 0x00, 0x25, 0x05},
    {0x00, 0x00, 0x08, 0x00, 0x20, 0x00, 0x17, 0x06}, {0x00, 0x00, 0x08, 0x10, 0x00, 0x00, 0x27, 0x05},
    {0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x1f, 0x06}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3f, 0x06},
}};

// Paints without the scanlines, so colours can be probed exactly.
juce::Image paintPlain (DxView& view)
{
    // view.paint also fills operatorBoxes, which later checks read.
    juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
    juce::Graphics g (image);
    view.paint (g);
    return image;
}

int colourDistance (juce::Colour a, juce::Colour b)
{
    // Sum of the absolute RGB differences, ignoring alpha. For example, 0x102030 and 0x112233 are
    // 1 + 2 + 3 = 6 apart.
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
}
} // namespace

TEST (DxView, EveryAlgorithmRowMatchesItsLinks)
{
    for (int a = 0; a < FmAlgorithms::kCount; ++a)
        EXPECT_EQ (FmAlgorithms::row (a), kAlgorithmFixture[(size_t) a]) << "algorithm " << a + 1;
    EXPECT_EQ (FmAlgorithms::row (40), kAlgorithmFixture[31]);
    EXPECT_EQ (FmAlgorithms::row (-1), kAlgorithmFixture[0]);
    // carrierMask gives the same value as the row's carrier entry, index 6 of row 18 in the
    // fixture.
    EXPECT_EQ (FmAlgorithms::carrierMask (18), 0x19);
}

TEST (DxView, CarriersSitOnTheBottomRowAndModulatorsAboveWhatTheyModulate)
{
    for (int a = 0; a < FmAlgorithms::kCount; ++a)
    {
        const auto row = FmAlgorithms::row (a);
        // Boxes are computed without a view, for a 300 × 120 area. bottom ends as the largest top
        // edge, which is the bottom row.
        const auto boxes = DxView::boxes (row, 300.0f, 120.0f);
        float bottom = 0.0f;
        for (const auto& box : boxes)
            bottom = std::max (bottom, box.getY());
        for (int i = 0; i < 6; ++i)
        {
            if ((row[6] >> i & 1) != 0)
            {
                EXPECT_FLOAT_EQ (boxes[(size_t) i].getY(), bottom) << "algorithm " << a + 1 << " operator " << i + 1;
            }
            for (int j = 0; j < 6; ++j)
                if ((row[(size_t) j] >> i & 1) != 0)
                {
                    // The comparison is strict, so a modulator's box may not even touch the box it
                    // modulates.
                    EXPECT_LT (boxes[(size_t) i].getBottom(), boxes[(size_t) j].getY()) << "algorithm " << a + 1 << ": " << i + 1 << ">" << j + 1;
                }
        }
    }
}

TEST (DxView, ColumnsGiveStacksAndGaps)
{
    int count = 0;
    // columns writes the number of columns into count. Row 0 leaves column 1 empty between the two
    // stacks. depths gives each operator's level within its stack.
    EXPECT_EQ (DxView::columns (FmAlgorithms::row (0), count), (std::array<int, 6>{0, 0, 2, 2, 2, 2}));
    EXPECT_EQ (count, 3);
    EXPECT_EQ (DxView::depths (FmAlgorithms::row (0)), (std::array<int, 6>{0, 1, 0, 1, 2, 3}));

    EXPECT_EQ (DxView::columns (FmAlgorithms::row (31), count), (std::array<int, 6>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ (count, 6);
    // A value-initialised array is all zeros: in algorithm 32 no operator is stacked.
    EXPECT_EQ (DxView::depths (FmAlgorithms::row (31)), (std::array<int, 6>{}));

    // Operator 6 modulates three operators, so it keeps a column of its own.
    const auto columns = DxView::columns (FmAlgorithms::row (21), count);
    EXPECT_EQ (count, 6);
    EXPECT_EQ (columns[0], columns[1]);
    EXPECT_EQ (DxView::depths (FmAlgorithms::row (21))[5], 1);
}

TEST (DxView, AlgorithmThirtyTwoIsOneRowWithTheSelectionLitAndFeedbackMarked)
{
    DxView view;
    view.setSize (300, 100);
    view.algorithm = 31;
    // Painting with the default selection is expected to light operator 1. The pixel probed is 2
    // px inside each box's top-left corner.
    const auto image = paintPlain (view);
    const auto& boxes = view.operatorBoxes;
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_FLOAT_EQ (boxes[(size_t) i].getY(), boxes[0].getY());
        const auto corner = boxes[(size_t) i].getTopLeft().toInt() + juce::Point<int> (2, 2);
        EXPECT_EQ (image.getPixelAt (corner.x, corner.y), i == 0 ? Palette::lime : Palette::purple) << "operator " << i + 1;
    }
    // The ring around operator 6 and the same place beside operator 5.
    const auto ringAt = [&] (int op)
    {
        const auto& box = boxes[(size_t) op];
        // The ring is sampled 2 px left of the box at its vertical centre.
        return image.getPixelAt ((int) box.getX() - 2, (int) box.getCentreY());
    };
    // The one-pixel ring lies across two pixel columns, half in each.
    EXPECT_LT (colourDistance (ringAt (5), Palette::screen.interpolatedWith (Palette::amber, 0.5f)), 12);
    // Only operator 6 carries the feedback ring; the same spot by operator 5 shows the plain
    // screen.
    EXPECT_EQ (ringAt (4), Palette::screen);

    view.selectedOperator = 3;
    // boxes is a reference to operatorBoxes, so it reflects the repaint.
    const auto reselected = paintPlain (view);
    EXPECT_EQ (reselected.getPixelAt ((int) boxes[3].getX() + 2, (int) boxes[3].getY() + 2), Palette::lime);
    EXPECT_EQ (reselected.getPixelAt ((int) boxes[0].getX() + 2, (int) boxes[0].getY() + 2), Palette::purple);
}

TEST (DxView, TitleShowsTheAlgorithmDrawn)
{
    // Titles are 1-based and use the clamped algorithm.
    EXPECT_EQ (DxView::titleOf (0), "ALG 1");
    EXPECT_EQ (DxView::titleOf (40), "ALG 32");
    EXPECT_EQ (DxView::titleOf (-5), "ALG 1");
}

TEST (DxView, ClickNearABoxSelectsItAndCallsBack)
{
    DxView view;
    view.setSize (300, 120);
    view.algorithm = 4;
    // Painted first so that operatorBoxes are laid out before any click.
    paintPlain (view);
    std::vector<int> clicked;
    view.onOperatorClick = [&] (int op) { clicked.push_back (op); };

    const auto box = view.operatorBoxes[3];
    // A click 3.5 px right of the box still hits it. The one at 5 px and the right-button click do
    // not call back, and the right-button click leaves the selection on 3.
    view.mouseDown (velmora::test::mouseAt (view, {box.getRight() + 3.5f, box.getCentreY()}));
    EXPECT_EQ (view.selectedOperator, 3);
    view.mouseDown (velmora::test::mouseAt (view, {box.getRight() + 5.0f, box.getCentreY()}));
    view.mouseDown (velmora::test::mouseAt (view, view.operatorBoxes[1].getCentre(), juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (clicked, std::vector<int>{3});
    EXPECT_EQ (view.selectedOperator, 3);
}

TEST (DxView, TinyViewsPaintAndTakeClicks)
{
    for (auto size : {juce::Point<int> (0, 0), {1, 1}, {12, 14}, {30, 20}})
    {
        DxView view;
        view.setSize (size.x, size.y);
        // −7 is clamped like any out-of-range algorithm.
        view.algorithm = -7;
        velmora::test::paintDirect (view);
        for (const auto& box : view.operatorBoxes)
            EXPECT_TRUE (std::isfinite (box.getX()) && std::isfinite (box.getY()));
        int clicks = 0;
        view.onOperatorClick = [&] (int) { ++clicks; };
        // Even in a 0 × 0 view, clicking a box's centre must call back exactly once.
        view.mouseDown (velmora::test::mouseAt (view, view.operatorBoxes[2].getCentre()));
        EXPECT_EQ (clicks, 1);
    }
}
} // namespace dxViewTest
