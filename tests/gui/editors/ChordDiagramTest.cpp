/*
 * Checks ChordDiagram's geometry helpers, its mouse editing and its popup menu, using static
 * functions where possible and a live component otherwise. The fixture holds open C over a muted
 * low E on a 200 x 200 diagram. It records each onChange, onReset and onRootChange call in order,
 * so tests can assert which reports fired and how many. press sends a mouse-down followed by a
 * mouse-up at one point.
 */
#include "gui/editors/ChordDiagram.h"

#include "ViewTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using velmora::test::mouseAt;

// Open C over a muted low E, at a size whose fret rows are 26 pixels high.
struct DiagramFixture : ::testing::Test
{
    DiagramFixture()
    {
        chord.frets = {-1, 3, 2, 0, 1, 0};
        diagram.setSize (200, 200);
        diagram.setChord (&chord);
        diagram.onChange = [this] { calls.push_back ("change"); };
        diagram.onReset = [this] { calls.push_back ("reset"); };
        diagram.onRootChange = [this] { calls.push_back ("root"); };
    }

    void press (float x, float y)
    {
        diagram.mouseDown (mouseAt (diagram, {x, y}));
        diagram.mouseUp (mouseAt (diagram, {x, y}));
    }

    velmora::Chord chord;
    ChordDiagram diagram;
    std::vector<std::string> calls;
};

// String s lies at x = 28 + 28.8 s on a 200-pixel diagram.
float stringX (int s) { return 28.0f + 28.8f * (float)s; }
} // namespace

TEST (ChordDiagramGeometry, FretFromYAndStringFromX)
{
    // The grid spans five gaps of 28.8 pixels, which gives 144. With base fret 3, fretForY maps y
    // below 31 to -1 (mute) and 31 to 44 to 0 (open). From y 45, each 26-pixel row adds a fret: 45
    // gives 3 and 71 gives 4. Row four at y 149 gives 7, and every lower y stays at base + 4.
    const auto g = ChordDiagram::computeGeometry (200, 200, false);
    EXPECT_FLOAT_EQ (g.gridWidth, 144.0f);
    EXPECT_FLOAT_EQ (g.fretHeight, 26.0f);
    const struct
    {
        float y;
        int fret;
    } cases[] = {{0.0f, -1}, {30.0f, -1}, {31.0f, 0}, {44.0f, 0}, {45.0f, 3}, {70.9f, 3}, {71.0f, 4}, {149.0f, 7}, {199.0f, 7}, {5000.0f, 7}};
    for (const auto& c : cases)
        EXPECT_EQ (ChordDiagram::fretForY (g, c.y, 3), c.fret) << c.y;

    // stringAtX picks the nearest string: 42 lies before the 42.4 midpoint between 28 and 56.8. An
    // exact tie goes to the lower index, and x outside the grid clamps to 0 or 5. Lefty geometry
    // mirrors the order, so string 5 is at x 28.
    EXPECT_EQ (ChordDiagram::stringAtX (g, 0.0f), 0);
    EXPECT_EQ (ChordDiagram::stringAtX (g, 42.0f), 0);
    EXPECT_EQ (ChordDiagram::stringAtX (g, 43.0f), 1);
    EXPECT_EQ (ChordDiagram::stringAtX (ChordDiagram::computeGeometry (106, 200, false), 33.0f), 0); // a tie: the lower
    EXPECT_EQ (ChordDiagram::stringAtX (g, 500.0f), 5);
    const auto lefty = ChordDiagram::computeGeometry (200, 200, true);
    EXPECT_EQ (ChordDiagram::stringAtX (lefty, 199.0f), 0);
    EXPECT_EQ (ChordDiagram::stringAtX (lefty, 28.0f), 5);
}

TEST (ChordDiagramGeometry, ShortDiagramsHaveNoRowsToDivideBy)
{
    // At 70 pixels or less the row height is zero or negative. fretForY must then return the base
    // fret for any y past the open band rather than divide by the row height. Even 0.2-pixel rows
    // keep the base + 4 clamp, so y 46 gives 9.
    for (int height : {0, 24, 60, 70})
    {
        const auto g = ChordDiagram::computeGeometry (200, height, false);
        EXPECT_LE (g.fretHeight, 0.0f) << height;
        EXPECT_EQ (ChordDiagram::fretForY (g, 46.0f, 5), 5) << height;
        EXPECT_EQ (ChordDiagram::fretForY (g, 1.0e9f, 5), 5) << height;
    }
    const auto thin = ChordDiagram::computeGeometry (200, 71, false); // rows of 0.2 pixels
    EXPECT_EQ (ChordDiagram::fretForY (thin, 45.1f, 5), 5);
    EXPECT_EQ (ChordDiagram::fretForY (thin, 46.0f, 5), 9);
}

TEST_F (DiagramFixture, PressesSetMuteOrOpenTheString)
{
    // Each press below is a change and is reported once. The first marks the chord as custom. y 25
    // mutes and y 35 opens. The repeated press leaves the fret at 0, so it makes no change and
    // fires no report.
    press (stringX (0), 60); // base fret 1, first row
    EXPECT_EQ (chord.frets[0], 1);
    EXPECT_EQ (chord.custom, 1);
    press (stringX (1), 25);
    EXPECT_EQ (chord.frets[1], -1);
    press (stringX (1), 35);
    EXPECT_EQ (chord.frets[1], 0);
    press (stringX (1), 35); // unchanged: no report
    EXPECT_EQ (calls, (std::vector<std::string>{"change", "change", "change"}));
}

TEST_F (DiagramFixture, ADragStaysOnThePressedString)
{
    // The drag ends over string 4 at y 150, yet only the pressed string 2 takes the new fret: with
    // base fret 1, that depth is fret 5. String 4 keeps its 1.
    const juce::Point<float> down (stringX (2), 60);
    diagram.mouseDown (mouseAt (diagram, down));
    diagram.mouseDrag (mouseAt (diagram, {stringX (4), 150}, juce::ModifierKeys::leftButtonModifier, down));
    diagram.mouseUp (mouseAt (diagram, {stringX (4), 150}));
    EXPECT_EQ (chord.frets[2], 5);
    EXPECT_EQ (chord.frets[4], 1);
}

TEST_F (DiagramFixture, LeftyRightEdgeEditsTheLowString)
{
    diagram.lefty = true;
    // In lefty mode the right edge maps to string 0, which is already muted, so the press fires
    // nothing.
    press (199, 25);
    EXPECT_EQ (chord.frets[0], -1);
    EXPECT_TRUE (calls.empty()); // already muted
    press (199, 60);
    EXPECT_EQ (chord.frets[0], 1);
}

TEST_F (DiagramFixture, MenuTicksAndEnables)
{
    auto menuText = [] (const juce::PopupMenu& menu)
    {
        std::vector<std::string> lines;
        // Searching recursively flattens the fret submenu, so its entries follow the "Fret" item
        // (id 0) in the list. Separators are skipped.
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        {
            const auto& item = it.getItem();
            if (item.isSeparator)
                continue;
            lines.push_back (std::to_string (item.itemID) + " " + item.text.toStdString() + (item.isEnabled ? "" : " [off]")
                             + (item.isTicked ? " [ticked]" : ""));
        }
        return lines;
    };

    // Root is disabled on the muted string 0. On string 1, fret 3 is C, which matches the chord
    // root, so it is ticked. On string 2, fret 2 gives E, which is not the root. After
    // moveToFret(7), "Fret" and 7fr are ticked instead of Open.
    EXPECT_EQ (menuText (ChordDiagram::buildMenu (chord, 0)),
               (std::vector<std::string>{"1 Mute string [ticked]", "2 Open string", "4 Root [off]", "0 Fret", "100 Open [ticked]",
                                         "105 5fr", "106 6fr", "107 7fr", "108 8fr", "109 9fr", "110 10fr", "111 11fr",
                                         "3 Reset to shape"}));
    EXPECT_EQ (menuText (ChordDiagram::buildMenu (chord, 1))[2], "4 Root: C [ticked]");
    EXPECT_EQ (menuText (ChordDiagram::buildMenu (chord, 2))[2], "4 Root: E");

    chord.moveToFret (7);
    const auto moved = menuText (ChordDiagram::buildMenu (chord, 1));
    EXPECT_EQ (moved[3], "0 Fret [ticked]");
    EXPECT_EQ (moved[4], "100 Open");
    EXPECT_EQ (moved[6], "106 6fr");
    EXPECT_EQ (moved[7], "107 7fr [ticked]");
}

TEST_F (DiagramFixture, MenuResults)
{
    // A result of 0 is a dismissed menu and changes nothing. Setting E as root marks the chord
    // custom. Choosing the same root again, or a root on a muted string, fires no second report.
    diagram.handleMenuResult (0, 1);
    EXPECT_TRUE (calls.empty());

    diagram.handleMenuResult (ChordDiagram::rootId, 2); // E on the D string
    EXPECT_EQ (chord.root, 4);
    EXPECT_EQ (chord.custom, 1);
    diagram.handleMenuResult (ChordDiagram::rootId, 2); // already the root of an edited chord
    diagram.handleMenuResult (ChordDiagram::rootId, 0); // muted
    EXPECT_EQ (calls, std::vector<std::string>{"root"});
    calls.clear();

    // Moving the base fret from 1 to 7 shifts each fretted string by 6, so string 1 goes from 3 to
    // 9. Moving back to Open restores 3.
    diagram.handleMenuResult (ChordDiagram::fretOpenId + 7, 1);
    EXPECT_EQ (chord.baseFret(), 7);
    EXPECT_EQ (chord.frets[1], 9);
    diagram.handleMenuResult (ChordDiagram::fretOpenId, 1);
    EXPECT_EQ (chord.baseFret(), 1);
    EXPECT_EQ (chord.frets[1], 3);
    diagram.handleMenuResult (ChordDiagram::muteId, 3);
    EXPECT_EQ (chord.frets[3], -1);
    diagram.handleMenuResult (ChordDiagram::openId, 3);
    EXPECT_EQ (chord.frets[3], 0);
    diagram.handleMenuResult (ChordDiagram::resetId, 3);
    EXPECT_EQ (calls, (std::vector<std::string>{"change", "change", "change", "change", "reset"}));

    // Once the chord is detached, menu results and presses are ignored, so the call count stays at
    // 5.
    diagram.setChord (nullptr);
    diagram.handleMenuResult (ChordDiagram::resetId, 3);
    press (100, 100);
    EXPECT_EQ (calls.size(), 5u);
}
