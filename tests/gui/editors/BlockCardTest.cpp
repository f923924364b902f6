/*
 * Checks StreamLane's block cards: the pattern strip's step counts and cell lookup, the height at
 * which cards turn compact, the shrinking chord-name size, and pixels painted by drawBlock alone
 * or by a whole lane. Pixel checks compare against Palette colours, which follow the scheme that
 * applyScheme sets. So each painting test sets scheme 0 first, and the light-scheme test sets 0
 * again before it ends. countNear counts pixels that are clearly nearer a target colour than the
 * background, so antialiased edges and text can be found without matching exact values.
 */
#include "gui/editors/StreamLane.h"

#include "gui/look/Fonts.h"
#include "gui/look/Palette.h"

#include "StreamLaneTestSupport.h"
#include "ViewTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// Fills the cells with the repeating values 0, 1, 2, 3, so a cell returned by patternCell can be
// compared with the cell at a known index.
velmora::Block blockOf (float beats, int div)
{
    velmora::Block block;
    block.beats = beats;
    // The division goes through a byte cast, so the stray values 200 and 255 used below reach the
    // block unchanged.
    block.div = (std::uint8_t)div;
    for (int c = 0; c < velmora::numCells; ++c)
        block.cells[(size_t)c] = (std::uint8_t)(c % 4);
    return block;
}
} // namespace

TEST (BlockCard, PatternStripStepsAndBars)
{
    // As the cases show, a division of 16 gives four steps per beat and any other division gives
    // two. For example, 4.5 beats at 8 gives 9 steps and 8 beats at 16 gives 32. The step count
    // rounds up to at least one, and steps per bar equal the division.
    const struct
    {
        float beats;
        int div;
        int steps;
        int stepsPerBar;
    } cases[] = {
        {4.0f, 8, 8, 8},     // one bar: no bar line
        {8.0f, 16, 32, 16},  // a bar line after the 16th cell
        {4.5f, 8, 9, 8},
        {0.5f, 16, 2, 16},
        {0.1f, 8, 1, 8},     // at least one step
        {16.0f, 16, 64, 16},
        {4.0f, 0, 8, 8},     // every division but 16 is eight half-beat cells
        {4.0f, 200, 8, 8},
    };
    for (const auto& c : cases)
    {
        const auto strip = StreamLane::patternStrip (blockOf (c.beats, c.div));
        EXPECT_EQ (strip.steps, c.steps) << c.beats << " " << c.div;
        EXPECT_EQ (strip.stepsPerBar, c.stepsPerBar) << c.beats << " " << c.div;
    }
}

// With 9 steps at division 8, step 8 wraps back to cell 0, so the cell index is the step modulo
// the division. For a stray division, 16 beats fall back to division 8, giving 32 steps; the last
// step, 31, maps to 31 % 8 = 7.
TEST (BlockCard, PatternCellsRepeatWithinTheDivision)
{
    auto block = blockOf (4.5f, 8);
    auto strip = StreamLane::patternStrip (block);
    EXPECT_EQ (StreamLane::patternCell (block, strip, 8), block.cells[0]); // the ninth repeats cell 0
    EXPECT_EQ (StreamLane::patternCell (block, strip, 7), block.cells[7]);

    // A stray division of 0 or above 16 neither divides by zero nor reads past the cells.
    for (int div : {0, 17, 255})
    {
        block = blockOf (16.0f, div);
        strip = StreamLane::patternStrip (block);
        EXPECT_EQ (strip.div, 8);
        EXPECT_EQ (StreamLane::patternCell (block, strip, strip.steps - 1), block.cells[7]);
    }
}

// The cutoff is a card height of 38: 37 and even 0 are compact.
TEST (BlockCard, CompactBelowThirtyEightPixels)
{
    EXPECT_TRUE (StreamLane::isCompactCard (37));
    EXPECT_FALSE (StreamLane::isCompactCard (38));
    EXPECT_TRUE (StreamLane::isCompactCard (0));
}

namespace
{
using velmora::scheme::Palette;

// Paints one card into a cleared ARGB image of exactly the card's size, so pixel coordinates in
// the tests are relative to the card.
juce::Image paintCard (const velmora::Block& block, int w, int h, bool lefty)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    StreamLane::drawBlock (g, {0, 0, w, h}, block, false, false, lefty);
    return image;
}

// Pixels in the area nearer to the colour than to the background colour.
int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, juce::Colour background)
{
    // Sums the absolute red, green and blue differences and ignores alpha. A pixel counts only if
    // it lies within half the colour-to-background distance of the colour: if that distance is
    // 300, the pixel must be within 149.
    auto distance = [] (juce::Colour a, juce::Colour b)
    { return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue()); };
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (distance (image.getPixelAt (x, y), colour) * 2 < distance (colour, background)
                && distance (image.getPixelAt (x, y), colour) < distance (image.getPixelAt (x, y), background))
                ++count;
    return count;
}
} // namespace

// A 228 x 84 card puts its chord box at (108, 7, 112, 56): grid from x 130, strings from y 19
// (top) to 51 (bottom), the nut at x 128..130.
TEST (BlockCard, ChordBoxShowsNutOrBaseFret)
{
    // The nut column at x 128 lies between the strings (y 19 to 51), so it shows the text colour
    // only when the chord sits at base fret 1. After moving to fret 5 it shows the screen colour,
    // and a lime fret label appears below the grid.
    velmora::scheme::applyScheme (0);
    velmora::Block block; // open C: base fret 1
    auto image = paintCard (block, 228, 84, false);
    EXPECT_EQ (image.getPixelAt (128, 29), Palette::text);
    EXPECT_EQ (countNear (image, {128, 52, 30, 10}, Palette::lime, Palette::screen), 0);

    block.chord.moveToFret (5);
    image = paintCard (block, 228, 84, false);
    EXPECT_EQ (image.getPixelAt (128, 29), Palette::screen);
    EXPECT_GT (countNear (image, {128, 52, 30, 10}, Palette::lime, Palette::screen), 10); // "5fr"
}

TEST (BlockCard, LeftyPutsTheLowStringOnTop)
{
    velmora::scheme::applyScheme (0);
    velmora::Block block;
    // Only string 0 sounds, at fret 3, and it is drawn as a lime root node. The probe bands cover
    // the top string (y 19) and the bottom string (y 51), so the node's side shows which way the
    // strings are ordered.
    block.chord.root = 7;
    block.chord.frets = {3, -1, -1, -1, -1, -1}; // one lime root node, on the low E string
    const juce::Rectangle<int> top (130, 14, 83, 10), bottom (130, 46, 83, 10);
    auto image = paintCard (block, 228, 84, false);
    EXPECT_GT (countNear (image, bottom, Palette::lime, Palette::screen), 3);
    EXPECT_EQ (countNear (image, top, Palette::lime, Palette::screen), 0);
    image = paintCard (block, 228, 84, true);
    EXPECT_GT (countNear (image, top, Palette::lime, Palette::screen), 3);
    EXPECT_EQ (countNear (image, bottom, Palette::lime, Palette::screen), 0);
}

TEST (BlockCard, CompactCardsHaveNoChordBox)
{
    // A light scheme is used because its dark screen stands out from the light panel. A 37-pixel
    // card is compact and paints no screen in the probe, while a 38-pixel card fills it.
    velmora::scheme::applyScheme (4); // a light scheme: dark screens on light panels
    const velmora::Block block;
    const juce::Rectangle<int> box (182, 9, 36, 6); // inside the 38-pixel card's chord box (180, 7, 40, 10)
    EXPECT_EQ (countNear (paintCard (block, 228, 37, false), box, Palette::screen, Palette::panel), 0);
    EXPECT_GT (countNear (paintCard (block, 228, 38, false), box, Palette::screen, Palette::panel), 150);
    velmora::scheme::applyScheme (0);
}

TEST (BlockCard, NameShrinksToFit)
{
    // A one-letter name keeps the full 15-point size. Longer names shrink to between 11 and 15
    // points. Above the 11-point floor, the bold width must fit in 56 pixels; at the floor,
    // overflow is allowed.
    EXPECT_FLOAT_EQ (StreamLane::cardNameSize ("C"), 15.0f);
    for (const char* name : {"C#m7b5*", "Bbmaj13#11", "WWWWWWWWWWWW"})
    {
        const float size = StreamLane::cardNameSize (name);
        EXPECT_GE (size, 11.0f) << name;
        EXPECT_LT (size, 15.0f) << name;
        if (size > 11.0f)
        {
            EXPECT_LE (quorin::sansFont (size, juce::Font::bold).getStringWidthFloat (name), 56.0f) << name;
        }
    }
}

TEST (BlockCard, TheLaneDrawsLeftHandedCards)
{
    velmora::scheme::applyScheme (0);
    // Four identical cards with the same single low-string root node, so the lane's own lefty flag
    // is what moves the node.
    velmora::Stream stream;
    velmora::Block block;
    block.chord.root = 7;
    block.chord.frets = {3, -1, -1, -1, -1, -1};
    for (int i = 0; i < 4; ++i)
        stream.insertBlock (i, block);
    StreamLane lane;
    lane.setSize (1000, 100);
    lane.setStream (&stream);
    // Card 3 lies at (716, 8, 228, 84): its chord box strings run from y 27 (top) to 59.
    const juce::Rectangle<int> top (846, 22, 83, 10), bottom (846, 54, 83, 10);
    auto image = velmora::test::paintToImage (lane);
    EXPECT_GT (countNear (image, bottom, Palette::lime, Palette::screen), 3);
    EXPECT_EQ (countNear (image, top, Palette::lime, Palette::screen), 0);
    lane.lefty = true;
    image = velmora::test::paintToImage (lane);
    EXPECT_GT (countNear (image, top, Palette::lime, Palette::screen), 3);
    EXPECT_EQ (countNear (image, bottom, Palette::lime, Palette::screen), 0);
}

TEST (BlockCard, APlayheadBeatThatIsNoNumberDrawsNoPlayhead)
{
    velmora::scheme::applyScheme (0);
    auto stream = velmora::test::evenStream (4);
    StreamLane lane;
    lane.setSize (1000, 100);
    lane.setStream (&stream);
    // The stopped picture is the reference. A finite playhead at beat 2 must show lime at (122,
    // 50), which shows the playing state does draw. NaN or infinity must then leave every pixel of
    // the 1000 x 100 image identical to the stopped one.
    const auto stopped = velmora::test::paintToImage (lane);
    lane.playing = true;
    lane.playheadBeat = 2.0;
    EXPECT_EQ (velmora::test::paintToImage (lane).getPixelAt (122, 50), Palette::lime);
    for (double beat : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
    {
        lane.playheadBeat = beat;
        const auto image = velmora::test::paintToImage (lane);
        int differing = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 1000; ++x)
                differing += image.getPixelAt (x, y) != stopped.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0) << beat;
    }
}
