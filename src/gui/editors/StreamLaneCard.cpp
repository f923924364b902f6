/*
 * Draws one block as a lane card. patternStrip and patternCell turn the block's division and
 * length into a row of coloured step cells with bar lines, and cardNameSize fits the chord name.
 * drawBlock then lays out either a compact two-line card or a full card with the name, four info
 * lines, a horizontal chord box and the pattern strip. drawBlock is static and reads only its
 * arguments. The full card splits its height from the bottom up: the strip takes up to 7 pixels, a
 * gap of up to 7 sits above it, and the rest is shared by name, info and chord box.
 */
#include "gui/editors/StreamLane.h"

#include "gui/look/Drawing.h"
#include "gui/look/Fonts.h"
#include "gui/look/Palette.h"
#include "processor/ChordColours.h"

#include <algorithm>
#include <cmath>

using velmora::scheme::Palette;

StreamLane::PatternStrip StreamLane::patternStrip (const velmora::Block& block)
{
    PatternStrip strip;
    // The model plays every division but 16 as eight half-beat cells; the card must agree, or a
    // stray value would divide by zero or read past the sixteen cells.
    strip.div = block.div == 16 ? 16 : 8;
    // Example: 4 beats at division 8 gives 0.5-beat steps, so 8 steps and 8 steps per bar. 3.3
    // beats gives 7 steps, since 3.0 falls short and 3.5 covers it.
    strip.stepBeats = strip.div == 16 ? 0.25 : 0.5;
    // Non-finite lengths count as 0, so they get the single minimum step.
    const double beats = std::isfinite (block.beats) ? (double)block.beats : 0.0;
    int steps = 1;
    // The 1e-9 tolerance keeps an exact 4.0 at 8 steps even if the product comes out a hair under.
    while (steps < 256 && steps * strip.stepBeats < beats - 1e-9)
        ++steps;
    strip.steps = steps;
    strip.stepsPerBar = std::max (1, (int)std::lround (4.0 / strip.stepBeats));
    return strip;
}

int StreamLane::patternCell (const velmora::Block& block, const PatternStrip& strip, int step)
{
    // Steps past the division wrap around: a 12-step block at division 8 repeats cells 0 to 3 as
    // steps 8 to 11.
    return block.cells[(size_t)(step % strip.div)];
}

bool StreamLane::isCompactCard (int height)
{
    // Compact means an inner height of 29 pixels or less, which is a card 37 pixels tall or
    // shorter.
    return std::max (height - 8, 0) <= 29;
}

namespace
{
bool isRootString (const velmora::Chord& chord, int s, int fret)
{
    // A string is a root when its open pitch plus the fret lands on the chord's root, modulo 12.
    return (velmora::openStringPitch[(size_t)s] - chord.root + fret) % 12 == 0;
}

// The length without decimals when whole, else with one.
juce::String beatsNumber (float beats)
{
    // Example: 2 shows "2" and 2.5 shows "2.5".
    return beats == std::floor (beats) ? juce::String ((int)beats) : juce::String (beats, 1);
}

juce::Colour cellColour (int value)
{
    switch (value)
    {
        case velmora::Block::downStroke: return Palette::purple;
        case velmora::Block::upStroke: return Palette::lime.withAlpha ((juce::uint8)204);
        case velmora::Block::mute: return Palette::amber;
        // Any value other than the three stroke kinds is drawn in the plain control colour.
        default: return Palette::control;
    }
}

// The small horizontal chord box of a full card: strings run left to right, the low E string at
// the bottom (at the top for a left-handed player).
void drawChordBox (juce::Graphics& g, juce::Rectangle<float> box, const velmora::Chord& chord, bool lefty)
{
    g.setColour (Palette::screen);
    g.fillRect (box);
    quorin::drawBevel (g, box, false, 1.0f);

    const float bx = box.getX(), gl = bx + 22.0f, gt = box.getY() + 12.0f;
    // Example: an 80 by 60 box gives a 51 by 36 grid, fw 10.2, sg 7.2 and a dot radius of
    // min(3.06, 2.88) = 2.88. The 22-pixel left margin holds the mute and open markers.
    const float gw = std::max (box.getWidth() - 29.0f, 0.0f), gh = std::max (box.getHeight() - 24.0f, 0.0f);
    const float fw = gw / 5.0f, sg = gh / 5.0f, radius = std::min (fw * 0.3f, sg * 0.4f);
    auto stringY = [&] (int s) { return lefty ? gt + (float)s * sg : gt + gh - (float)s * sg; };

    g.setColour (Palette::outline.withAlpha ((juce::uint8)153));
    for (int s = 0; s < velmora::numStrings; ++s)
        g.fillRect (gl, stringY (s) - 0.5f, gw, 1.0f);
    for (int j = 0; j <= 5; ++j)
        g.fillRect (gl + (float)j * fw - 0.5f, gt, 1.0f, gh);

    // With a base fret of 1 a thick nut is drawn; any other base fret is labelled as "Nfr" under
    // the grid.
    const int baseFret = chord.baseFret();
    if (baseFret == 1)
    {
        g.setColour (Palette::text);
        g.fillRect (gl - 2.0f, gt - 1.0f, 3.0f, gh + 2.0f);
    }
    else
    {
        g.setColour (Palette::lime);
        g.setFont (quorin::monoFont (10.0f, juce::Font::bold));
        g.drawText (juce::String (baseFret) + "fr", juce::Rectangle<float> (gl - 2.0f, gt + gh + 1.0f, 40.0f, 10.0f),
                    juce::Justification::centredLeft, false);
    }

    for (int s = 0; s < velmora::numStrings; ++s)
    {
        const int fret = chord.frets[(size_t)s];
        const float y = stringY (s);
        const bool root = isRootString (chord, s, fret);
        if (fret < 0)
        {
            g.setColour (Palette::textDim);
            g.setFont (quorin::sansFont (9.0f, juce::Font::bold));
            g.drawText ("x", juce::Rectangle<float> (bx + 7.0f, y - 5.0f, 10.0f, 10.0f), juce::Justification::centred, false);
        }
        else if (fret == 0)
        {
            g.setColour (root ? Palette::lime : Palette::text);
            g.drawEllipse (bx + 12.0f - 2.5f, y - 2.5f, 5.0f, 5.0f, 1.0f);
        }
        else if (fret - baseFret >= 0 && fret - baseFret <= 4)
        {
            quorin::drawNode (g, gl + ((float)(fret - baseFret) + 0.5f) * fw, y, radius,
                              root ? Palette::lime : Palette::purpleLight, 1.0f);
        }
    }
    quorin::drawScanlines (g, box.reduced (1.0f));
}
} // namespace

float StreamLane::cardNameSize (const juce::String& name)
{
    float size = 15.0f;
    // The size drops by half a point until the name fits 56 pixels. It stops at 11, so it makes at
    // most eight steps and a longer name may still overflow.
    while (size > 11.0f && quorin::sansFont (size, juce::Font::bold).getStringWidthFloat (name) > 56.0f)
        size -= 0.5f;
    return size;
}

void StreamLane::drawBlock (juce::Graphics& g, juce::Rectangle<int> r, const velmora::Block& block, bool selected,
                            bool playing, bool lefty)
{
    const int x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    quorin::drawPanel (g, r.toFloat(), playing ? Palette::controlRaised : Palette::panel, Palette::outline);
    if (playing)
    {
        g.setColour (Palette::lime.withAlpha (0.55f));
        g.fillRect (x + 1, y + 1, w - 2, 2);
    }
    if (selected)
    {
        g.setColour (Palette::lime);
        g.drawRect (r, 2);
    }

    char nameText[32];
    velmora::chordName (block.chord, nameText);
    const juce::String name (nameText);
    // Custom chords have their name drawn in purple.
    const auto nameColour = block.chord.custom != 0 ? Palette::purpleLight : Palette::screenText;
    const auto strip = patternStrip (block);
    const juce::String beats = beatsNumber (block.beats);
    const juce::String strumName (velmora::strumTypeName (block.stype));
    const juce::String ring (block.choke != 0 ? "CHOKE" : "RING");

    // The inner area is clamped at 0, so a tiny card gives empty text boxes, not negative ones.
    const int iw = std::max (w - 12, 0), ih = std::max (h - 8, 0);
    if (isCompactCard (h))
    {
        // Example: a 37-pixel card has ih 29, so the name is 10.44 points. Under 1 point the name
        // is skipped.
        const float nameSize = std::min ((float)ih * 0.36f, 15.0f);
        if (nameSize >= 1.0f)
        {
            g.setColour (nameColour);
            g.setFont (quorin::sansFont (nameSize, juce::Font::bold));
            g.drawText (name, x + 6, y + 4, iw, ih / 2, juce::Justification::centredLeft, true);
        }
        g.setColour (Palette::text);
        g.setFont (quorin::sansFont (11.5f, juce::Font::bold));
        // Only exactly 1 beat reads "beat".
        g.drawText (beats + (block.beats == 1.0f ? " beat" : " beats") + "   " + strumName + "  " + ring, x + 6,
                    y + 4 + ih / 2, iw, ih - ih / 2, juce::Justification::centredLeft, true);
        return;
    }

    // Example at height 100: h14 86, sh 7, rest 79, th 72. The strip then sits at y + 86, 7 pixels
    // below the 72-pixel content area that ends at y + 79.
    int w16 = std::max (w - 16, 0);
    const int h14 = std::max (h - 14, 0);
    const int sh = std::min (h14, 7);
    const int rest = h14 - sh;
    const int th = rest - std::min (rest, 7);

    // Pattern strip along the bottom, with a line at every bar of four beats.
    const float ys = (float)(y + 7 + rest);
    const float cw = (float)w16 / (float)strip.steps;
    // A 1-pixel gap separates the cells only when they are over 4 pixels wide.
    const float gap = cw > 4.0f ? 1.0f : 0.0f;
    for (int j = 0; j < strip.steps; ++j)
    {
        g.setColour (cellColour (patternCell (block, strip, j)));
        g.fillRect ((float)x + 8.0f + (float)j * cw, ys, cw - gap, (float)sh);
    }
    g.setColour (Palette::text.withAlpha ((juce::uint8)115));
    // Bar lines start at the first bar's end, so none is drawn at the strip's left edge.
    for (int j = strip.stepsPerBar; j < strip.steps; j += strip.stepsPerBar)
        g.fillRect ((float)x + 8.0f + (float)j * cw - 1.0f, ys - 2.0f, 1.0f, (float)sh + 2.0f);

    const float nameSize = cardNameSize (name);
    const auto nameFont = quorin::sansFont (nameSize, juce::Font::bold);
    // The name's column stays between 40 and 58 pixels whatever the name's length.
    const int nameWidth = std::clamp ((int)std::ceil (nameFont.getStringWidthFloat (name)) + 4, 40, 58);

    // Example at width 200 with th 72: w16 184, twice th is 144, room left of the box is 184 - 58
    // - 6 = 120, so bw is 120. w16 becomes 64, placing the box at x + 72 and ending it 8 pixels
    // from the right edge.
    int bw = std::min (th * 2, w16 - nameWidth - 6);
    bw = std::min (std::max (bw, 40), w16);
    w16 -= bw;
    drawChordBox (g, juce::Rectangle<int> (x + 8 + w16, y + 7, bw, th).toFloat(), block.chord, lefty);

    // The name line takes at most 18 pixels of th.
    const int nh = std::min (th, 18);
    g.setColour (nameColour);
    g.setFont (nameFont);
    g.drawText (name, x + 8, y + 7, std::min (nameWidth, w16), nh, juce::Justification::topLeft, true);

    // The four lines shrink to their area rather than run into the pattern strip.
    const int g4 = std::min (4, th - nh);
    // Example: th 72 leaves 72 - 18 - 4 = 50 pixels, which gives 10.5-point text. th 30 leaves 8
    // pixels, so 2 points, and the info is skipped.
    const int infoHeight = th - nh - g4;
    const float infoSize = std::min (10.5f, (float)infoHeight / 4.0f);
    if (infoSize >= 6.0f)
    {
        g.setColour (Palette::textDim);
        g.setFont (quorin::sansFont (infoSize, juce::Font::bold));
        // Strum, ring, division and length go on separate lines, with at most 5 lines fitted.
        g.drawFittedText (strumName + "\n" + ring + "\n1/" + juce::String (strip.div) + "\n" + beats, x + 8,
                          y + 7 + nh + g4, std::min (nameWidth, w16), infoHeight, juce::Justification::topLeft, 5);
    }
}
