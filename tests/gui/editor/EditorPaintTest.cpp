/*
 * Tests the editor's painted background and drawing helpers by rendering them into a transparent
 * ARGB image and reading pixels back. The tests cover the header scan lines, the layout of the
 * status lamp and text, rectangles too small to draw, the version text colour in light and dark
 * schemes, the version string and logo, and which section frames each edition paints at a given
 * scale. Several tests switch schemes or overwrite Palette colours, which are shared state, so the
 * fixture reapplies scheme 0 after every test.
 */
#include "gui/editor/EditorPaint.h"
#include "gui/look/ColourScheme.h"
#include "gui/look/Palette.h"
#include "processor/Edition.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using velmora::EditorAreas;
using velmora::scheme::Palette;

juce::Image render (int width, int height, const std::function<void (juce::Graphics&)>& paint)
{
    // The true flag clears the image to transparent black, so any non-zero alpha is ink from
    // paint.
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    paint (g);
    return image;
}

juce::Image renderEditor (const EditorAreas& areas, float scale = 1.0f, const juce::String& status = "READY",
                          juce::Colour lamp = juce::Colours::red)
{
    // The editor's height depends on the edition (835 for MIDI, 1551 otherwise) while the width is
    // 1390 in both; each is scaled and rounded.
    const int height = velmora::isMidiEdition ? 835 : 1551;
    return render (juce::roundToInt (1390 * scale), juce::roundToInt ((float) height * scale),
                   [&] (juce::Graphics& g) { velmora::paintEditorBackground (g, scale, areas, velmora::loadLogo(), status, lamp); });
}

bool allTransparent (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}

// Manhattan distance over RGB, ignoring alpha: 0 for equal colours, at most 765.
int distance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
}

struct EditorPaintTest : ::testing::Test
{
    void TearDown() override { velmora::scheme::applyScheme (0); }
};

TEST_F (EditorPaintTest, HeaderHasTwentyFourScanLineRows)
{
    // On a flat header every scan line stands out as a lighter row.
    velmora::scheme::applyScheme (0);
    // Both header colours are made the same so the header is flat.
    Palette::headerPurpleDark = Palette::headerPurple;
    const auto image = render (1390, 80, [] (juce::Graphics& g)
                               { velmora::paintEditorBackground (g, 1.0f, {}, {}, {}, juce::Colours::red); });
    // Row 2 near the right edge lies above the first scan line and serves as the flat reference.
    const auto flat = image.getPixelAt (1385, 2);
    std::vector<int> rows;
    for (int y = 1; y < 79; ++y)
        if (image.getPixelAt (1385, y) != flat)
            rows.push_back (y);
    std::vector<int> expected;
    // Lines start at row 5 and repeat every 3 rows up to 74: (74 - 5) / 3 + 1 = 24.
    for (int y = 5; y <= 74; y += 3)
        expected.push_back (y);
    EXPECT_EQ (expected.size(), 24u);
    EXPECT_EQ (rows, expected);
}

TEST_F (EditorPaintTest, StatusLampAndTextStayCentredAsOneGroup)
{
    // The area's centre x is 590 + 230 / 2 = 705.
    const juce::Rectangle<int> area (590, 24, 230, 32);
    const auto paintStatus = [&] (const juce::String& text, velmora::StatusRects& rects)
    { return render (900, 80, [&] (juce::Graphics& g) { rects = velmora::drawStatusDisplay (g, area, text, juce::Colours::red); }); };

    velmora::StatusRects shortRects, longRects, emptyRects;
    const auto shortImage = paintStatus ("PLAY", shortRects);
    EXPECT_EQ (shortRects.lamp.getY(), 34);
    EXPECT_EQ (shortRects.lamp.getWidth(), 12);
    // The text starts 18 after the lamp's left edge: the 12-wide lamp plus a 6 gap.
    EXPECT_EQ (shortRects.textBox.getX(), shortRects.lamp.getX() + 18);
    EXPECT_EQ (shortRects.textBox.getY(), 24);
    EXPECT_EQ (shortRects.textBox.getHeight(), 32);
    EXPECT_LT (shortRects.textBox.getWidth(), 60);
    // The group (lamp, gap, text) is centred on the area's middle to within a unit.
    EXPECT_NEAR ((shortRects.lamp.getX() + shortRects.textBox.getRight()) / 2.0, area.getCentreX(), 1.0);
    EXPECT_EQ (shortImage.getPixelAt (shortRects.lamp.getCentreX(), shortRects.lamp.getCentreY()), juce::Colours::red);

    // Too long for the area: cut to the area less 36, the group still centred, no ink beyond.
    const auto longImage = paintStatus (juce::String::repeatedString ("CLOCK LOST ", 8), longRects);
    // Worked: 230 - 36 = 194 wide, and lamp 12 + gap 6 + text 194 = 212, leaving 9 on each side,
    // so the lamp is at 599 and the text at 617.
    EXPECT_EQ (longRects.textBox.getWidth(), area.getWidth() - 36);
    EXPECT_EQ (longRects.lamp.getX(), 599);
    EXPECT_EQ (longRects.textBox, juce::Rectangle<int> (617, 24, 194, 32));
    // A render with empty text is the reference for what the background alone paints.
    const auto emptyImage = paintStatus ({}, emptyRects);
    bool inkInsideBox = false;
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        // Between the text box and the area's right edge, the long text must match the empty
        // render pixel for pixel.
        for (int x = longRects.textBox.getRight(); x < area.getRight(); ++x)
            ASSERT_EQ (longImage.getPixelAt (x, y), emptyImage.getPixelAt (x, y)) << x << ", " << y;
        for (int x = longRects.textBox.getX(); x < longRects.textBox.getRight(); ++x)
            inkInsideBox = inkInsideBox || longImage.getPixelAt (x, y) != emptyImage.getPixelAt (x, y);
    }
    EXPECT_TRUE (inkInsideBox);
}

TEST_F (EditorPaintTest, EmptyFramesAndWellsDrawNothing)
{
    // Zero width, zero height, negative width, and both zero.
    const juce::Rectangle<int> empty[] = {{10, 10, 0, 50}, {10, 10, 50, 0}, {10, 10, -5, 40}, {10, 10, 0, 0}};
    for (const auto& r : empty)
    {
        EXPECT_TRUE (allTransparent (render (80, 80, [&] (juce::Graphics& g) { velmora::drawSectionFrame (g, r, "SUB", "x"); })))
            << r.toString();
        EXPECT_TRUE (allTransparent (render (80, 80, [&] (juce::Graphics& g) { velmora::drawWell (g, r); }))) << r.toString();
    }
    // The smallest that draws: a frame one unit square, a well around a single unit.
    EXPECT_FALSE (allTransparent (render (80, 80, [] (juce::Graphics& g) { velmora::drawSectionFrame (g, {10, 10, 1, 1}, "SUB", {}); })));
    EXPECT_FALSE (allTransparent (render (80, 80, [] (juce::Graphics& g) { velmora::drawWell (g, {10, 10, 1, 1}); })));
}

TEST_F (EditorPaintTest, VersionTextTakesTheLightSchemesTextColour)
{
    const auto box = velmora::versionBoxFor (velmora::makeWordmarkLayout());
    // The box must be wide enough to hold text before it is searched for ink.
    ASSERT_GT (box.getWidth(), 20);
    // The ink pixel furthest from the header behind it, in a scheme: it must lie nearer the text
    // colour at alpha 140 than white at alpha 140 does.
    const auto inkNearest = [&] (int scheme, juce::Colour expectedInk, juce::Colour otherInk)
    {
        velmora::scheme::applyScheme (scheme);
        const auto image = render (1390, 80, [] (juce::Graphics& g)
                                   { velmora::paintEditorBackground (g, 1.0f, {}, {}, {}, juce::Colours::red); });
        juce::Colour strongest;
        int best = -1;
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
            {
                // The background is read 40 to the right of the box on the same row, clear of the
                // text.
                const auto background = image.getPixelAt (box.getRight() + 40, y);
                const auto d = distance (image.getPixelAt (x, y), background);
                if (d > best)
                {
                    best = d;
                    strongest = image.getPixelAt (x, y);
                }
            }
        const auto background = image.getPixelAt (box.getRight() + 40, box.getCentreY());
        // overlaidWith composites the ink over the background, giving the colour that ink at alpha
        // 140 would show there.
        const auto expected = background.overlaidWith (expectedInk.withAlpha ((juce::uint8) 140));
        const auto other = background.overlaidWith (otherInk.withAlpha ((juce::uint8) 140));
        // A best distance over 20 shows that some pixel clearly differs from the background.
        EXPECT_GT (best, 20) << "scheme " << scheme;
        EXPECT_LT (distance (strongest, expected), distance (strongest, other)) << "scheme " << scheme;
    };
    // Scheme 4 is light and its text must lean to Palette::text over white; scheme 0 is dark and
    // must lean to white over black.
    velmora::scheme::applyScheme (4);
    ASSERT_TRUE (velmora::scheme::isLight);
    inkNearest (4, Palette::text, juce::Colours::white);
    velmora::scheme::applyScheme (0);
    ASSERT_FALSE (velmora::scheme::isLight);
    inkNearest (0, juce::Colours::white, juce::Colours::black);
}

TEST_F (EditorPaintTest, VersionTextAndLogoComeFromTheBuild)
{
    // The MIDI edition prefixes its version string with "MIDI ".
    EXPECT_EQ (velmora::versionText(), juce::String (velmora::isMidiEdition ? "MIDI v" : "v") + "0.77.4");
    const auto logo = velmora::loadLogo();
    EXPECT_EQ (logo.getWidth(), 128);
    EXPECT_EQ (logo.getHeight(), 128);
    EXPECT_TRUE (logo.hasAlphaChannel());
}

// Each edition frames its own sections, scaled with the window; the other edition's areas stay bare.
TEST_F (EditorPaintTest, FramesTheEditionsSectionsAtTheScale)
{
    velmora::scheme::applyScheme (0);
    EditorAreas areas;
    // Areas are in unscaled editor units; at maps points through the 0.5 scale.
    areas.midiOutArea = {8, 591, 1374, 236};
    // Only rack slot 10 gets an area; slots 0..9 stay empty.
    areas.rackArea[10] = {1000, 1337, 382, 206};
    areas.soundArea = velmora::isMidiEdition ? juce::Rectangle<int>() : areas.soundArea;
    areas.noiseArea = velmora::isMidiEdition ? juce::Rectangle<int>() : areas.noiseArea;
    const float scale = 0.5f;
    const auto image = renderEditor (areas, scale);
    // Converts an unscaled point into the half-size image by rounding each coordinate.
    const auto at = [&] (juce::Point<int> p) { return image.getPixelAt (juce::roundToInt ((float) p.x * scale), juce::roundToInt ((float) p.y * scale)); };

    // A frame's inside is the panel colour; the bare window shows where none is drawn.
    EXPECT_EQ (at ({400, 250}), Palette::panel) << "CUTTER";
    EXPECT_EQ (at ({700, 500}), Palette::panel) << "STREAM";
    if (velmora::isMidiEdition)
    {
        EXPECT_EQ (at ({1200, 800}), Palette::panel) << "MIDI OUT";
        EXPECT_EQ (at ({1200, 600}), Palette::panel);
    }
    else
    {
        EXPECT_EQ (at ({1200, 1400}), Palette::panel) << "MASTER";
        EXPECT_EQ (at ({400, 800}), Palette::panel) << "SOUND";
        EXPECT_EQ (at ({500, 1400}), Palette::window) << "no rack frame 0..9 without its area";
    }
}
} // namespace
