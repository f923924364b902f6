/*
 * Holds the shared painting helpers for the hardware look: bevels, panels, LCD screens with title
 * and footer rows, grids, scanlines, round nodes and glowing strokes. Each public helper first
 * refuses non-finite geometry, then paints with palette colours read at that moment, so a scheme
 * change shows on the next paint. drawLcdFrame is the usual entry for a screen: it draws the
 * screen and title and returns the content area. Callers then draw a grid, their picture and a
 * footer into it, with scanlines last. Alpha scaling goes through withAlphaFactor.
 */
#include "gui/look/Drawing.h"

#include "gui/look/Fonts.h"
#include "gui/look/Palette.h"

#include <cmath>

namespace quorin
{
using velmora::scheme::Palette;

namespace
{
// The light schemes keep their screens dark, so text on a screen takes a fixed light colour there.
constexpr juce::uint32 kLightScreenTextRgb = 0xd6dae0;
// A full ARGB value, already opaque, unlike kLightScreenTextRgb, which takes its alpha from the
// caller.
constexpr juce::uint32 kLightScreenTitle = 0xff9aa0aa;

bool isFinite (const juce::Path& path)
{
    // Checks all six coordinate fields of every element, whatever the element type, so a NaN
    // anywhere rejects the path.
    for (juce::Path::Iterator it (path); it.next();)
        for (float v : {it.x1, it.y1, it.x2, it.y2, it.x3, it.y3})
            if (!std::isfinite (v))
                return false;
    return true;
}

juce::Rectangle<int> wholePixels (float x, float y, float w, float h)
{
    // Each value is rounded on its own: x 0.4 and width 10.6 give x 0 and width 11.
    return {juce::roundToInt (x), juce::roundToInt (y), juce::roundToInt (w), juce::roundToInt (h)};
}

} // namespace

juce::Colour screenTextColour (juce::uint8 alpha)
{
    // The opaque high byte is set first, then withAlpha replaces it with the caller's alpha.
    const auto rgb = velmora::scheme::isLight ? juce::Colour (0xff000000 | kLightScreenTextRgb) : Palette::text;
    return rgb.withAlpha (alpha);
}

juce::Colour scaledRgb (juce::Colour c, float factor)
{
    // The casts truncate: a red of 200 at factor 0.625 becomes 125.
    return juce::Colour ((juce::uint8) (c.getRed() * factor), (juce::uint8) (c.getGreen() * factor),
                         (juce::uint8) (c.getBlue() * factor), c.getAlpha());
}

bool isFinite (juce::Rectangle<float> r)
{
    return std::isfinite (r.getX()) && std::isfinite (r.getY()) && std::isfinite (r.getWidth()) && std::isfinite (r.getHeight());
}

juce::Colour withAlphaFactor (juce::Colour colour, float factor)
{
    // Zero, negative, NaN and infinite factors all give a fully transparent colour.
    if (!std::isfinite (factor) || factor <= 0.0f)
        return colour.withAlpha ((juce::uint8) 0);
    // Alpha 200 at factor 0.5 gives 100; at factor 2 the 400 is capped at 255.
    const float alpha = std::min (255.0f, std::round (colour.getAlpha() * factor));
    return colour.withAlpha ((juce::uint8) alpha);
}

void drawBevel (juce::Graphics& g, juce::Rectangle<float> r, bool raised, float alphaFactor)
{
    if (!isFinite (r))
        return;
    const auto light = withAlphaFactor (Palette::bevelLight, alphaFactor);
    const auto dark = withAlphaFactor (Palette::shadow, alphaFactor);
    const auto& topLeft = raised ? light : dark;
    const auto& bottomRight = raised ? dark : light;
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    g.setColour (topLeft);
    g.fillRect (x, y, w, 1.0f);
    g.fillRect (x, y, 1.0f, h);
    // The bottom and right strips are drawn second, so their colour covers the top-right and
    // bottom-left corner pixels.
    g.setColour (bottomRight);
    g.fillRect (x, y + h - 1.0f, w, 1.0f);
    g.fillRect (x + w - 1.0f, y, 1.0f, h);
}

void drawPanel (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour fill, juce::Colour edge)
{
    if (!isFinite (r))
        return;
    // Snapped to whole pixels so the one-pixel edge and bevel land on pixel boundaries.
    const auto area = wholePixels (r.getX(), r.getY(), r.getWidth(), r.getHeight());
    g.setColour (fill);
    g.fillRect (area);
    g.setColour (scaledRgb (edge, 0.625f));
    g.drawRect (area, 1);
    // One pixel in from each side, inside the edge line: a 10 by 10 panel at the origin gets its
    // bevel on 1, 1, 8, 8, and sizes under 2 clamp to 0.
    const auto inner = juce::Rectangle<int> (area.getX() + 1, area.getY() + 1, std::max (area.getWidth() - 2, 0),
                                             std::max (area.getHeight() - 2, 0));
    drawBevel (g, inner.toFloat(), true, 1.0f);
}

void drawScreen (juce::Graphics& g, juce::Rectangle<float> r)
{
    if (!isFinite (r))
        return;
    g.setColour (Palette::screen);
    g.fillRoundedRectangle (r, 3.0f);
    // Sunken bevel: dark above and left.
    drawBevel (g, r, false, 1.0f);
}

juce::Rectangle<float> drawLcdFrame (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& title,
                                     const juce::String& value, bool reserveFooter)
{
    if (!isFinite (r))
        return {};
    drawScreen (g, r);

    const float x = r.getX() + 6.0f;
    const float width = std::max (r.getWidth() - 12.0f, 0.0f);
    const float titleTop = r.getY() + 5.0f;
    // Five pixels are kept clear above and below; the title row takes up to 12 of what remains.
    const float free = std::max (r.getHeight() - 10.0f, 0.0f);
    const float titleHeight = std::min (free, 12.0f);
    // A 60 px tall frame gives free 50 and content 38 tall starting 17 px below the top; a 15 px
    // frame gives free 5, a title row of 5 and empty content.
    juce::Rectangle<float> content (x, titleTop + titleHeight, width, free - titleHeight);

    const auto titleFont = sansFont (9.0f, juce::Font::bold).withExtraKerningFactor (0.08f);
    g.setFont (titleFont);
    g.setColour (velmora::scheme::isLight ? juce::Colour (kLightScreenTitle) : Palette::textDim);
    g.drawText (title, wholePixels (x, titleTop, width, titleHeight), juce::Justification::centredLeft, false);

    if (value.isNotEmpty())
    {
        // The value starts 8 px after the measured title and may shrink to 55% horizontally to fit
        // before the content's right edge.
        const float titleWidth = std::ceil (titleFont.getStringWidthFloat (title));
        const float valueX = x + titleWidth + 8.0f;
        const float valueWidth = std::max (content.getRight() - valueX, 0.0f);
        g.setFont (monoFont (10.0f, juce::Font::bold));
        g.setColour (Palette::screenText);
        g.drawFittedText (value, wholePixels (valueX, titleTop, valueWidth, titleHeight), juce::Justification::centredRight, 1, 0.55f);
    }

    // A 2 px gap goes under the title, and 9 px at the bottom are kept for drawLcdFooter, which
    // draws an 8 px row starting 1 px below the area it is given. The 38 px example ends at 27.
    content.removeFromTop (std::min (content.getHeight(), 2.0f));
    if (reserveFooter)
        content.removeFromBottom (std::min (content.getHeight(), 9.0f));
    return content;
}

void drawLcdGrid (juce::Graphics& g, juce::Rectangle<float> r, int columns, int rows)
{
    if (!isFinite (r))
        return;
    g.setColour (Palette::screen.interpolatedWith (Palette::outline, 0.5f));
    // Lines are 1 px wide and centred on each division: 8 columns over width 80 put lines at x +
    // 9.5, 19.5 and so on. Counts of 1 or less draw none in that direction.
    for (int i = 1; i < columns; ++i)
        g.fillRect (r.getX() + (float) i * r.getWidth() / (float) columns - 0.5f, r.getY(), 1.0f, r.getHeight());
    for (int j = 1; j < rows; ++j)
        g.fillRect (r.getX(), r.getY() + (float) j * r.getHeight() / (float) rows - 0.5f, r.getWidth(), 1.0f);
}

void drawScanlines (juce::Graphics& g, juce::Rectangle<float> r)
{
    if (!isFinite (r))
        return;
    g.setColour (screenTextColour (0x0b));
    // A one-pixel line on every other row, at the faint alpha 0x0b.
    for (float y = r.getY(); y < r.getBottom(); y += 2.0f)
        g.fillRect (r.getX(), y, r.getWidth(), 1.0f);
}

void drawLcdFooter (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& left, const juce::String& right)
{
    if (!isFinite (r))
        return;
    const auto font = sansFont (8.0f, juce::Font::plain);
    // The row lies outside r, just below its bottom edge.
    const auto row = wholePixels (r.getX(), r.getBottom() + 1.0f, r.getWidth(), 8.0f);
    g.setFont (font);
    g.setColour (screenTextColour (0x59));
    g.drawText (left, row, juce::Justification::centredLeft, false);

    // The right text starts 8 px after the left text's measured width and is right-aligned,
    // shrinking to 60% before it is cut.
    const int rightX = juce::roundToInt (r.getX() + std::ceil (font.getStringWidthFloat (left)) + 8.0f);
    const auto rightArea = juce::Rectangle<int> (rightX, row.getY(), std::max (row.getRight() - rightX, 0), row.getHeight());
    g.drawFittedText (right, rightArea, juce::Justification::centredRight, 1, 0.6f);
}

void drawNode (juce::Graphics& g, float cx, float cy, float radius, juce::Colour fill, float alphaFactor)
{
    if (!std::isfinite (cx) || !std::isfinite (cy) || !std::isfinite (radius))
        return;
    // A NaN or infinite alpha factor becomes 0, so the node is drawn fully transparent rather than
    // skipped.
    if (!std::isfinite (alphaFactor))
        alphaFactor = 0.0f;

    g.setColour (withAlphaFactor (Palette::shadow, alphaFactor));
    // A shadow disc 1.5 px larger on every side, drawn first so it shows as a dark rim around the
    // fill.
    g.fillEllipse (cx - radius - 1.5f, cy - radius - 1.5f, 2.0f * radius + 3.0f, 2.0f * radius + 3.0f);
    g.setColour (withAlphaFactor (fill, alphaFactor));
    g.fillEllipse (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);

    const juce::PathStrokeType stroke (radius >= 4.0f ? 1.5f : 1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    // Inset by 0.75 px so the highlight and shade strokes stay inside the disc.
    const float arcRadius = radius - 0.75f;
    const auto strokeArc = [&] (float from, float to, juce::Colour colour, float alpha)
    {
        juce::Path arc;
        // JUCE arc angles run clockwise from twelve o'clock in radians: -2.35 to 0.79 covers the
        // upper-left half and 0.79 to 3.93 the lower-right half.
        arc.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, from, to, true);
        // Here alphaFactor scales a 0..1 alpha directly, clamped, not the colour's own alpha byte.
        g.setColour (colour.withAlpha (juce::jlimit (0.0f, 1.0f, alpha)));
        g.strokePath (arc, stroke);
    };
    strokeArc (-2.35f, 0.79f, juce::Colours::white, alphaFactor * 0.55f);
    strokeArc (0.79f, 3.93f, Palette::shadow, alphaFactor * 0.6f);
}

void strokeGlow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width, bool glow)
{
    if (path.isEmpty() || !std::isfinite (width) || !isFinite (path))
        return;
    if (glow)
    {
        // The glow goes down first, 3 px wider at alpha 0x2e, so the solid stroke sits on top of
        // it.
        g.setColour (colour.withAlpha ((juce::uint8) 0x2e));
        g.strokePath (path, juce::PathStrokeType (width + 3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace quorin
