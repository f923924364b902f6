/*
 * Draws the look and feel's rotary knob as about twenty stacked layers, painted back to front:
 * shadows, groove, scale, bezel, rim, face, brushed rings, value arc, detent, hover tint, pointer
 * and drag ring. knobSizes derives every radius from the slider box, and the free helpers give
 * ring paths, polar points, glints and the tests that drop fine detail on small or low-resolution
 * knobs. Disabled knobs draw every layer at 0.4 of its alpha and without the glow layers.
 * Hairlines use one physical pixel, taken from the context's scale.
 */
#include "gui/look/Drawing.h"
#include "gui/look/LookAndFeel.h"
#include "gui/look/Palette.h"

#include <cmath>
#include <cstdint>

namespace quorin
{
using velmora::scheme::Palette;

namespace
{
// Alpha is clamped because callers pass products of factors that could otherwise leave 0..1.
juce::Colour whiteAt (float a)
{
    return juce::Colours::white.withAlpha (juce::jlimit (0.0f, 1.0f, a));
}

juce::Colour blackAt (float a)
{
    return juce::Colours::black.withAlpha (juce::jlimit (0.0f, 1.0f, a));
}

void strokeCircle (juce::Graphics& g, float cx, float cy, float r, float width)
{
    if (r > 0.0f)
        g.drawEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r, width);
}

void fillCircle (juce::Graphics& g, float cx, float cy, float r)
{
    if (r > 0.0f)
        g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);
}

// Angle 0 points straight up and angles grow clockwise, the same convention addCentredArc and the
// slider's start and end angles use.
juce::Point<float> polar (float cx, float cy, float r, float a)
{
    return {cx + r * std::sin (a), cy - r * std::cos (a)};
}

void strokeArc (juce::Graphics& g, float cx, float cy, float r, float from, float to, juce::Colour colour, float width)
{
    // Written as a negated comparison so that a NaN radius also draws nothing.
    if (!(r > 0.0f))
        return;
    juce::Path arc;
    arc.addCentredArc (cx, cy, r, r, 0.0f, from, to, true);
    g.setColour (colour);
    g.strokePath (arc, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void strokeRadial (juce::Graphics& g, float cx, float cy, float a, float r0, float r1, float width, bool rounded)
{
    juce::Path line;
    line.startNewSubPath (polar (cx, cy, r0, a));
    line.lineTo (polar (cx, cy, r1, a));
    // Rounded radials get round caps that extend past both ends by half the width; square ones end
    // exactly at r0 and r1.
    g.strokePath (line, juce::PathStrokeType (width, rounded ? juce::PathStrokeType::curved : juce::PathStrokeType::mitered,
                                              rounded ? juce::PathStrokeType::rounded : juce::PathStrokeType::butt));
}

// A band between two radii filled with a three-stop diagonal gradient.
void fillBand (juce::Graphics& g, float cx, float cy, float outer, float inner, float spread, juce::Colour c0, juce::Colour c1,
               juce::Colour c2)
{
    // The gradient runs from the top-left to the bottom-right corner of a square of half-side
    // spread, with c1 at its middle.
    juce::ColourGradient gradient (c0, cx - spread, cy - spread, c2, cx + spread, cy + spread, false);
    gradient.addColour (0.5, c1);
    g.setGradientFill (gradient);
    g.fillPath (ringPath (cx, cy, outer, std::max (inner, 0.0f)));
}

// A linear congruential step; unsigned arithmetic wraps modulo 2^32, so the sequence depends only
// on the seed.
std::uint32_t nextRandom (std::uint32_t& x)
{
    x = x * 1664525u + 1013904223u;
    return x;
}

float unitOf (std::uint32_t x)
{
    // The top 24 bits over 2^24 give a value in [0, 1) that never reaches 1.
    return (float) (x >> 8) / 16777216.0f;
}
} // namespace

// Worked example for a 60 x 60 box at the origin: wi = hi = 52, R = 26, centre (30, 30), line
// width L = 3.12, bezel radius K = 18.72, face radius F = 13.48, track radius A = 22.88. A box of
// 8 px or less gives R = 0 and so a negative K, which the painter treats as nothing to draw.
KnobSizes knobSizes (float x, float y, float w, float h)
{
    KnobSizes s;
    const float wi = std::max (w - 8.0f, 0.0f), hi = std::max (h - 8.0f, 0.0f);
    s.R = std::min (wi, hi) * 0.5f;
    s.cx = x + 4.0f + wi / 2.0f;
    s.cy = y + 4.0f + hi / 2.0f;
    // The floors (2.5 px line, 6 px between rim and track) keep small knobs legible; they make K
    // negative once R falls below 6.
    s.L = std::max (s.R * 0.12f, 2.5f);
    s.K = s.R - std::max (s.R * 0.28f, 6.0f);
    s.F = s.K * 0.72f;
    s.A = s.R - std::max (s.L, 2.0f);
    return s;
}

bool isBipolar (const juce::var& bipolarProperty, double minimum, double maximum)
{
    // An explicit bipolar property always wins. Otherwise a range counts as bipolar only when it
    // is centred on zero: -12..12 is bipolar, while -12..6 and 0..1 are not. The tolerance scales
    // with the span, with a floor of 1.
    if (!bipolarProperty.isVoid())
        return (bool) bipolarProperty;
    return minimum < 0.0 && std::abs (minimum + maximum) < std::max (maximum - minimum, 1.0) * 0.000001;
}

bool hasBezelGrooves (const KnobSizes& sizes, float physicalScale)
{
    // The bezel band is 0.28 K wide; for K = 18.72 that is 5.24 px, so grooves appear at a scale
    // of 2 (10.5 physical px) but not at 1.
    return (sizes.K - sizes.F) * physicalScale >= 8.0f;
}

int textureRingCount (float R, float F, float physicalScale)
{
    // Allows about one ring per three physical pixels of face radius, capped at three times a
    // count that grows with R. For R = 26, F = 13.48: n = 8, giving 4 rings at scale 1 and 8 at
    // scale 2. Under one ring, or NaN, gives 0.
    const int n = R < 14.0f ? 3 : R < 20.0f ? 5 : R < 40.0f ? 8 : 12;
    const float perRing = F * physicalScale / 3.0f;
    if (!(perRing >= 1.0f))
        return 0;
    return (int) std::min (std::floor (perRing), (float) (3 * n));
}

juce::Path ringPath (float cx, float cy, float outerRadius, float innerRadius)
{
    juce::Path p;
    if (outerRadius > 0.0f)
        p.addEllipse (cx - outerRadius, cy - outerRadius, 2.0f * outerRadius, 2.0f * outerRadius);
    if (innerRadius > 0.0f)
        p.addEllipse (cx - innerRadius, cy - innerRadius, 2.0f * innerRadius, 2.0f * innerRadius);
    // Even-odd filling turns the inner ellipse into a hole; a non-positive inner radius leaves a
    // full disc.
    p.setUsingNonZeroWinding (false);
    return p;
}

void drawKnobGlints (juce::Graphics& g, float cx, float cy, float r, float a, float alpha)
{
    if (!(r > 0.0f))
        return;
    // Two soft radial highlights sit on either side of angle a, each a gradient fading to
    // transparent at 0.58 r.
    for (float angle : {a + 1.5708f, a - 1.5708f})
    {
        const auto p = polar (cx, cy, 0.42f * r, angle);
        g.setGradientFill (juce::ColourGradient (whiteAt (alpha), p.x, p.y, whiteAt (0.0f), p.x + 0.58f * r, p.y, true));
        fillCircle (g, p.x, p.y, 0.58f * r);
    }
}

void LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position, float start,
                                    float end, juce::Slider& slider)
{
    const auto s = knobSizes ((float) x, (float) y, (float) width, (float) height);
    const float R = s.R, L = s.L, K = s.K, F = s.F, A = s.A, cx = s.cx, cy = s.cy;
    // Also returns for a NaN radius, as the comparison fails for NaN.
    if (!(K > 0.0f))
        return;

    const bool enabled = slider.isEnabled();
    const bool dragging = enabled && slider.isMouseButtonDown();
    const bool hover = enabled && !dragging && slider.isMouseOver();
    const float t = enabled ? 1.0f : 0.4f;
    const auto accent = adaptColour (slider.findColour (juce::Slider::rotarySliderOutlineColourId));
    const auto dimAccent = accent.interpolatedWith (Palette::screen, 0.55f);
    // The scale is clamped so a context reporting 0 or a huge factor cannot make px infinite or
    // vanishing.
    const float scale = juce::jlimit (0.5f, 4.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const float px = 1.0f / scale;
    const float span = end - start;
    const auto& props = slider.getProperties();
    const bool bipolar = isBipolar (props["bipolar"], slider.getMinimum(), slider.getMaximum());
    const auto scaleColour = Palette::bevelLight.brighter (0.2f);

    // 1, 2: shadows.
    if (enabled)
    {
        // The drop shadow spreads to 1.15 K and is skipped for disabled knobs.
        g.setGradientFill (juce::ColourGradient (blackAt (0.28f), cx, cy, blackAt (0.0f), cx + 1.15f * K, cy, true));
        fillCircle (g, cx, cy, 1.15f * K);
    }
    const float e = std::max (R * 0.06f, 2.0f);
    {
        juce::ColourGradient gradient (blackAt (0.55f * t), cx, cy, blackAt (0.0f), cx + K + e, cy, true);
        // The stop at K / (K + e) keeps the contact shadow at full darkness up to the knob's edge,
        // then fades it out over the e px beyond.
        gradient.addColour (K / (K + e), blackAt (0.55f * t));
        g.setGradientFill (gradient);
        g.fillPath (ringPath (cx, cy, K + e, K - 0.5f));
    }

    // 3, 4: groove.
    const auto screen = Palette::screen;
    // The groove is the screen colour at 80 % of each channel; the channels are truncated, not
    // rounded.
    const auto groove = juce::Colour ((juce::uint8) (screen.getRed() * 0.8f), (juce::uint8) (screen.getGreen() * 0.8f),
                                      (juce::uint8) (screen.getBlue() * 0.8f), screen.getAlpha());
    strokeArc (g, cx, cy, A, start, end, withAlphaFactor (groove, t), 1.9f * L);
    {
        juce::Path highlight;
        highlight.addCentredArc (cx, cy, A + 0.75f * L, A + 0.75f * L, 0.0f, start, end, true);
        g.setColour (whiteAt (0.06f * t));
        g.strokePath (highlight, juce::PathStrokeType (px, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    // 5, 6: scale and top mark.
    if (R >= 20.0f)
    {
        // Eleven ticks from start to end, drawn only for R of at least 20; ticks 0, 5 and 10 are
        // longer and thicker.
        for (int i = 0; i <= 10; ++i)
        {
            const bool major = i % 5 == 0;
            const float half = (major ? 0.5f : 0.34f) * L;
            g.setColour (withAlphaFactor (scaleColour, major ? 0.9f * t : 0.55f * t));
            strokeRadial (g, cx, cy, start + (float) i / 10.0f * span, A - half, A + half, major ? 1.4f : 1.0f, false);
        }
    }
    const float m = std::max (R * 0.05f, 1.5f);
    g.setColour (withAlphaFactor (scaleColour, t));
    // The top mark is a bar L tall, centred on the track at its uppermost point, and it is drawn
    // at every size.
    g.fillRect (cx - m / 2.0f, cy - A - L / 2.0f, m, L);

    // 7, 8: bezel with its glints and grooves.
    {
        juce::ColourGradient gradient (withAlphaFactor (Palette::knobFace.brighter (0.55f), t), cx - 0.75f * K, cy - 0.75f * K,
                                       withAlphaFactor (Palette::knobFace.darker (0.4f), t), cx + 0.75f * K, cy + 0.75f * K, false);
        gradient.addColour (0.5, withAlphaFactor (Palette::knobFace.brighter (0.1f), t));
        g.setGradientFill (gradient);
        const auto bezel = ringPath (cx, cy, K, F);
        g.fillPath (bezel);

        // The clip is restored at the end of the block, so the glints and grooves stay inside the
        // bezel ring only.
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (bezel);
        drawKnobGlints (g, cx, cy, K, -0.785f, 0.09f * t);
        if (hasBezelGrooves (s, scale))
        {
            const float radii[] = {0.25f, 0.54f, 0.83f};
            const juce::Colour colours[] = {whiteAt (0.06f * t), blackAt (0.1f * t), whiteAt (0.06f * t)};
            for (int i = 0; i < 3; ++i)
            {
                g.setColour (colours[i]);
                // Three hairlines at 25, 54 and 83 % of the way across the bezel band, light,
                // dark, light.
                strokeCircle (g, cx, cy, F + (K - F) * radii[i], px);
            }
        }
    }

    // 9, 10: rim.
    fillBand (g, cx, cy, K, K - std::max (R * 0.065f, 2.5f), 0.7f * K, withAlphaFactor (Palette::bevelLight.brighter (0.15f), t),
              withAlphaFactor (Palette::knobFace.darker (0.25f), t), blackAt (0.55f * t));
    g.setColour (whiteAt (0.28f * t));
    strokeCircle (g, cx, cy, K - px, px);
    g.setColour (Palette::shadow.withAlpha (juce::jlimit (0.0f, 1.0f, 0.9f * t)));
    strokeCircle (g, cx, cy, K, px);

    // 11 to 13: face.
    g.setColour (withAlphaFactor (Palette::knobFace.brighter (0.12f), t));
    fillCircle (g, cx, cy, F);
    g.setGradientFill (juce::ColourGradient (whiteAt (0.08f * t), cx - 0.45f * F, cy - 0.45f * F, whiteAt (0.0f), cx + 0.55f * F,
                                             cy + 0.55f * F, true));
    fillCircle (g, cx, cy, F);
    drawKnobGlints (g, cx, cy, F, -0.785f, 0.1f * t);

    // 14: brushed rings, the same for every paint of a knob of this size.
    const int rings = textureRingCount (R, F, scale);
    // The seed depends only on R rounded to a quarter pixel, so every paint of a knob of this size
    // draws the same rings.
    std::uint32_t random = (std::uint32_t) juce::roundToInt (R * 4.0f) ^ 0x9e3779b9u;
    for (int i = 0; i < rings; ++i)
    {
        const float u = unitOf (nextRandom (random));
        // Ring i lies in its own 1/rings slice of 0.82 F, jittered by up to 0.8 of the slice and
        // lifted by 0.14 F, so the radii stay ordered between 0.14 F and 0.96 F. Odd rings are
        // dark and even rings light.
        const float radius = ((u * 0.8f + (float) i) * 0.82f / (float) rings + 0.14f) * F;
        const float z = unitOf (nextRandom (random));
        g.setColour ((i % 2) == 1 ? blackAt ((z * 0.05f + 0.04f) * 0.75f * t) : whiteAt ((z * 0.035f + 0.025f) * 0.75f * t));
        strokeCircle (g, cx, cy, radius, px);
    }

    // 15, 16: face edge.
    const float faceBand = std::max (R * 0.055f, 1.5f);
    fillBand (g, cx, cy, F, F - faceBand, 0.7f * F, withAlphaFactor (Palette::bevelLight.brighter (0.3f), t),
              withAlphaFactor (Palette::knobFace.darker (0.15f), t), blackAt (0.5f * t));
    g.setColour (blackAt (0.6f * t));
    strokeCircle (g, cx, cy, F - faceBand, px);
    g.setColour (withAlphaFactor (Palette::knobFace.darker (0.7f), t));
    strokeCircle (g, cx, cy, F, px);
    g.setColour (whiteAt (0.25f * t));
    strokeCircle (g, cx, cy, F - px, px);

    // 17: value arc (none for a value that is no number).
    const float theta = start + position * span;
    const float origin = bipolar ? (start + end) / 2.0f : start;
    const bool valueKnown = std::isfinite (theta);
    // Arcs shorter than 0.001 rad are skipped, so a value sitting at its origin draws no arc.
    if (valueKnown && std::abs (theta - origin) > 0.001f)
    {
        // Only the negative side of a bipolar knob uses the second colour.
        const auto P = bipolar && theta < origin ? Palette::purpleLight : accent;
        const auto D = enabled ? P : dimAccent;
        const float from = std::min (theta, origin), to = std::max (theta, origin);
        if (enabled)
        {
            // Two wide translucent strokes form a glow that strengthens from idle to hover to
            // drag.
            const float glow = dragging ? 0.26f : hover ? 0.2f : 0.12f;
            strokeArc (g, cx, cy, A, from, to, P.withAlpha (glow * 0.55f), 2.2f * L);
            strokeArc (g, cx, cy, A, from, to, P.withAlpha (glow), 1.45f * L);
        }
        // The solid arc is three strokes, each narrower than the last: a dark edge, the body, and
        // a pale core.
        strokeArc (g, cx, cy, A, from, to, withAlphaFactor (D.darker (0.45f), t), L);
        strokeArc (g, cx, cy, A, from, to, withAlphaFactor (D, t), 0.72f * L);
        strokeArc (g, cx, cy, A, from, to, withAlphaFactor (D.interpolatedWith (juce::Colours::white, 0.55f), t), 0.26f * L);
    }

    // 18: detent mark.
    const auto& detent = props["detPos"];
    if (!detent.isVoid())
    {
        // The detPos property is a proportion of the travel and is clamped to 0..1; detSilent
        // switches the mark to a muted colour.
        const float p = (float) (double) detent;
        if (std::isfinite (p))
        {
            const float angle = start + juce::jlimit (0.0f, 1.0f, p) * span;
            g.setColour ((bool) props["detSilent"] ? withAlphaFactor (Palette::bevelLight, 0.6f * t) : withAlphaFactor (accent, t));
            strokeRadial (g, cx, cy, angle, A - 1.15f * L, A + 1.15f * L, std::max (R * 0.07f, 1.5f), true);
        }
    }

    // 19: face tint.
    if (dragging || hover)
    {
        g.setColour (whiteAt (dragging ? 0.1f : 0.06f));
        fillCircle (g, cx, cy, F);
    }

    // 20: pointer.
    if (valueKnown)
    {
        const float pm = std::max (R * 0.075f, 1.8f);
        const float r0 = 0.45f * F, r1 = 0.97f * K;
        g.setColour (blackAt (0.55f * t));
        // The pointer's shadow is offset by one logical pixel down and to the right.
        strokeRadial (g, cx + 1.0f, cy + 1.0f, theta, r0, r1, pm + 1.0f, true);
        if (enabled)
        {
            // A fixed alpha of 41 out of 255.
            g.setColour (accent.withAlpha ((juce::uint8) 41));
            strokeRadial (g, cx, cy, theta, r0, r1, 2.0f * pm, true);
        }
        const auto pointer = withAlphaFactor (enabled ? accent : dimAccent, t);
        g.setColour (pointer);
        strokeRadial (g, cx, cy, theta, r0, r1, pm, true);
        g.setColour (withAlphaFactor ((enabled ? accent : dimAccent).interpolatedWith (juce::Colours::white, 0.5f), t));
        // The highlight core is inset by 0.3 pm at each end so it stays inside the pointer stroke.
        strokeRadial (g, cx, cy, theta, r0 + 0.3f * pm, r1 - 0.3f * pm, 0.4f * pm, true);
    }

    // 21: drag ring.
    if (dragging)
    {
        g.setColour (accent.withAlpha ((juce::uint8) 41));
        // The ring sits just outside the bezel and is 5 px wide.
        strokeCircle (g, cx, cy, K + 2.5f, 5.0f);
    }
}
} // namespace quorin
