/*
 * Fixes the pixel-level behaviour of the drawing helpers by painting into a transparent 240 × 120
 * image and probing single pixels. The fixture has three helpers. paint runs one lambda on a fresh
 * Graphics. untouched reports whether any pixel has alpha. runs counts separate stretches of
 * touched pixels along one row or column. Some tests switch schemes, so TearDown restores scheme 0
 * after each one. The cases cover layout rectangles, exact colours, the alpha-factor clamp,
 * light-scheme screen text, and non-finite or negative inputs that must paint nothing or stay
 * inside their clip.
 */
#include "gui/look/Drawing.h"
#include "gui/look/Fonts.h"
#include "gui/look/Palette.h"
#include "gui/look/Wordmark.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace drawingTest
{
using namespace quorin;
using velmora::scheme::Palette;

namespace
{
// Fed in as coordinate, size, radius or factor to check how each helper handles non-finite input.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct DrawingTest : ::testing::Test
{
    // Starts fully transparent, so any pixel with alpha came from the code under test. The image
    // is shared across a test's paint calls, which is why tests clear it between stages.
    juce::Image image {juce::Image::ARGB, 240, 120, true};

    void TearDown() override { velmora::scheme::applyScheme (0); }

    template <typename Paint>
    void paint (Paint&& p)
    {
        // A new Graphics for each call, so no clip or state from an earlier lambda (such as
        // reduceClipRegion) carries over.
        juce::Graphics g (image);
        p (g);
    }

    bool untouched() const
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return false;
        return true;
    }

    // Runs of touched pixels along a row (y) or a column (x).
    int runs (bool alongRow, int index) const
    {
        // count rises only where an untouched pixel is followed by a touched one. For example,
        // pixels off, on, on, off, on give 2.
        const int length = alongRow ? image.getWidth() : image.getHeight();
        int count = 0;
        bool inRun = false;
        for (int i = 0; i < length; ++i)
        {
            const bool on = (alongRow ? image.getPixelAt (i, index) : image.getPixelAt (index, i)).getAlpha() != 0;
            count += on && !inRun;
            inRun = on;
        }
        return count;
    }
};

void expectRgbNear (juce::Colour actual, juce::uint32 rgb, int tolerance)
{
    // Only the colour channels are compared; the expected value is made opaque just to build a
    // Colour from 24-bit rgb, and alpha is ignored.
    const auto expected = juce::Colour (0xff000000 | rgb);
    EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance);
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance);
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance);
}
} // namespace

// In the 200 × 100 cases the content is inset 6 px at each side. It starts 19 px below the top and
// ends 5 px above the bottom, or 14 px above it with a footer. Small frames clamp: for 200 × 20 at
// y 20, the top goes to 40 − 5 = 35 and the height to 0. Every size is floored at zero, and the
// top stays at least 5 px below the frame's top.
TEST_F (DrawingTest, LcdFrameLeavesTheContentBelowTitleAndAboveFooter)
{
    struct Case
    {
        juce::Rectangle<float> r;
        bool footer;
        juce::Rectangle<float> content;
    };
    const Case cases[] = {
        {{10, 20, 200, 20}, false, {16, 35, 188, 0}},
        {{10, 20, 200, 20}, true, {16, 35, 188, 0}},
        {{0, 0, 200, 100}, true, {6, 19, 188, 67}},
        {{0, 0, 200, 100}, false, {6, 19, 188, 76}},
        {{0, 0, 8, 14}, false, {6, 9, 0, 0}},     // narrower than the insets
        {{0, 0, 100, 0}, true, {6, 5, 88, 0}},   // no height at all
        {{0, 0, -30, -30}, true, {6, 5, 0, 0}},  // negative size
    };
    for (const auto& c : cases)
    {
        juce::Rectangle<float> content;
        paint ([&] (juce::Graphics& g) { content = drawLcdFrame (g, c.r, "FILTER", "1.2 kHz", c.footer); });
        // Only the returned rectangle is checked; the pixels painted are not.
        EXPECT_EQ (content, c.content) << c.r.toString() << (c.footer ? " footer" : "");
    }
}

// n cells give n − 1 interior lines, with no outer border, and zero or negative counts draw
// nothing. Row 7 crosses only the vertical lines and column 7 only the horizontal ones, so each
// run counted is one line. For example, 6 × 4 expects 5 vertical lines and 3 horizontal ones.
TEST_F (DrawingTest, GridDrawsOneLineFewerThanCellsEachWay)
{
    struct Case
    {
        int columns, rows, vertical, horizontal;
    };
    for (const auto& c : {Case{4, 1, 3, 0}, Case{1, 3, 0, 2}, Case{6, 4, 5, 3}, Case{0, -2, 0, 0}})
    {
        image.clear (image.getBounds());
        paint ([&] (juce::Graphics& g) { drawLcdGrid (g, {0, 0, 240, 120}, c.columns, c.rows); });
        EXPECT_EQ (runs (true, 7), c.vertical) << c.columns << "x" << c.rows;
        EXPECT_EQ (runs (false, 7), c.horizontal) << c.columns << "x" << c.rows;
    }
    // A line on a whole column of pixels takes the grid colour.
    image.clear (image.getBounds());
    // The half-pixel shift puts the single interior line on a whole pixel column, so pixel 120 is
    // covered fully and not split half and half with 119. It must then show the grid colour
    // opaque, halfway between screen and outline.
    paint ([] (juce::Graphics& g) { drawLcdGrid (g, {0.5f, 0, 240, 120}, 2, 1); });
    EXPECT_EQ (image.getPixelAt (120, 50), Palette::screen.interpolatedWith (Palette::outline, 0.5f));
}

TEST_F (DrawingTest, BevelAlphaFactorScalesTheEdgeAlpha)
{
    // With factor 0.5 the edge alpha is 255 × 0.5 = 127.5, expected as 128. Rows 10 and 39 and
    // columns 10 and 49 are the outer pixels of the 40 × 30 rectangle.
    paint ([] (juce::Graphics& g) { drawBevel (g, {10, 10, 40, 30}, true, 0.5f); });
    const auto top = image.getPixelAt (30, 10), left = image.getPixelAt (10, 25);
    const auto bottom = image.getPixelAt (30, 39), right = image.getPixelAt (49, 25);
    for (auto c : {top, left, bottom, right})
        EXPECT_EQ (c.getAlpha(), 128);
    expectRgbNear (top, Palette::bevelLight.getARGB() & 0xffffff, 2);
    expectRgbNear (left, Palette::bevelLight.getARGB() & 0xffffff, 2);
    expectRgbNear (bottom, Palette::shadow.getARGB() & 0xffffff, 2);
    expectRgbNear (right, Palette::shadow.getARGB() & 0xffffff, 2);
    // The bevel paints only the edges; the interior stays transparent.
    EXPECT_EQ (image.getPixelAt (30, 25).getAlpha(), 0);

    image.clear (image.getBounds());
    // A sunken bevel swaps the colours: shadow on top, light at the bottom.
    paint ([] (juce::Graphics& g) { drawBevel (g, {10, 10, 40, 30}, false, 1.0f); });
    EXPECT_EQ (image.getPixelAt (30, 10), Palette::shadow);
    EXPECT_EQ (image.getPixelAt (30, 39), Palette::bevelLight);

    const auto c = juce::Colour (0xff102030);
    // The factor is clamped to 0..255 alpha, but any non-finite factor gives 0. Infinity does not
    // clamp to 255 the way 3.0 does.
    EXPECT_EQ (withAlphaFactor (c, 0.5f).getAlpha(), 128);
    EXPECT_EQ (withAlphaFactor (c, 3.0f).getAlpha(), 255);
    EXPECT_EQ (withAlphaFactor (c, -1.0f).getAlpha(), 0);
    EXPECT_EQ (withAlphaFactor (c, kNaN).getAlpha(), 0);
    EXPECT_EQ (withAlphaFactor (c, std::numeric_limits<float>::infinity()).getAlpha(), 0);
}

TEST_F (DrawingTest, PanelHasADarkenedEdgeAndARaisedBevel)
{
    // The origin is fractional, yet the expectations put the outline on pixel row 10 and the bevel
    // on row 11. The outline is scaled per channel: 160, 176 and 200 times 0.625 give 100, 110 and
    // 125.
    paint ([] (juce::Graphics& g) { drawPanel (g, {10.2f, 10.4f, 60, 40}, Palette::panel, juce::Colour (0xffa0b0c8)); });
    EXPECT_EQ (image.getPixelAt (40, 10), juce::Colour (0xff646e7d)); // 0xa0b0c8 x 0.625, truncated
    EXPECT_EQ (image.getPixelAt (40, 11), Palette::bevelLight);
    EXPECT_EQ (image.getPixelAt (40, 48), Palette::shadow);
    EXPECT_EQ (image.getPixelAt (40, 30), Palette::panel);
}

TEST_F (DrawingTest, LightSchemesDrawScreenTextInFixedLightColours)
{
    // Schemes 4 and 5 are the light ones this test covers.
    for (int scheme : {4, 5})
    {
        velmora::scheme::applyScheme (scheme);

        image.clear (image.getBounds());
        paint ([] (juce::Graphics& g) { drawScanlines (g, {0, 0, 50, 20}); });
        // Scan-lines fall on every other row from the top: row 0 has alpha 0x0b and row 1 none.
        // Row 20 is just past the 20 px rectangle and must stay clear.
        EXPECT_EQ (image.getPixelAt (10, 0).getAlpha(), 0x0b);
        EXPECT_EQ (image.getPixelAt (10, 1).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (10, 18).getAlpha(), 0x0b);
        EXPECT_EQ (image.getPixelAt (10, 20).getAlpha(), 0);
        expectRgbNear (image.getPixelAt (10, 0), 0xd6dae0, 24); // eleven levels of alpha keep little of the colour

        // The footer row: its most opaque pixel is the footer colour itself.
        image.clear (image.getBounds());
        // The footer is drawn below the given rectangle, in rows 41 to 48, with row 40 left empty.
        paint ([] (juce::Graphics& g) { drawLcdFooter (g, {0, 0, 200, 40}, "MMMMWWWW", "HHHH"); });
        // A default Colour has alpha 0, so the first touched pixel replaces it.
        juce::Colour strongest;
        for (int y = 41; y < 49; ++y)
            for (int x = 0; x < 200; ++x)
                if (image.getPixelAt (x, y).getAlpha() > strongest.getAlpha())
                    strongest = image.getPixelAt (x, y);
        EXPECT_EQ (strongest.getAlpha(), 0x59);
        expectRgbNear (strongest, 0xd6dae0, 4);
        for (int x = 0; x < 200; ++x)
            EXPECT_EQ (image.getPixelAt (x, 40).getAlpha(), 0) << "footer starts one pixel below";

        // The title: light grey on the dark screen, where the scheme's own dim text is darker.
        image.clear (image.getBounds());
        paint ([] (juce::Graphics& g) { drawLcdFrame (g, {0, 0, 200, 60}, "IIIIIIII", {}, false); });
        // Starting from the screen colour means only pixels brighter than the screen can win. The
        // search window, x from 6 and y from 5, matches the frame's content insets.
        juce::Colour brightest = Palette::screen;
        for (int y = 5; y < 17; ++y)
            for (int x = 6; x < 100; ++x)
                if (image.getPixelAt (x, y).getBrightness() > brightest.getBrightness())
                    brightest = image.getPixelAt (x, y);
        expectRgbNear (brightest, 0x9aa0aa, 12);
    }
}

TEST_F (DrawingTest, NodeStrokesAndAlphaFactor)
{
    // The centre pixel must be exactly the fill colour. Ten px above the centre (radius 8) the
    // shadow ring is visible, and at 12 px nothing is, so the ring ends within 4 px of the fill.
    paint ([] (juce::Graphics& g) { drawNode (g, 30, 30, 8, juce::Colour (0xffff0000), 1.0f); });
    EXPECT_EQ (image.getPixelAt (30, 30), juce::Colour (0xffff0000));
    EXPECT_GT (image.getPixelAt (30, 20).getAlpha(), 0); // shadow ring outside the fill
    EXPECT_EQ (image.getPixelAt (30, 18).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (25, 25).getBrightness(), image.getPixelAt (35, 35).getBrightness()); // lit from the top left

    image.clear (image.getBounds());
    // A NaN factor gives alpha 0 through the same clamp checked above, so nothing is painted.
    paint ([] (juce::Graphics& g) { drawNode (g, 30, 30, 8, juce::Colour (0xffff0000), kNaN); });
    EXPECT_TRUE (untouched());
}

TEST_F (DrawingTest, GlowStrokeIsWiderAndFaint)
{
    juce::Path line;
    line.startNewSubPath (20, 60);
    line.lineTo (200, 60);
    // A 2 px stroke along y 60 covers rows 59 and 60 fully. Row 61 lies outside it, so the alpha
    // of 0x2e there can only come from the wider glow pass.
    paint ([&] (juce::Graphics& g) { strokeGlow (g, line, juce::Colour (0xff00ff00), 2.0f, true); });
    EXPECT_EQ (image.getPixelAt (100, 60), juce::Colour (0xff00ff00));
    EXPECT_EQ (image.getPixelAt (100, 61).getAlpha(), 0x2e);

    image.clear (image.getBounds());
    paint ([&] (juce::Graphics& g) { strokeGlow (g, line, juce::Colour (0xff00ff00), 2.0f, false); });
    // Without the glow, row 61 stays clear.
    EXPECT_EQ (image.getPixelAt (100, 61).getAlpha(), 0);
}

TEST_F (DrawingTest, DegenerateInputsPaintNothingOrStayInside)
{
    // Each rectangle has exactly one non-finite member, so each coordinate and size is checked on
    // its own.
    const juce::Rectangle<float> nonFinite[] = {
        {kNaN, 0, 50, 50}, {0, kNaN, 50, 50}, {0, 0, kNaN, 50}, {0, 0, 50, std::numeric_limits<float>::infinity()}};
    juce::Path badPath;
    badPath.startNewSubPath (10, 10);
    badPath.lineTo (kNaN, 40);
    badPath.lineTo (90, 40);
    const auto logo = juce::Image (juce::Image::ARGB, 16, 16, true);
    // Every helper is called on the same image, and untouched below then checks all of them at
    // once. The frame must return empty content, and the wordmark layout must leave markArea
    // empty.
    for (const auto& r : nonFinite)
    {
        paint ([&] (juce::Graphics& g) {
            drawBevel (g, r, true, 1.0f);
            drawPanel (g, r, Palette::panel, Palette::outline);
            drawScreen (g, r);
            EXPECT_TRUE (drawLcdFrame (g, r, "T", "V", true).isEmpty());
            drawLcdGrid (g, r, 4, 4);
            drawScanlines (g, r);
            drawLcdFooter (g, r, "L", "R");
            drawEmbossedImage (g, logo, r);
            drawDisplayText (g, "X", {0, 0, 50, 50}, juce::Justification::centred, juce::Colours::white, kNaN);
            WordmarkLayout layout;
            layoutWordmark (layout, r, "VELMORA");
            EXPECT_TRUE (layout.markArea.isEmpty());
            drawWordmarkText (g, layout, "VELMORA", kNaN, 0, juce::Colours::white);
        });
    }
    // NaN position, NaN radius, a path with a NaN point, an empty path and a NaN thickness must
    // all paint nothing.
    paint ([&] (juce::Graphics& g) {
        drawNode (g, kNaN, 10, 4, juce::Colours::red, 1.0f);
        drawNode (g, 10, 10, kNaN, juce::Colours::red, 1.0f);
        strokeGlow (g, badPath, juce::Colours::red, 2.0f, true);
        strokeGlow (g, juce::Path(), juce::Colours::red, 2.0f, true);
        strokeGlow (g, badPath, juce::Colours::red, kNaN, true);
    });
    EXPECT_TRUE (untouched());

    // Zero and negative sizes, and a title far longer than any screen: no crash, nothing outside.
    const auto longTitle = juce::String::repeatedString ("W", 10000);
    for (const auto& r : {juce::Rectangle<float> (20, 20, 0, 0), juce::Rectangle<float> (20, 20, -40, -10),
                          juce::Rectangle<float> (20, 20, 100, 40)})
        paint ([&] (juce::Graphics& g) {
            // The clip spans rows 10 to 109, so a touched pixel on row 5 would mean painting got
            // past the clip.
            g.reduceClipRegion (10, 10, 220, 100);
            drawBevel (g, r, false, 1.0f);
            drawPanel (g, r, Palette::panel, Palette::outline);
            drawScreen (g, r);
            // Even with a 10,000-character title and negative sizes, the returned content may not
            // have negative width or height.
            const auto content = drawLcdFrame (g, r, longTitle, longTitle, true);
            EXPECT_GE (content.getWidth(), 0.0f);
            EXPECT_GE (content.getHeight(), 0.0f);
            drawLcdGrid (g, r, 8, 8);
            drawScanlines (g, r);
            drawLcdFooter (g, r, longTitle, longTitle);
            drawNode (g, r.getX(), r.getY(), 0.0f, juce::Colours::red, 1.0f);
            drawNode (g, r.getX(), r.getY(), -3.0f, juce::Colours::red, 1.0f);
            drawDisplayText (g, longTitle, r.toNearestInt(), juce::Justification::centred, juce::Colours::white, 12.0f);
        });
    for (int x = 0; x < image.getWidth(); ++x)
        EXPECT_EQ (image.getPixelAt (x, 5).getAlpha(), 0);
}

TEST_F (DrawingTest, WordmarkOfA400By72Rectangle)
{
    // A default layout has an empty mark, a 14 px font and scale 1.
    WordmarkLayout empty;
    EXPECT_TRUE (empty.markArea.isEmpty());
    EXPECT_FLOAT_EQ (empty.font.getHeight(), 14.0f);
    EXPECT_FLOAT_EQ (empty.scale, 1.0f);

    // Both rectangles have the same 400 × 72 proportions, and the scale is expected to be 1 and 2.
    // Every length below is multiplied by s.
    for (const auto& [r, s] : {std::pair{juce::Rectangle<float> (0, 0, 400, 72), 1.0f},
                               std::pair{juce::Rectangle<float> (30, 40, 800, 144), 2.0f}})
    {
        WordmarkLayout layout;
        layoutWordmark (layout, r, "VELMORA");
        const float cy = r.getCentreY();
        EXPECT_FLOAT_EQ (layout.scale, s);
        // The mark is a 46 s square, 12 s from the left and centred on the middle. For the second
        // case, with cy = 112, that is (54, 66, 92, 92) and textX = 30 + 140 = 170.
        EXPECT_EQ (layout.markArea, juce::Rectangle<float> (r.getX() + 12 * s, cy - 23 * s, 46 * s, 46 * s));
        EXPECT_EQ (layout.font.getTypefacePtr(), EmbeddedTypefaces::get().display);
        EXPECT_FLOAT_EQ (layout.font.getHeight(), 46 * s * 0.88f);
        EXPECT_FLOAT_EQ (layout.font.getExtraKerningFactor(), 0.06f);
        EXPECT_FLOAT_EQ (layout.textX, r.getX() + 70 * s);
        // The capital height is centred on the rectangle's middle.
        const auto h = measureText (layout.font, "H").translated (layout.textX, layout.baselineY);
        EXPECT_NEAR (h.getCentreY(), cy, 0.01f);
        EXPECT_NEAR (layout.textArea.getX(), layout.textX, 4 * s);
        EXPECT_NEAR (layout.textArea.getBottom(), layout.baselineY, 0.5f * s);
        EXPECT_GT (layout.textArea.getWidth(), 150 * s);
        // The tag box starts 10 s after the text and is 140 s × 15 s, centred vertically.
        EXPECT_EQ (layout.tagArea, juce::Rectangle<float> (layout.textArea.getRight() + 10 * s, cy - 7.5f * s, 140 * s, 15 * s));
    }
}
} // namespace drawingTest
