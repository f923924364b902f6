/*
 * Paints the roll staff on a dark screen. It draws highlight columns for the playing and hovered
 * steps, six string lines with end bars, and the meter. For each non-empty step it then draws the
 * finger letter, the fret each finger bit plays under the shown chord, and a stem, and it ends
 * with per-beat beams. Positions come from the same computeGeometry that the hit tests use. Nearly
 * every mark is drawn at the factor a, full when rollOn and 0.55 otherwise, so a roll that is off
 * reads as faded.
 */
#include "gui/editors/ScruggsView.h"

#include "gui/look/Drawing.h"
#include "gui/look/Fonts.h"
#include "gui/look/Palette.h"
#include "processor/Block.h"

#include <algorithm>
#include <cmath>

using velmora::scheme::Palette;

namespace
{
// An alpha byte scaled by the dimming factor.
juce::uint8 scaledAlpha (float alpha, float factor)
{
    // Example: alpha 26 at factor 0.55 is 14.3, which rounds to 14; the clamp keeps the result
    // within a byte.
    return (juce::uint8)juce::jlimit (0, 255, juce::roundToInt (alpha * factor));
}

juce::Colour letterColour (char letter, juce::Colour text)
{
    switch (letter)
    {
    case 'T':
        return Palette::lime;
    case 'I':
        return Palette::purpleLight;
    case 'P':
        return Palette::amber;
    default:
        return text;
    }
}
} // namespace

void ScruggsView::paint (juce::Graphics& g)
{
    const float a = rollOn ? 1.0f : 0.55f;
    // The light schemes keep their screens dark, so their dark text would vanish here.
    const auto text = velmora::scheme::isLight ? juce::Colour (0xffd6dae0) : Palette::text;
    const auto bounds = getLocalBounds().toFloat();

    g.setColour (Palette::screen);
    g.fillRoundedRectangle (bounds, 3.0f);
    quorin::drawBevel (g, bounds, false, 1.0f);

    const auto chordShown = chord();
    velmora::Block block;
    block.chord = chordShown;
    const auto geo = computeGeometry();
    const int n = geo.steps;
    const float sw = geo.stepWidth, rg = geo.rowGap, gl = geo.gridLeft, bottom = geo.bottom;

    if (playingStep >= 0 && playingStep < n)
    {
        g.setColour (Palette::lime.withAlpha (scaledAlpha (26.0f, a)));
        // The column runs from y 9 down to 6 pixels below bottom, under the letters and over the
        // stems.
        g.fillRect (gl + (float)playingStep * sw, 9.0f, sw, bottom + 6.0f - 9.0f);
    }
    if (hoverStep >= 0)
    {
        g.setColour (text.withAlpha (scaledAlpha (15.0f, a)));
        g.fillRect (gl + (float)hoverStep * sw, 9.0f, sw, bottom + 6.0f - 9.0f);
    }

    // Line y positions are rounded so each 1-pixel line stays sharp; the two end bars span the
    // five gaps from row 0 to row 5.
    g.setColour (Palette::screen.interpolatedWith (text, a * 0.4f));
    for (int row = 0; row < 6; ++row)
        g.fillRect (7.0f, (float)juce::roundToInt (geo.rowY (row)), geo.right - 7.0f, 1.0f);
    g.fillRect (7.0f, 22.0f, 1.0f, 5.0f * rg + 1.0f);
    g.fillRect (geo.right - 1.0f, 22.0f, 1.0f, 5.0f * rg + 1.0f);

    if (hoverStep >= 0 && hoverRow >= 0)
    {
        // The dash marks the hovered string within the hovered step, 1 pixel in from each side of
        // the column.
        g.setColour (Palette::lime.withAlpha (scaledAlpha (89.0f, a)));
        g.fillRect (gl + (float)hoverStep * sw + 1.0f, (float)juce::roundToInt (geo.rowY (hoverRow)), sw - 2.0f, 1.0f);
    }

    // The meter: 4/4 for eight steps; six steps are 6/8 in sixteenths, 3/4 in eighths.
    const bool compound = rate == 1 || rate == 3;
    // Eight steps always read 4/4. Six steps read 6/8 at rates 1 and 3, and 3/4 at rates 0 and 2.
    const char* upper = n == 8 ? "4" : (compound ? "6" : "3");
    const char* lower = n == 8 ? "4" : (compound ? "8" : "4");
    g.setColour (text.withMultipliedAlpha (a * 0.85f));
    // The digits take 2.5 row gaps, capped at 15 points; with rowGap 11 that is 27.5, so 15
    // applies.
    g.setFont (quorin::monoFont (std::min (5.0f * rg / 2.0f, 15.0f), juce::Font::bold));
    g.drawText (upper, juce::Rectangle<float> (9.0f, 21.0f, 12.0f, 2.5f * rg + 1.0f), juce::Justification::centred, false);
    g.drawText (lower, juce::Rectangle<float> (9.0f, 22.0f + 2.5f * rg, 12.0f, 2.5f * rg + 1.0f),
                juce::Justification::centred, false);

    const auto stemColour = Palette::screen.interpolatedWith (text, a * 0.8f);
    const auto letterFont = quorin::sansFont (10.0f, juce::Font::bold);
    const auto fretFont = quorin::monoFont (10.0f, juce::Font::bold);
    for (int j = 0; j < n; ++j)
    {
        const auto mask = roll.steps[(size_t)j];
        // An empty mask gets no letter, frets or stem, and it is skipped by the beams below too.
        if (mask == 0)
            continue;
        const float cx = geo.stepCentre (j);
        const char letter = roll.fingers[(size_t)j];
        if (letter != ' ')
        {
            g.setColour (letterColour (letter, text).withMultipliedAlpha (a));
            g.setFont (letterFont);
            // The cast through unsigned char keeps a byte above 127 from sign-extending into a
            // negative character.
            g.drawText (juce::String::charToString ((juce::juce_wchar)(unsigned char)letter),
                        juce::Rectangle<float> (cx - 8.0f, 5.0f, 16.0f, 11.0f), juce::Justification::centred, false);
        }
        g.setFont (fretFont);
        for (const std::uint8_t bit : {1, 2, 4, 8, 16})
        {
            if ((mask & bit) == 0)
                continue;
            // A negative string means the chord gives this finger nothing to play, so no fret is
            // drawn for it.
            const int s = block.stringForFinger (bit);
            if (s < 0)
                continue;
            const float y = geo.rowY (5 - s);
            // Negative frets are printed as 0.
            const juce::String fret (std::max (0, (int)chordShown.frets[(size_t)s]));
            const float tw = (float)fretFont.getStringWidth (fret) + 2.0f;
            g.setColour (Palette::screen);
            // The screen-coloured box cuts the string line behind the fret number.
            g.fillRect (cx - tw / 2.0f, y - 5.0f, tw, 10.0f);
            // The playing step's frets use the brighter text colour.
            g.setColour ((j == playingStep ? text : Palette::screenText).withMultipliedAlpha (a));
            g.drawText (fret, juce::Rectangle<float> (cx - tw / 2.0f, y - 6.0f, tw, 12.0f), juce::Justification::centred,
                        false);
        }
        // The stem starts 4 pixels below the lowest string and runs down to bottom.
        const float y0 = geo.rowY (5) + 4.0f;
        g.setColour (stemColour);
        g.fillRect ((float)juce::roundToInt (cx), y0, 1.0f, bottom - y0);
    }

    // Beams over each beat's group of steps; triplet groups carry a "3".
    const int group = rate >= 2 ? 3 : (n == 8 ? 4 : 3);
    const bool doubled = compound;
    for (int first = 0; first < n; first += group)
    {
        // f and l are the first and last non-empty steps of the group; a group with none gets no
        // beam.
        int f = -1, l = -1;
        for (int j = first; j < std::min (first + group, n); ++j)
            if (roll.steps[(size_t)j] != 0)
            {
                if (f < 0)
                    f = j;
                l = j;
            }
        if (f < 0)
            continue;
        const float x1 = (float)juce::roundToInt (geo.stepCentre (f));
        const float x2 = (float)juce::roundToInt (geo.stepCentre (l));
        const float yb = bottom - 2.0f;
        g.setColour (stemColour);
        // A lone note gets a 5-pixel stub rather than a beam.
        if (f == l)
        {
            g.fillRect (x1, yb, 5.0f, 2.0f);
            // Sixteenth rates (1 and 3) add a second beam 3 pixels above.
            if (doubled)
                g.fillRect (x1, bottom - 5.0f, 4.0f, 2.0f);
        }
        else
        {
            g.fillRect (x1, yb, x2 + 1.0f - x1, 2.0f);
            if (doubled)
                g.fillRect (x1, bottom - 5.0f, x2 + 1.0f - x1, 2.0f);
        }
        if (rate >= 2)
        {
            g.setFont (quorin::sansFont (8.0f, juce::Font::bold));
            // The "3" is centred under the beam's span.
            g.drawText ("3", juce::Rectangle<float> ((x1 + x2 + 1.0f) / 2.0f - 5.0f, bottom + 1.0f, 10.0f, 8.0f),
                        juce::Justification::centred, false);
        }
    }

    // Scanlines go last so they lie over every mark.
    quorin::drawScanlines (g, bounds.reduced (1.0f));
}
