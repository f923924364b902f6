/*
 * Draws the chord box from the chord it points at: a titled frame with the chord's name and
 * position, the string and fret grid, a nut bar or base-fret number, one mark per string (muted,
 * open or fretted), and a row of note names under the grid. Geometry is recomputed at every paint
 * from the current size and lefty flag, and the pressed string set by the mouse handlers gets a
 * ring around its node.
 */
#include "gui/editors/ChordDiagram.h"

#include "gui/look/Drawing.h"
#include "gui/look/Fonts.h"
#include "gui/look/Palette.h"
#include "processor/ChordColours.h"

using velmora::scheme::Palette;

void ChordDiagram::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    // With no chord only an empty titled frame is drawn, and geometry is left as it was.
    if (chord == nullptr)
    {
        quorin::drawLcdFrame (g, bounds, "CHORD", {}, false);
        return;
    }
    // Recomputed here so that a resize or a change of lefty shows at the next paint.
    computeGeometry();
    const auto& geo = geometry;
    const int baseFret = chord->baseFret();
    char name[32];
    velmora::chordName (*chord, name);
    // For example, base fret 1 gives "open", and base fret 5 with lefty set gives "LEFTY  5fr".
    const juce::String value = juce::String (lefty ? "LEFTY  " : "") + (baseFret == 1 ? juce::String ("open") : juce::String (baseFret) + "fr");
    quorin::drawLcdFrame (g, bounds, juce::String::fromUTF8 ("CHORD  \xc2\xb7  ") + juce::String (name), value, false);

    g.setColour (Palette::outline.withAlpha ((juce::uint8)153));
    for (int s = 0; s < velmora::numStrings; ++s)
        g.fillRect (geo.stringX (s) - 0.5f, kNutY, 1.0f, geo.gridHeight);
    for (int k = 0; k <= 5; ++k)
        g.fillRect (kGridLeft, kNutY + (float)k * geo.fretHeight - 0.5f, geo.gridWidth, 1.0f);

    // At base fret 1 a thick bar marks the nut; higher up, the base fret's number sits left of the
    // first row instead.
    if (baseFret == 1)
    {
        g.setColour (Palette::text);
        g.fillRect (kGridLeft - 1.0f, kNutY - 2.0f, geo.gridWidth + 2.0f, 4.0f);
    }
    else
    {
        g.setColour (Palette::screenText);
        g.setFont (quorin::monoFont (11.0f, juce::Font::bold));
        g.drawText (juce::String (baseFret), juce::Rectangle<float> (10.0f, 47.0f, 14.0f, geo.fretHeight),
                    juce::Justification::centredRight, false);
    }

    for (int s = 0; s < velmora::numStrings; ++s)
    {
        const int fret = chord->frets[(size_t)s];
        const int openPitch = velmora::openStringPitch[(size_t)s];
        // The string sounds the root when its pitch class matches: open pitch 45 at fret 3 with
        // root 0 gives 48 % 12 == 0.
        const bool root = fret >= 0 && (openPitch - chord->root + fret) % 12 == 0;
        const float x = geo.stringX (s);
        if (fret < 0)
        {
            g.setColour (Palette::textDim);
            g.setFont (quorin::sansFont (13.0f, juce::Font::bold));
            g.drawText ("x", juce::Rectangle<float> (x - 8.0f, kMutedRowTop, 16.0f, 20.0f), juce::Justification::centred, false);
        }
        else if (fret == 0)
        {
            g.setColour (root ? Palette::lime : Palette::text);
            g.drawEllipse (x - 4.5f, kOpenRowY - 4.5f, 9.0f, 9.0f, 1.5f);
        }
        else if (fret - baseFret >= 0 && fret - baseFret <= 4)
        {
            // Nodes sit in the middle of their row: fret 6 at base fret 5 lands at kNutY + 1.5
            // fret heights.
            const float y = kNutY + ((float)(fret - baseFret) + 0.5f) * geo.fretHeight;
            quorin::drawNode (g, x, y, geo.nodeRadius, root ? Palette::lime : Palette::purpleLight, 1.0f);
            if (s == pressedString)
            {
                const float d = 2.0f * geo.nodeRadius + 4.0f;
                g.setColour (Palette::text.withAlpha ((juce::uint8)204));
                g.drawEllipse (x - d / 2.0f, y - d / 2.0f, d, d, 1.0f);
            }
        }

        // The note row under the grid names every string, also those fretted outside the window.
        g.setFont (quorin::sansFont (11.0f, juce::Font::bold));
        g.setColour (fret < 0 ? Palette::textDim : root ? Palette::lime : Palette::screenText);
        g.drawText (fret < 0 ? juce::String ("-") : juce::String (velmora::sharpNoteName (openPitch + fret)),
                    juce::Rectangle<float> (x - 12.0f, kNutY + geo.gridHeight + 3.0f, 24.0f, 14.0f),
                    juce::Justification::centred, false);
    }
    // Drawn last so the scanlines lie over every mark.
    quorin::drawScanlines (g, bounds.reduced (1.0f));
}
