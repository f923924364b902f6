#include "gui/editors/ScruggsView.h"
#include "gui/look/Palette.h"

#include "ViewTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using velmora::test::mouseAt;

velmora::Chord chordOf (std::array<std::int8_t, 6> frets)
{
    velmora::Chord chord;
    chord.frets = frets;
    return chord;
}

struct Toggle
{
    int step, bit;
};

// A 400 x 120 view of eight steps whose clicks are recorded.
struct ClickedView
{
    ClickedView()
    {
        view.setSize (400, 120);
        view.onToggleCell = [this] (int step, int bit) { toggles.push_back ({step, bit}); };
    }
    // Clicks step 1 on the row.
    void clickRow (int row)
    {
        const auto geo = view.computeGeometry();
        view.mouseDown (mouseAt (view, {geo.stepCentre (1), geo.rowY (row)}));
    }

    ScruggsView view;
    std::vector<Toggle> toggles;
};

// The mean brightness of the image's pixels in the rectangle.
float brightness (const juce::Image& image, juce::Rectangle<int> area)
{
    float sum = 0.0f;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            sum += image.getPixelAt (x, y).getPerceivedBrightness();
    return sum / (float)area.getWidth() / (float)area.getHeight();
}
} // namespace

TEST (ScruggsView, RowsGiveTheFingerBitOfTheirStringUnderTheChord)
{
    const auto c = chordOf ({0, 3, 2, 0, 1, 0});
    const auto a = chordOf ({-1, 0, 2, 2, 2, 0});
    const auto d = chordOf ({-1, -1, 0, 2, 3, 2});
    struct Case
    {
        velmora::Chord chord;
        int row, bit; // 0: nothing is toggled
    };
    const Case cases[] = {
        {c, 5, 1}, {c, 4, 2}, {c, 3, 2}, {c, 2, 4}, {c, 1, 8}, {c, 0, 16},
        {a, 5, 0}, {a, 4, 1}, {a, 3, 2}, {a, 0, 16},
        {d, 5, 0}, {d, 4, 0}, {d, 3, 1}, {d, 2, 4},
    };
    for (const auto& k : cases)
    {
        ClickedView clicked;
        clicked.view.chordSource = [&k] { return k.chord; };
        clicked.clickRow (k.row);
        SCOPED_TRACE (testing::Message() << "row " << k.row << " low fret " << (int)k.chord.frets[0]);
        if (k.bit == 0)
            EXPECT_TRUE (clicked.toggles.empty());
        else
        {
            ASSERT_EQ (clicked.toggles.size(), 1u);
            EXPECT_EQ (clicked.toggles[0].step, 1);
            EXPECT_EQ (clicked.toggles[0].bit, k.bit);
        }
    }

    // Without a chord source the C chord with the open low E decides.
    ClickedView unsourced;
    unsourced.clickRow (5);
    unsourced.clickRow (4);
    ASSERT_EQ (unsourced.toggles.size(), 2u);
    EXPECT_EQ (unsourced.toggles[0].bit, 1);
    EXPECT_EQ (unsourced.toggles[1].bit, 2);
}

TEST (ScruggsView, GeometryHoverAndClicksOutsideTheGrid)
{
    ClickedView clicked;
    auto& view = clicked.view;
    const auto geo = view.computeGeometry();
    EXPECT_FLOAT_EQ (geo.stepWidth, 45.875f);
    EXPECT_FLOAT_EQ (geo.rowGap, 15.0f);

    view.mouseMove (mouseAt (view, {137, 52}));
    EXPECT_EQ (view.hoverStep, 2);
    EXPECT_EQ (view.hoverRow, 2);
    EXPECT_EQ (view.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    // Between two rows (more than half a gap from either), left of the grid, right of it.
    for (const auto point : {juce::Point<float> (137, 22 + 15 * 5 + 8), juce::Point<float> (20, 52),
                             juce::Point<float> (23 + 8 * 45.875f + 1, 52)})
    {
        view.mouseDown (mouseAt (view, point));
        EXPECT_TRUE (view.hoverStep < 0 || view.hoverRow < 0);
        EXPECT_EQ (view.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    }
    EXPECT_TRUE (clicked.toggles.empty());

    view.mouseMove (mouseAt (view, {137, 52}));
    view.mouseExit (mouseAt (view, {500, 52}));
    EXPECT_EQ (view.hoverStep, -1);
    EXPECT_EQ (view.hoverRow, -1);

    // The right button asks for the menu and toggles nothing.
    int menus = 0;
    view.onMenu = [&menus] (const juce::MouseEvent&) { ++menus; };
    view.mouseDown (mouseAt (view, {137, 52}, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (menus, 1);
    EXPECT_TRUE (clicked.toggles.empty());

    // Six steps widen the steps.
    view.roll.len = 6;
    EXPECT_FLOAT_EQ (view.computeGeometry().stepWidth, 367.0f / 6.0f);
}

TEST (ScruggsView, NarrowViewHasNoCells)
{
    for (const int width : {0, 20, 33})
    {
        ClickedView clicked;
        clicked.view.setSize (width, 120);
        EXPECT_LE (clicked.view.computeGeometry().stepWidth, 0.0f);
        for (const float x : {0.0f, 23.0f, 30.0f, 1.0e6f})
            clicked.view.mouseDown (mouseAt (clicked.view, {x, 52}));
        EXPECT_EQ (clicked.view.hoverStep, -1) << width;
        EXPECT_TRUE (clicked.toggles.empty()) << width;
        EXPECT_TRUE (clicked.view.computeGeometry().stepWidth <= 0.0f);
        velmora::test::paintDirect (clicked.view); // no grid, no fault
    }
    ClickedView justWide;
    justWide.view.setSize (34, 120);
    justWide.view.mouseDown (mouseAt (justWide.view, {23.4f, 52})); // steps of 1/8 pixel
    ASSERT_EQ (justWide.toggles.size(), 1u);
    EXPECT_EQ (justWide.toggles[0].step, 3);
}

TEST (ScruggsView, FretLabelsFollowTheFingersOnTheChord)
{
    ScruggsView view;
    view.setSize (400, 120);
    view.rollOn = true;
    const auto geo = view.computeGeometry();
    // Which rows of the step's column change when the step is emptied: the rows its labels sit on.
    const auto labelledRows = [&] (int step)
    {
        const auto with = velmora::test::paintDirect (view);
        const auto saved = view.roll.steps[(size_t)step];
        view.roll.steps[(size_t)step] = 0;
        const auto without = velmora::test::paintDirect (view);
        view.roll.steps[(size_t)step] = saved;
        std::vector<int> rows;
        const int x = juce::roundToInt (geo.stepCentre (step));
        for (int row = 0; row < 6; ++row)
        {
            const int y = juce::roundToInt (geo.rowY (row));
            bool changed = false;
            for (int py = y - 4; py < y + 4; ++py)
                for (int px = x - 5; px <= x + 5; ++px)
                    changed = changed || with.getPixelAt (px, py) != without.getPixelAt (px, py);
            if (changed)
                rows.push_back (row);
        }
        return rows;
    };

    // The default roll over the C chord: step 0 is the thumb on the G string, step 3 the first
    // thumb on the lowest sounding string, the open low E; 1 and 2 the index and middle fingers.
    EXPECT_EQ (labelledRows (0), std::vector<int> ({2}));
    EXPECT_EQ (labelledRows (3), std::vector<int> ({5}));
    EXPECT_EQ (labelledRows (1), std::vector<int> ({1}));
    EXPECT_EQ (labelledRows (2), std::vector<int> ({0}));

    // Under A with the low E muted the first thumb moves to the A string, and a pinch labels
    // both of its strings.
    view.chordSource = [] { return chordOf ({-1, 0, 2, 2, 2, 0}); };
    EXPECT_EQ (labelledRows (3), std::vector<int> ({4}));
    view.roll.steps[4] = 1 | 16;
    EXPECT_EQ (labelledRows (4), std::vector<int> ({0, 4}));
    // Roles without a string get no label.
    view.chordSource = [] { return chordOf ({-1, -1, -1, -1, -1, -1}); };
    EXPECT_TRUE (labelledRows (0).empty());
}

TEST (ScruggsView, SwitchedOffRollIsDimmedButStillClickable)
{
    ClickedView clicked;
    auto& view = clicked.view;
    const auto geo = view.computeGeometry();
    const juce::Rectangle<int> letter (juce::roundToInt (geo.stepCentre (0)) - 8, 5, 16, 11);
    view.rollOn = true;
    const float on = brightness (velmora::test::paintDirect (view), letter);
    view.rollOn = false;
    const float off = brightness (velmora::test::paintDirect (view), letter);
    EXPECT_LT (off, on - 0.01f);
    clicked.clickRow (0);
    EXPECT_EQ (clicked.toggles.size(), 1u);
}
