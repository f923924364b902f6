/*
 * Paints the strum screen: an LCD frame titled from the block and six string rows labelled with
 * their sounding notes. A glowing path runs through the strokes in order, with a numbered dot per
 * stroke, a fading halo for recently played strings and a millisecond time footer. Without a block
 * only an empty frame is drawn.
 */
#include "gui/editors/StrumView.h"

#include "gui/look/Drawing.h"
#include "gui/look/Fonts.h"
#include "gui/look/Palette.h"
#include "processor/ChordColours.h"

#include <algorithm>

using velmora::scheme::Palette;

void StrumView::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    if (block == nullptr)
    {
        quorin::drawLcdFrame (g, bounds, "STRUM", {}, false);
        return;
    }
    const bool compact = getWidth() < kCompactBelowWidth;
    // The title and value texts do not depend on the plot, so a first pass can fetch them.
    const auto texts = picture (*block, compact, 0.0f, 0.0f);
    const auto content = quorin::drawLcdFrame (g, bounds, texts.title, texts.valueText, true);

    const float x0 = content.getX() + 14.0f;
    const float plotWidth = std::max (content.getWidth() - 28.0f, 0.0f);
    const float plotHeight = std::max (content.getHeight() - 12.0f, 0.0f);
    const float rowHeight = plotHeight / 6.0f;
    // Six equal rows inside the content, each y taken at its row's centre.
    auto rowY = [&] (int s) { return content.getY() + 6.0f + ((float)s + 0.5f) * rowHeight; };
    const auto p = picture (*block, compact, x0, plotWidth);

    g.setFont (quorin::monoFont (10.0f, juce::Font::bold));
    for (int s = 0; s < velmora::numStrings; ++s)
    {
        const int fret = block->chord.frets[(size_t)s];
        const float y = rowY (s);
        // Muted strings, with fret below 0, get a fainter line and a dash for a label.
        g.setColour (Palette::outline.withAlpha ((juce::uint8)(fret >= 0 ? 153 : 64)));
        g.fillRect (x0, y - 0.5f, plotWidth, 1.0f);
        g.drawText (fret < 0 ? juce::String ("-") : juce::String (velmora::sharpNoteName (velmora::openStringPitch[(size_t)s] + fret)),
                    juce::Rectangle<float> (content.getX(), y - 6.0f, 12.0f, 12.0f), juce::Justification::centred, false);
    }

    if (p.strokeCount > 0)
    {
        juce::Path path;
        path.startNewSubPath (p.strokes[0].x, rowY (p.strokes[0].string));
        for (int k = 1; k < p.strokeCount; ++k)
            path.lineTo (p.strokes[(size_t)k].x, rowY (p.strokes[(size_t)k].string));
        quorin::strokeGlow (g, path, Palette::purpleLight, 1.8f, true);
    }

    for (int k = 0; k < p.strokeCount; ++k)
    {
        const auto& stroke = p.strokes[(size_t)k];
        const float x = stroke.x, y = rowY (stroke.string);
        const float age = stringAges[(size_t)stroke.string];
        if (const float halo = haloDiameter (age); halo > 0.0f)
        {
            // Halo and ring fade together, from full at age 0 to nothing at kLitSeconds.
            const float f = 1.0f - age / kLitSeconds;
            g.setColour (Palette::lime.withAlpha (0.35f * f));
            g.fillEllipse (x - halo / 2.0f, y - halo / 2.0f, halo, halo);
            g.setColour (juce::Colours::white.withAlpha (0.8f * f));
            g.drawEllipse (x - 6.0f, y - 6.0f, 12.0f, 12.0f, 1.5f);
        }
        // Later strokes are drawn a little more opaque.
        const float q = p.strokeCount < 2 ? 0.0f : (float)k / (float)(p.strokeCount - 1);
        // Alpha runs from about 0.87 for the first stroke to about 0.94 for the last.
        g.setColour (Palette::lime.withAlpha ((0.9f + 0.2f * q) * 0.78f * 0.45f + 0.55f));
        g.fillEllipse (x - 4.5f, y - 4.5f, 9.0f, 9.0f);
        g.setColour (Palette::window);
        g.setFont (quorin::sansFont (9.0f, juce::Font::bold));
        g.drawText (juce::String (k + 1), juce::Rectangle<float> (x - 6.0f, y - 6.0f, 12.0f, 12.0f), juce::Justification::centred, false);
    }

    // The footer labels the plot's time axis from 0 to the window.
    quorin::drawLcdFooter (g, content, "0 ms", juce::String (juce::roundToInt (p.windowMs)) + " ms");
    quorin::drawScanlines (g, bounds.reduced (1.0f));
}
