/*
 * Paints the synth's linear sliders in two looks. LookAndFeel::drawLinearSlider draws plain
 * vertical and horizontal sliders as a bevelled track with a cap or thumb at the pixel position
 * JUCE passes, and hands other styles to LookAndFeel_V4. TileLnf::drawLinearSlider ignores that
 * position, reads the value's proportion from the slider, and draws vertical styles as a fader
 * with a round knob and value text, other styles as a named bar with a thin progress line. Nearly
 * all colours come from the active Palette and fade when the slider is disabled; drawVertical also
 * reads slider properties for mixer strips and pod thumbs.
 */
#include "gui/look/ColourScheme.h"
#include "gui/look/Drawing.h"
#include "gui/look/Fonts.h"
#include "gui/look/LookAndFeel.h"
#include "gui/look/Palette.h"

#include <cmath>

namespace quorin
{
using velmora::scheme::Palette;

namespace
{
// Rounds each field to a whole pixel so fills and bevels land on pixel edges.
juce::Rectangle<float> whole (float x, float y, float w, float h)
{
    return {(float) juce::roundToInt (x), (float) juce::roundToInt (y), (float) juce::roundToInt (w), (float) juce::roundToInt (h)};
}

bool isVerticalStyle (juce::Slider::SliderStyle style)
{
    // Both vertical linear styles count, so TileLnf draws a vertical bar slider as a fader too.
    return style == juce::Slider::LinearVertical || style == juce::Slider::LinearBarVertical;
}

float clampedOr (float v, float lo, float hi)
{
    // Non-finite input gives the low bound, so a NaN slider position draws as if at the start.
    return std::isfinite (v) ? juce::jlimit (lo, hi, v) : lo;
}

// The slider's proportion of length, 0 for a value that is no number.
float proportionOf (juce::Slider& slider)
{
    const double p = slider.valueToProportionOfLength (slider.getValue());
    // Clamped to 0..1 so the progress line and the knob stay inside their tracks.
    return std::isfinite (p) ? (float) juce::jlimit (0.0, 1.0, p) : 0.0f;
}

void drawVertical (juce::Graphics& g, float x, float y, float w, float h, float sliderPos, juce::Slider& slider)
{
    const bool enabled = slider.isEnabled();
    // k scales the alpha of the colours; a disabled slider draws at 45 %.
    const float k = enabled ? 1.0f : 0.45f;
    const auto fill = withAlphaFactor (enabled ? Palette::lime : Palette::limeDim, k);
    const auto& props = slider.getProperties();
    // The mere presence of these properties switches the style; their values are not read.
    const bool mixStrip = props.contains ("mixStrip");
    const bool pod = props.contains ("podThumb");

    const float cx = x + w / 2.0f;
    // The track is 22 % of the width but at least 5 px; on a 40 px slider it is 8.8, which whole
    // rounds to 9.
    const float trackW = std::max (w * 0.22f, 5.0f);
    const auto track = whole (cx - trackW / 2.0f, y, trackW, h);
    const float ty = clampedOr (sliderPos, y, y + h);
    // Mixer strips draw no track, only the cap.
    if (!mixStrip)
    {
        g.setColour (withAlphaFactor (Palette::shadow, k));
        g.fillRect (track);
        // The fill runs from the cap down to the bottom, and only when more than 2 px remain, so
        // it stays inside the track's 1 px border.
        if ((y + h) - ty > 2.0f)
        {
            g.setColour (fill);
            g.fillRect (track.getX() + 1.0f, ty + 1.0f, std::max (trackW - 2.0f, 0.0f), std::max (y + h - ty - 2.0f, 0.0f));
        }
        drawBevel (g, track, false, k);
    }

    // Cap height is 12 for a pod thumb, 20 for a mixer strip, else half the width but at least 7.
    const float capH = pod ? 12.0f : mixStrip ? 20.0f : std::max (w / 2.0f, 7.0f);
    float capW = w - 2.0f;
    if (pod)
        capW = track.getWidth() + 16.0f;
    else if (mixStrip && props.contains ("mixCapW") && std::isfinite ((double) props["mixCapW"]))
        capW = (float) (double) props["mixCapW"];
    // The cap is never wider than the slider less 2 px, whichever rule gave its width.
    capW = std::min (capW, w - 2.0f);
    const auto cap = whole (cx - capW / 2.0f, ty - capH / 2.0f, capW, capH);
    g.setColour (withAlphaFactor (Palette::control, k));
    g.fillRect (cap);
    drawBevel (g, cap, true, k);

    // A muted mixer strip loses the centre line; an absent "muted" property reads as false.
    if (!(mixStrip && (bool) props["muted"]))
    {
        g.setColour (fill);
        g.fillRect (cap.getX() + 2.0f, cap.getY() + cap.getHeight() / 2.0f - 0.5f, cap.getWidth() - 4.0f, 1.0f);
    }
}

void drawHorizontal (juce::Graphics& g, float x, float y, float w, float h, float sliderPos, juce::Slider& slider)
{
    const bool enabled = slider.isEnabled();
    const float k = enabled ? 1.0f : 0.45f;
    const auto fill = withAlphaFactor (enabled ? Palette::lime : Palette::limeDim, k);

    // The track is 30 % of the height, at least 5 px, centred vertically.
    const float th = std::max (h * 0.3f, 5.0f);
    const auto track = whole (x, y + h / 2.0f - th / 2.0f, w, th);
    g.setColour (withAlphaFactor (Palette::shadow, k));
    g.fillRect (track);
    const float position = clampedOr (sliderPos, x, x + w);
    const float f = position - x;
    // Horizontal sliders fill from the left edge up to the thumb, again only past 2 px.
    if (f > 2.0f)
    {
        g.setColour (fill);
        g.fillRect (track.getX() + 1.0f, track.getY() + 1.0f, std::max (f - 2.0f, 0.0f), std::max (th - 2.0f, 0.0f));
    }
    drawBevel (g, track, false, k);

    // The thumb is 34 % of the height, at least 7 px, with a 1 px line marking its centre.
    const float tw = std::max (h * 0.34f, 7.0f);
    const auto thumb = whole (position - tw / 2.0f, y + 1.0f, tw, h - 2.0f);
    g.setColour (withAlphaFactor (Palette::control, k));
    g.fillRect (thumb);
    drawBevel (g, thumb, true, k);
    g.setColour (fill);
    g.fillRect (thumb.getX() + thumb.getWidth() / 2.0f - 0.5f, thumb.getY() + 2.0f, 1.0f, thumb.getHeight() - 4.0f);
}

void drawTileBar (juce::Graphics& g, float x, float y, float w, float h, juce::Slider& slider)
{
    const float k = slider.isEnabled() ? 1.0f : 0.45f;
    const float p = proportionOf (slider);
    const juce::Rectangle<float> area (x, y, w, h);
    g.setColour (withAlphaFactor (Palette::shadow, k));
    g.fillRect (area);
    drawBevel (g, area, false, k);

    g.setColour (withAlphaFactor (Palette::screen.interpolatedWith (Palette::limeDim, 0.8f), k));
    // A 2 px line along the bottom, dim over the full width and lit for the proportion; floor
    // keeps it on whole pixels, so 0.5 of a 100 px bar lights 49.
    g.fillRect (x + 1.0f, y + h - 3.0f, w - 2.0f, 2.0f);
    g.setColour (withAlphaFactor (Palette::lime, k));
    g.fillRect (x + 1.0f, y + h - 3.0f, std::floor ((w - 2.0f) * p), 2.0f);

    const juce::Rectangle<int> row (juce::roundToInt (x + 6.0f), juce::roundToInt (y), juce::roundToInt (std::max (w - 12.0f, 0.0f)),
                                    juce::roundToInt (h));
    // The name turns lime while hovered but not pressed.
    const bool hover = slider.isMouseOver() && !slider.isMouseButtonDown();
    g.setFont (sansFont (13.0f, juce::Font::bold));
    g.setColour (withAlphaFactor (hover ? Palette::lime : Palette::text, k));
    g.drawText (slider.getName(), row, juce::Justification::centredLeft, false);
    g.setFont (monoFont (13.0f, juce::Font::bold));
    g.setColour (withAlphaFactor (Palette::screenText, k));
    // The name sits left-aligned and the value right-aligned in the same row, 6 px in from each
    // side.
    g.drawText (slider.getTextFromValue (slider.getValue()), row, juce::Justification::centredRight, false);
}

void drawTileFader (juce::Graphics& g, float x, float y, float w, float h, juce::Slider& slider)
{
    const float k = slider.isEnabled() ? 1.0f : 0.45f;
    const float p = proportionOf (slider);
    const float cx = (float) juce::roundToInt (x + w / 2.0f);
    // The knob travels between 4 px below the top and 24 px above the bottom, and the last 14 px
    // hold the value text. With h 124, travel is 96, so p 0.5 puts the knob centre 48 px above
    // bottom.
    const float top = y + 4.0f, bottom = y + h - 24.0f, travel = bottom - top;
    const float cy = (float) juce::roundToInt (bottom - travel * p);

    for (int i = 0; i <= 10; ++i)
    {
        g.setColour (withAlphaFactor (Palette::textDim, (i % 5 == 0 ? 0.55f : 0.28f) * k));
        g.fillRect (x, std::floor (bottom - travel * (float) i / 10.0f), w, 1.0f);
    }

    g.setColour (withAlphaFactor (Palette::shadow, k));
    g.fillRect (cx - 2.0f, top - 2.0f, 4.0f, travel + 4.0f);
    g.setColour (withAlphaFactor (Palette::bevelLight, 0.35f * k));
    g.fillRect (cx - 3.0f, top - 2.0f, 1.0f, travel + 4.0f);
    g.fillRect (cx + 2.0f, top - 2.0f, 1.0f, travel + 4.0f);

    // The knob uses fixed colours, not the palette; the lambda forces full alpha and then applies
    // k.
    const auto fixed = [k] (juce::uint32 rgb) { return juce::Colour (0xff000000 | rgb).withAlpha (juce::jlimit (0.0f, 1.0f, k)); };
    // A dark disc set slightly lower than the knob gives it a shadow.
    g.setColour (juce::Colours::black.withAlpha (0.55f * k));
    g.fillEllipse (cx - 9.0f, cy - 7.5f, 18.0f, 18.0f);
    g.setGradientFill (juce::ColourGradient (fixed (0xe4e7ec), 0.0f, cy - 8.0f, fixed (0x6f757e), 0.0f, cy + 8.0f, false));
    g.fillEllipse (cx - 8.0f, cy - 8.0f, 16.0f, 16.0f);
    g.setGradientFill (juce::ColourGradient (fixed (0x8d939c), 0.0f, cy - 5.0f, fixed (0xd3d7dd), 0.0f, cy + 5.0f, false));
    g.fillEllipse (cx - 5.0f, cy - 5.0f, 10.0f, 10.0f);
    g.setColour (fixed (0x2c3037));
    g.drawEllipse (cx - 8.0f, cy - 8.0f, 16.0f, 16.0f, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.55f * k));
    g.fillEllipse (cx - 5.0f, cy - 6.0f, 4.0f, 2.5f);

    // The lime hover ring shows only on an enabled slider that is hovered and not pressed.
    if (slider.isMouseOver() && !slider.isMouseButtonDown() && slider.isEnabled())
    {
        g.setColour (Palette::lime);
        g.drawEllipse (cx - 9.5f, cy - 9.5f, 19.0f, 19.0f, 1.5f);
    }

    const auto text = slider.getTextFromValue (slider.getValue());
    // Light schemes draw the value in olive instead of screen text.
    g.setColour (withAlphaFactor (velmora::scheme::isLight ? Palette::olive : Palette::screenText, k));
    g.setFont (monoFont (tileFaderFontSize (text, w), juce::Font::bold));
    g.drawText (text, juce::Rectangle<int> {juce::roundToInt (x + 1.0f), juce::roundToInt (y + h - 14.0f), juce::roundToInt (w - 2.0f), 14},
                juce::Justification::centred, false);
}
} // namespace

float tileFaderFontSize (const juce::String& text, float width)
{
    // Steps down from 12 pt by 0.5 until the text fits within the width less 4 px, stopping at 9
    // pt even if it still overflows; if 12 and 11.5 are too wide but 11 fits, it returns 11.
    float s = 12.0f;
    while (s > 9.0f && monoFont (s, juce::Font::bold).getStringWidthFloat (text) > width - 4.0f)
        s -= 0.5f;
    return s;
}

void LookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                                    float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Only LinearVertical goes to drawVertical; LinearBarVertical and every other style go to
    // LookAndFeel_V4.
    if (style == juce::Slider::LinearVertical)
        drawVertical (g, (float) x, (float) y, (float) width, (float) height, sliderPos, slider);
    else if (style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearBar)
        drawHorizontal (g, (float) x, (float) y, (float) width, (float) height, sliderPos, slider);
    else
        LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

void TileLnf::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float, float, float,
                                juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // sliderPos and its bounds are unused here; the fader and the bar read the slider's value
    // directly.
    if (isVerticalStyle (style))
        drawTileFader (g, (float) x, (float) y, (float) width, (float) height, slider);
    else
        drawTileBar (g, (float) x, (float) y, (float) width, (float) height, slider);
}
} // namespace quorin
