/*
 * Paints one reference sheet per colour scheme with every look primitive, saves each as a PNG in
 * the test output folder and reads it back. makeLogo builds the header mark once, wave builds sine
 * paths, and paintSheet lays out header, screen frames, panels, node swatches, glow strokes, text
 * samples and the palette grid. paintSheet works by carving strips off the bounds, top to bottom
 * and then left to right. The test applies each scheme before painting so that Palette colours
 * follow that scheme. It then returns to scheme 0 so later tests see the default palette.
 */
#include "gui/look/Drawing.h"
#include "gui/look/Fonts.h"
#include "gui/look/Palette.h"
#include "gui/look/Wordmark.h"
#include "support/DspTestKit.h"

#include <gtest/gtest.h>

#include <cmath>

// Paints every primitive in every scheme into one picture per scheme, for looking at.
using namespace quorin;
namespace scheme = velmora::scheme;
using scheme::Palette;

namespace
{
// The image is cleared to transparent (the true flag). On it go a light grey ring 80 px across
// with a 7 px stroke and a chevron stroked 9 px wide, with mitered joins and rounded caps.
juce::Image makeLogo()
{
    juce::Image logo (juce::Image::ARGB, 92, 92, true);
    juce::Graphics g (logo);
    g.setColour (juce::Colour (0xffe0e0e0));
    g.drawEllipse (6, 6, 80, 80, 7);
    juce::Path v;
    v.startNewSubPath (26, 28);
    v.lineTo (46, 68);
    v.lineTo (66, 28);
    g.strokePath (v, juce::PathStrokeType (9, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
    return logo;
}

// Samples 121 points, i from 0 to 120, evenly across the width. y is the centre minus 0.4 times
// the height times sin(2π(cycles·t + phase)), so the trace spans 80% of the height. Phase is in
// cycles: 0.25 shifts the wave by a quarter period. For example, cycles 1.5 across a 300 px box
// draws one and a half periods starting at the centre line.
juce::Path wave (juce::Rectangle<float> r, float cycles, float phase)
{
    juce::Path p;
    for (int i = 0; i <= 120; ++i)
    {
        const float t = (float) i / 120.0f;
        const float y = r.getCentreY() - 0.4f * r.getHeight() * std::sin (juce::MathConstants<float>::twoPi * (cycles * t + phase));
        if (i == 0)
            p.startNewSubPath (r.getX(), y);
        else
            p.lineTo (r.getX() + t * r.getWidth(), y);
    }
    return p;
}

// bounds is taken by value and consumed with removeFromTop, and each row with removeFromLeft. The
// order of these calls therefore fixes every position, and changing one section's size shifts
// everything after it.
void paintSheet (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::Image& logo)
{
    // Used sections total 72 + 10 + 170 + 12 + 90 + 10 = 364 px of the 470 px sheet. The test's
    // probe at (2, 460) lies in the 10 px left margin of the palette grid, so only this fill
    // covers it.
    g.fillAll (Palette::window);

    // Header with the wordmark stamp.
    const auto header = bounds.removeFromTop (72).toFloat();
    // Vertical gradient from the light purple at y 0 to the dark one at the header's bottom edge,
    // y 72; false makes it linear.
    g.setGradientFill (juce::ColourGradient (Palette::headerPurple, 0, 0, Palette::headerPurpleDark, 0, header.getBottom(), false));
    g.fillRect (header);
    drawBevel (g, header, true, 1.0f);
    WordmarkLayout layout;
    // Fills layout in place from a 520 px wide slice of the header; markArea and tagArea are read
    // below.
    layoutWordmark (layout, header.withWidth (520), "VELMORA");
    drawEmbossedImage (g, logo, layout.markArea);
    // The same text is drawn four times: a soft shadow offset (2.5, 3), a tighter dark shadow at
    // (1, 1), a light highlight at (−1, −1), and the lime face last at zero offset so it sits on
    // top.
    drawWordmarkText (g, layout, "VELMORA", 2.5f, 3.0f, juce::Colour (0x73000000));
    drawWordmarkText (g, layout, "VELMORA", 1.0f, 1.0f, juce::Colour (0x8c000000));
    drawWordmarkText (g, layout, "VELMORA", -1.0f, -1.0f, juce::Colour (0x4cffffff));
    drawWordmarkText (g, layout, "VELMORA", 0.0f, 0.0f, Palette::lime);
    g.setColour (Palette::headerPurpleLight);
    g.drawRect (layout.tagArea);
    g.setFont (monoFont (10.0f));
    g.setColour (Palette::text);
    // The tag names the scheme currently applied, looked up by currentIndex, inset 4 px
    // horizontally.
    g.drawText ("v0.77.4  " + juce::String (scheme::SchemeNames[(size_t) scheme::currentIndex]), layout.tagArea.toNearestInt().reduced (4, 0),
                juce::Justification::centredLeft, false);

    bounds.removeFromTop (10);
    // The first row is 170 px high with 10 px side margins.
    auto row = bounds.removeFromTop (170).reduced (10, 0);

    // A full screen: frame, grid, scan-lines, trace with glow, nodes, footer.
    {
        const auto frame = row.removeFromLeft (300).toFloat();
        // drawLcdFrame returns the content rectangle left inside its title and, with true, a
        // footer band. Grid, scan-lines, trace, nodes and footer are all drawn into that
        // rectangle.
        const auto content = drawLcdFrame (g, frame, "FILTER ENV  A / D+S / R", "1.20 kHz", true);
        drawLcdGrid (g, content, 8, 4);
        drawScanlines (g, content);
        strokeGlow (g, wave (content.reduced (4), 1.5f, 0.0f), Palette::screenText, 1.5f, true);
        // Nodes of radius 3, 4 and 8, then an 8 px node at alpha factor 0.4 for comparison with
        // the full one.
        drawNode (g, content.getX() + 40, content.getCentreY(), 3, Palette::screenText, 1.0f);
        drawNode (g, content.getX() + 100, content.getCentreY(), 4, Palette::amber, 1.0f);
        drawNode (g, content.getX() + 180, content.getCentreY(), 8, Palette::purpleLight, 1.0f);
        drawNode (g, content.getX() + 240, content.getCentreY(), 8, Palette::purpleLight, 0.4f);
        drawLcdFooter (g, content, "LP 24  KEY 50%", "DRIVE 3.5 dB  RES 35%");
    }
    row.removeFromLeft (10);
    // Small frames: a 20-pixel one with no content and one without a value.
    {
        auto column = row.removeFromLeft (200);
        // A 20 px frame leaves a zero-height content rectangle, as DrawingTest expects, so its
        // result is not used.
        drawLcdFrame (g, column.removeFromTop (20).toFloat(), "TINY", "20 px", false);
        column.removeFromTop (8);
        const auto content = drawLcdFrame (g, column.removeFromTop (70).toFloat(), "MOTION", {}, false);
        drawLcdGrid (g, content, 4, 1);
        strokeGlow (g, wave (content.reduced (3), 3.0f, 0.25f), Palette::lime, 1.0f, false);
        column.removeFromTop (8);
        // What remains of the column, 170 − 20 − 8 − 70 − 8 = 64 px, holds a title and values far
        // too long for it.
        const auto content2 = drawLcdFrame (g, column.toFloat(), "A VERY LONG TITLE THAT DOES NOT FIT IN THE ROW", "SQUEEZED VALUE TEXT", true);
        drawLcdFooter (g, content2, "LEFT", "a right text far too long for the room it has");
    }
    row.removeFromLeft (10);
    // Panels and bevels.
    {
        auto column = row.removeFromLeft (160);
        drawPanel (g, column.removeFromTop (50).toFloat(), Palette::panel, Palette::outline);
        column.removeFromTop (8);
        drawPanel (g, column.removeFromTop (50).toFloat(), Palette::controlRaised, Palette::outline);
        column.removeFromTop (8);
        auto bevels = column.removeFromTop (50);
        // Raised and sunken bevels at full and half strength; four 40 px cells fill the 160 px
        // column.
        for (const auto& [raised, k] : {std::pair{true, 1.0f}, std::pair{false, 1.0f}, std::pair{true, 0.5f}, std::pair{false, 0.5f}})
        {
            auto cell = bevels.removeFromLeft (40).reduced (3).toFloat();
            g.setColour (Palette::control);
            g.fillRect (cell);
            drawBevel (g, cell, raised, k);
        }
    }
    row.removeFromLeft (10);
    // Source colours as nodes of radius 3, 4 and 8.
    {
        auto column = row.removeFromLeft (220);
        // Nine 18 px lines take 162 of the 170 px row. ModulationSourceNames is indexed with the
        // same number, so it needs at least nine entries.
        for (int source = 0; source < 9; ++source)
        {
            auto line = column.removeFromTop (18);
            const auto colour = scheme::sourceColour (source);
            drawNode (g, (float) line.getX() + 8, (float) line.getCentreY(), 3, colour, 1.0f);
            drawNode (g, (float) line.getX() + 24, (float) line.getCentreY(), 4, colour, 1.0f);
            drawNode (g, (float) line.getX() + 46, (float) line.getCentreY(), 8, colour, 1.0f);
            g.setFont (sansFont (9.0f, juce::Font::bold));
            g.setColour (colour);
            g.drawText (velmora::ModulationSourceNames[(size_t) source], line.withTrimmedLeft (62), juce::Justification::centredLeft, false);
        }
    }

    bounds.removeFromTop (12);
    // Glow strokes, display text and the fonts.
    row = bounds.removeFromTop (90).reduced (10, 0);
    {
        // Three 30 px lanes: the left 140 px with the glow, the right part from 150 px without it.
        // Each lane's phase moves on by 0.1 cycle.
        auto strokes = row.removeFromLeft (300).toFloat();
        const juce::Colour colours[] = {Palette::lime, Palette::purple, Palette::amber};
        for (int i = 0; i < 3; ++i)
        {
            const auto lane = strokes.removeFromTop (30);
            strokeGlow (g, wave (lane.withWidth (140).reduced (4), 2.0f, 0.1f * i), colours[i], 2.0f, true);
            strokeGlow (g, wave (lane.withTrimmedLeft (150).reduced (4), 2.0f, 0.1f * i), colours[i], 2.0f, false);
        }
    }
    row.removeFromLeft (10);
    {
        auto column = row;
        drawDisplayText (g, "VELMORA MIDI  DEVICE TITLE", column.removeFromTop (30), juce::Justification::centredLeft, Palette::text, 22.0f);
        g.setColour (Palette::text);
        g.setFont (sansFont (13.0f));
        g.drawText ("Inter 13: The quick brown fox jumps over the lazy dog 0123456789", column.removeFromTop (20), juce::Justification::centredLeft, false);
        g.setFont (sansFont (13.0f, juce::Font::bold));
        g.drawText ("Inter 13 bold: Chord Stream Roll SCRUGGS", column.removeFromTop (20), juce::Justification::centredLeft, false);
        g.setColour (Palette::textDim);
        g.setFont (monoFont (11.0f));
        g.drawText ("JetBrains Mono 11: -12.5 dB  440.0 Hz  {0x1f}", column.removeFromTop (20), juce::Justification::centredLeft, false);
    }

    bounds.removeFromTop (10);
    // The palette's 27 slots.
    row = bounds.reduced (10, 0);
    // currentPalette fills slots with each slot's ARGB value as an int; it is cast to uint32 to
    // build the Colour.
    std::array<int, scheme::kPaletteSlots> slots;
    scheme::currentPalette (slots);
    // row is 980 − 20 = 960 px wide, so the integer division gives cells of 106 px.
    const int cellWidth = row.getWidth() / 9;
    for (int i = 0; i < scheme::kPaletteSlots; ++i)
    {
        // i % 9 picks the column and i / 9 the row of 34 px. For example, i = 10 gives x = 10 +
        // 106 and y = 364 + 34 = 398. Three rows need 102 px of the 106 px left. Each cell is 102
        // × 30, with a 26 px swatch followed by the hex text.
        auto cell = juce::Rectangle<int> (row.getX() + (i % 9) * cellWidth, row.getY() + (i / 9) * 34, cellWidth - 4, 30);
        g.setColour (juce::Colour ((juce::uint32) slots[(size_t) i]));
        g.fillRect (cell.removeFromLeft (26));
        g.setColour (Palette::textDim);
        g.setFont (monoFont (8.0f));
        g.drawText (juce::String::toHexString (slots[(size_t) i]).toUpperCase(), cell.withTrimmedLeft (4), juce::Justification::centredLeft, false);
    }
}
} // namespace

TEST (ContactSheetTest, EveryPrimitiveInEverySchemeWritesAPicture)
{
    const auto logo = makeLogo();
    // Every scheme writes into the same gallery folder, one file per scheme index.
    const juce::File folder (velmora::test::outputFolder ("gallery"));
    for (int index = 0; index < scheme::kSchemeCount; ++index)
    {
        // Applied before painting, because the colours paintSheet reads must be the ones for this
        // scheme.
        scheme::applyScheme (index);
        juce::Image sheet (juce::Image::ARGB, 980, 470, true);
        {
            // The scope ends the Graphics context before the image is encoded.
            juce::Graphics g (sheet);
            paintSheet (g, sheet.getBounds(), logo);
        }
        const auto file = folder.getChildFile ("scheme-" + juce::String (index) + ".png");
        // juce::FileOutputStream appends to an existing file, so the old picture is deleted first.
        // Otherwise a rerun would write a second PNG after the first.
        file.deleteFile();
        {
            // The stream's scope closes the file before loadFrom reads it back.
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet, out));
        }
        const auto back = juce::ImageFileFormat::loadFrom (file);
        ASSERT_TRUE (back.isValid()) << file.getFullPathName();
        // Checks that the decoded file still holds the scheme's window colour at a margin pixel
        // only the background fill touches.
        EXPECT_EQ (back.getPixelAt (2, 460), Palette::window) << index;
    }
    // Restores the default scheme, which the scheme loop above leaves changed.
    scheme::applyScheme (0);
}
