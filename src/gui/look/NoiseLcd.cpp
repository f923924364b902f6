/*
 * Draws a noise spectrum curve and a decay trace, and turns two draggable nodes into pairs of
 * parameter values. The free functions map between plot coordinates and Hz or dB, and
 * noiseToneLevelAt and noiseDecayFocusAt invert the drawing for dragging. paint stores the plot
 * rectangle and places both node centres from modulated values, and the mouse handlers use that
 * stored geometry. A press hit-tests the centres and begins a gesture on the node's two slots.
 * Each drag moves a node position and writes both values through setFromNode, and release ends the
 * gestures.
 */
#include "gui/look/NoiseLcd.h"

#include "gui/look/Drawing.h"
#include "gui/look/Fonts.h"
#include "gui/look/Palette.h"

#include <cmath>

namespace velmora::lcd
{
using scheme::Palette;

namespace
{
constexpr float kNoiseLowHz = 30.0f;
constexpr float kNoiseSpan = 666.6667f; // up to 20 kHz
constexpr float kBottomDb = -54.0f;
constexpr float kRangeDb = 66.0f;
// Nodes are kept this far inside the plot edges; the literal 12 in the node formulas is twice this
// inset, so both must change together.
constexpr float kNodeInset = 6.0f;

// Indexed by type(), which clamps to 0..5, so six names are needed; index 5 is the one drawn
// dashed.
const char* const kTypeNames[] = {"White", "Pink", "Brown", "Blue", "Violet", "Crackle"};

// The lower bound wins where the range is empty (a plot narrower than two insets).
float clampLowWins (float v, float lo, float hi)
{
    return std::max (lo, std::min (hi, v));
}

float levelDb (float level01)
{
    // Zero or negative levels give -120 dB rather than minus infinity; 0.5 gives about -6.02 dB.
    return level01 > 0.0f ? 20.0f * std::log10 (level01) : -120.0f;
}

float toneX (float toneHz, juce::Rectangle<float> plot)
{
    // Tones below 30 Hz sit at the left edge; 1000 Hz lands at ln(33.3)/ln(666.7) ≈ 0.539 of the
    // width before the inset clamp.
    const float x = plot.getX() + std::log (std::max (toneHz, kNoiseLowHz) / kNoiseLowHz) / std::log (kNoiseSpan) * plot.getWidth();
    return clampLowWins (x, plot.getX() + kNodeInset, plot.getRight() - kNodeInset);
}
} // namespace

float noiseCurveDb (int type, float f, float fc, float focus)
{
    float tilt = 0.0f;
    switch (type)
    {
        // Pink falls 3 dB per octave about 1 kHz: -3 dB at 2 kHz, +3 dB at 500 Hz.
        case 1: tilt = -3.0f * std::log2 (f / 1000.0f); break;
        // Below 300 Hz the Brown tilt holds at -6 x log2(0.3) ≈ +10.4 dB; White and Crackle fall
        // to the default and stay flat.
        case 2: tilt = -6.0f * std::log2 (std::max (f, 300.0f) / 1000.0f); break;
        case 3: tilt = 3.0f * std::log2 (f / 1000.0f); break;
        case 4: tilt = 6.0f * std::log2 (f / 1000.0f); break;
        default: break;
    }
    const float q = juce::jlimit (0.0f, 1.0f, focus);
    // Damping falls from 1.414 at focus 0 to about 0.0495 at focus 1.
    const float d = 1.414f * std::pow (0.035f, q);
    // Band gain rises from 1 at focus 0 to about 3.82 at focus 1.
    const float g = std::pow (1.414f / d, 0.4f);
    const float a = f / std::max (fc, 20.0f);
    const float e = g * q * d * a;
    // At focus 0 this reduces to 1 / (1 + a^4), a second-order low-pass that is -3 dB at the tone.
    // At focus 1 it is a band-pass peaking at g^2, about +11.6 dB at the tone.
    const float m = (e * e + (1.0f - q) * (1.0f - q)) / ((a * d) * (a * d) + (1.0f - a * a) * (1.0f - a * a) + 1.0e-12f);
    // The 1e-9 keeps log10 finite when the magnitude is zero (focus 1 at f = 0), bottoming out
    // near -180 dB.
    return 20.0f * std::log10 (std::sqrt (m) + 1.0e-9f) + tilt;
}

float noiseFrequencyAt (float x, juce::Rectangle<float> plot)
{
    // The inverse of the x mapping with no clamping, so points outside the plot extrapolate beyond
    // 30 Hz..20 kHz.
    return kNoiseLowHz * std::pow (kNoiseSpan, (x - plot.getX()) / plot.getWidth());
}

float noiseLevelY (float db, juce::Rectangle<float> plot)
{
    // Non-finite dB is drawn at the bottom; -21 dB lands halfway up, since (-21 + 54) / 66 = 0.5.
    const float t = std::isfinite (db) ? juce::jlimit (0.0f, 1.0f, (db - kBottomDb) / kRangeDb) : 0.0f;
    return plot.getY() + plot.getHeight() - plot.getHeight() * t;
}

int noiseSegments (float plotWidth)
{
    // Zero, negative or non-finite widths give 8 segments; 300 px gives 150 segments.
    const int half = std::isfinite (plotWidth) && plotWidth > 0.0f ? (int) std::floor (plotWidth) / 2 : 0;
    return std::max (half, 8);
}

ToneAndLevel noiseToneLevelAt (juce::Point<float> node, juce::Rectangle<float> plot, int type, float focus,
                               juce::Range<float> toneRange, juce::Range<float> levelRange)
{
    // The width is floored at 1 px so a zero-size plot gives no division by zero. The tone is set
    // to the node's own frequency, so the curve is read at its centre (a = 1) unless toneRange
    // clips it.
    const float f = kNoiseLowHz * std::pow (kNoiseSpan, (node.x - plot.getX()) / std::max (plot.getWidth(), 1.0f));
    const float toneHz = toneRange.clipValue (f);
    // The dB at the node's height, the unclamped inverse of noiseLevelY.
    const float c = (plot.getHeight() + plot.getY() - node.y) * kRangeDb / std::max (plot.getHeight(), 1.0f) + kBottomDb;
    const float a = noiseCurveDb (type, f, toneHz, focus);
    // The curve plus levelDb(level) must equal c, so level = 10^((c - a)/20) in 0..1, then scaled
    // to 0..100. A node at -6 dB over a 0 dB curve gives about 50.1.
    const float level = levelRange.clipValue (juce::jlimit (0.0f, 1.0f, std::pow (10.0f, (c - a) / 20.0f)) * 100.0f);
    return {toneHz, level};
}

DecayAndFocus noiseDecayFocusAt (juce::Point<float> node, juce::Rectangle<float> plot)
{
    // u runs 0..1 between the left and right insets; on a 112 px wide plot, a node 56 px in gives
    // 50 / 100 = 0.5.
    const float u = juce::jlimit (0.0f, 1.0f, (node.x - plot.getX() - kNodeInset) / std::max (plot.getWidth() - 12.0f, 1.0f));
    const float v = juce::jlimit (0.0f, 1.0f, (node.y - plot.getY() - kNodeInset) / std::max (plot.getHeight() - 12.0f, 1.0f));
    // Focus is inverted so the top of the plot is 1.
    return {u, 1.0f - v};
}

NoiseLcd::NoiseLcd (juce::AudioProcessorValueTreeState& state, const juce::String& type, const juce::String& levelId,
                    const juce::String& toneId, const juce::String& focusId, const juce::String& decayId, const juce::String& on)
    : LcdBase (state), typeId (type), onId (on), ids{toneId, levelId, decayId, focusId}
{
    setInterceptsMouseClicks (true, false);
    watch (typeId);
    watch (onId);
    // ids is ordered tone, level, decay, focus to match Slot, not the constructor's argument
    // order.
    for (size_t slot = 0; slot < ids.size(); ++slot)
    {
        watch (ids[slot]);
        // A missing parameter leaves a null pointer and no attachment; every write goes through
        // attachment(), which then returns null and is skipped.
        if ((parameters[slot] = state.getParameter (ids[slot])) != nullptr)
            attachments[slot] = std::make_unique<GestureAttachment> (*parameters[slot], [this] (float) { repaint(); }, state.undoManager);
    }
}

NoiseLcd::~NoiseLcd()
{
    for (auto& a : attachments)
        a.reset();
}

int NoiseLcd::type() const
{
    // The rounded type is clamped, so 5.4 gives 5 and 7 also gives 5, keeping kTypeNames in
    // bounds.
    return juce::jlimit (0, 5, juce::roundToInt (value (typeId)));
}

std::array<NoiseLcd::Slot, 2> NoiseLcd::slotsOf (int node) const
{
    // Node 0 drives tone and level; any other node drives decay and focus.
    return node == 0 ? std::array<Slot, 2>{tone, level} : std::array<Slot, 2>{decay, focus};
}

void NoiseLcd::updateNodeCentres()
{
    const float toneHz = modulatedValue (ids[tone]);
    const float x = toneX (toneHz, plot);
    const float db = noiseCurveDb (type(), noiseFrequencyAt (x, plot), toneHz, modulatedValue (ids[focus]) * 0.01f)
                     + levelDb (modulatedValue (ids[level]) * 0.01f);
    // Because x is inset, the frequency read at x can differ from the tone when the tone is near
    // either end of the axis.
    centres[0] = {x, clampLowWins (noiseLevelY (db, plot), plot.getY() + kNodeInset, plot.getBottom() - kNodeInset)};

    // Decay is clamped to 0..1 so the node stays within the insets horizontally.
    const float decayP = juce::jlimit (0.0f, 1.0f, modulatedProportion (ids[decay]));
    const float focusP = modulatedProportion (ids[focus]);
    centres[1] = {plot.getX() + kNodeInset + decayP * (plot.getWidth() - 12.0f),
                  plot.getY() + kNodeInset + (1.0f - focusP) * (plot.getHeight() - 12.0f)};
}

void NoiseLcd::paint (juce::Graphics& g)
{
    const int t = type();
    const float lv = modulatedValue (ids[level]) * 0.01f;
    const float toneHz = modulatedValue (ids[tone]);
    const float focus01 = modulatedValue (ids[focus]) * 0.01f;
    // A decay at or above 4999 counts as hold and is drawn as a flat line instead of a falling
    // curve.
    const bool hold = modulatedValue (ids[decay]) >= 4999.0f;
    // The view is off when the switch is off or the level is zero; that dims the curve and shows
    // "off" in the header.
    const bool on = value (onId) > 0.5f && lv > 0.0f;

    // The plot from the latest paint is kept for hit-testing and dragging, so node centres are
    // placed only after it is set.
    plot = quorin::drawLcdFrame (g, getLocalBounds().toFloat(),
                                 juce::String::fromUTF8 ("NOISE  \xc2\xb7  ") + juce::String (kTypeNames[t]).toUpperCase(),
                                 on ? modulatedText (ids[level]) : juce::String ("off"), true);
    quorin::drawLcdGrid (g, plot, 6, 6);
    updateNodeCentres();
    const float x0 = plot.getX(), y0 = plot.getY(), w = plot.getWidth(), h = plot.getHeight();

    const int segments = noiseSegments (w);
    const float gainDb = levelDb (lv);
    juce::Path curve, area;
    // The fill area starts and ends on the bottom edge so the closed path covers everything under
    // the curve.
    area.startNewSubPath (x0, y0 + h);
    for (int i = 0; i <= segments; ++i)
    {
        const float p = (float) i / (float) segments;
        // Samples use the same logarithmic axis as noiseFrequencyAt, so the curve lines up with
        // the nodes.
        const juce::Point<float> point (x0 + w * p, noiseLevelY (noiseCurveDb (t, kNoiseLowHz * std::pow (kNoiseSpan, p), toneHz, focus01) + gainDb, plot));
        if (i == 0)
            curve.startNewSubPath (point);
        else
            curve.lineTo (point);
        area.lineTo (point);
    }
    area.lineTo (x0 + w, y0 + h);
    area.closeSubPath();

    g.setColour (Palette::lime.withAlpha ((juce::uint8) juce::roundToInt ((on ? 0.1f : 0.04f) * 255.0f)));
    g.fillPath (area);
    // Crackle is drawn as a dashed stroke, all other colours as a solid line.
    if (t == 5)
    {
        juce::Path dashed;
        const float pattern[] = {1.5f, 5.0f};
        juce::PathStrokeType (1.4f).createDashedStroke (dashed, curve, pattern, 2);
        g.setColour (Palette::screen.interpolatedWith (Palette::lime, on ? 0.95f : 0.4f));
        g.fillPath (dashed);
    }
    else
    {
        g.setColour (Palette::screen.interpolatedWith (Palette::lime, on ? 1.0f : 0.4f));
        g.strokePath (curve, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    juce::Path decayPath;
    decayPath.startNewSubPath (x0, y0 + 3.0f);
    if (hold)
        decayPath.lineTo (x0 + w, y0 + 3.0f);
    else
    {
        // The decay trace ends at the decay node's x, at least 2 px in from the left.
        const float xd = std::max (centres[1].x, x0 + 2.0f);
        for (int j = 1; j <= 24; ++j)
        {
            const float p = (float) j / 24.0f;
            // (1 - 0.001^p) / 0.999 runs from 0 to 1. At p = 0.5 the trace is about 0.969 of the
            // way down.
            decayPath.lineTo (x0 + (xd - x0) * p, y0 + 3.0f + (1.0f - std::pow (0.001f, p)) * (y0 + h - (y0 + 3.0f)) / 0.999f);
        }
    }
    g.setColour (Palette::screen.interpolatedWith (Palette::purpleLight, 0.75f));
    g.strokePath (decayPath, juce::PathStrokeType (1.2f));

    quorin::drawLcdFooter (g, plot, "30 Hz", "20 kHz");

    // A dragged node takes precedence over a hovered one.
    const int active = dragNode >= 0 ? dragNode : hoverNode;
    if (active >= 0)
    {
        const auto centre = centres[(size_t) active];
        g.setColour (Palette::screen.interpolatedWith (active == 0 ? Palette::lime : Palette::purpleLight, 0.45f));
        for (float y = y0; y < y0 + h; y += 5.0f)
            g.fillRect (centre.x, y, 1.0f, 2.0f);
        for (float x = x0; x < x0 + w; x += 5.0f)
            g.fillRect (x, centre.y, 2.0f, 1.0f);
    }
    // The active node is painted last so it and its readout sit above the other node.
    for (int n = 0; n < 2; ++n)
        if (n != active)
            paintNode (g, n, false);
    if (active >= 0)
    {
        paintNode (g, active, true);
        paintReadout (g, active);
    }
    quorin::drawScanlines (g, scanlineArea());
}

void NoiseLcd::paintNode (juce::Graphics& g, int node, bool active) const
{
    const auto colour = node == 0 ? Palette::lime : Palette::purpleLight;
    const bool dragged = node == dragNode;
    // Centres are rounded to whole pixels so the 1 px rectangles fall on pixel boundaries; the 13
    // px square masks the grid behind the node.
    const float bx = std::round (centres[(size_t) node].x), by = std::round (centres[(size_t) node].y);
    g.setColour (Palette::screen);
    g.fillRect (bx - 6.0f, by - 6.0f, 13.0f, 13.0f);
    g.setColour (colour);
    if (dragged)
        g.fillRect (bx - 5.0f, by - 5.0f, 11.0f, 11.0f);
    else
        g.drawRect (bx - 5.0f, by - 5.0f, 11.0f, 11.0f, 1.0f);
    const float tick = active ? 5.0f : 3.0f;
    g.fillRect (bx + 7.0f, by, tick, 1.0f);
    g.fillRect (bx - 6.0f - tick, by, tick, 1.0f);
    g.fillRect (bx, by + 7.0f, 1.0f, tick);
    g.fillRect (bx, by - 6.0f - tick, 1.0f, tick);
    g.setColour (dragged ? Palette::screen : colour);
    g.fillRect (bx - 1.0f, by - 1.0f, 3.0f, 3.0f);
}

void NoiseLcd::paintReadout (juce::Graphics& g, int node) const
{
    const juce::String text = node == 0 ? "Tone " + modulatedText (ids[tone]) + "   Level " + modulatedText (ids[level])
                                        : "Decay " + modulatedText (ids[decay]) + "   Focus " + modulatedText (ids[focus]);
    const auto font = quorin::sansFont (11.0f);
    // The box goes right of the node, flips left if it would cross the right edge, and is then
    // held at the plot's left edge. It goes above the node unless that crosses the top.
    const float bw = std::ceil (font.getStringWidthFloat (text)) + 10.0f;
    const auto centre = centres[(size_t) node];
    float x = centre.x + 10.0f;
    if (x + bw > plot.getRight())
        x = centre.x - 10.0f - bw;
    x = std::max (x, plot.getX());
    float y = centre.y - 19.0f;
    if (y < plot.getY())
        y = centre.y + 10.0f;

    g.setColour (Palette::panel);
    g.fillRect (x, y, bw, 16.0f);
    g.setColour (Palette::limeDim);
    g.drawRect (x, y, bw, 16.0f, 1.0f);
    g.setColour (Palette::text);
    g.setFont (font);
    g.drawText (text, juce::Rectangle<float> (x + 5.0f, y, bw - 10.0f, 16.0f), juce::Justification::centredLeft, false);
}

int NoiseLcd::hit (juce::Point<float> point) const
{
    const float d0 = point.getDistanceFrom (centres[0]), d1 = point.getDistanceFrom (centres[1]);
    // Ties go to node 0; anything 10 px or more from both centres is a miss.
    const int nearest = d1 < d0 ? 1 : 0;
    return std::min (d0, d1) < 10.0f ? nearest : -1;
}

void NoiseLcd::mouseMove (const juce::MouseEvent& e)
{
    const int target = hit (e.position);
    setMouseCursor (target >= 0 ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
    if (target != hoverNode)
    {
        hoverNode = target;
        repaint();
    }
}

void NoiseLcd::mouseExit (const juce::MouseEvent&)
{
    if (hoverNode >= 0)
    {
        hoverNode = -1;
        repaint();
    }
}

void NoiseLcd::mouseDown (const juce::MouseEvent& e)
{
    const int node = hit (e.position);
    if (node < 0)
        return;
    // A popup click passes the node's two parameter ids to the menu handler and starts no drag.
    if (e.mods.isPopupMenu())
    {
        if (onNodeMenu)
            onNodeMenu (node == 0 ? ids[tone] : ids[decay], node == 0 ? ids[level] : ids[focus]);
        return;
    }
    dragNode = node;
    // Dragging moves the node by mouse deltas from its centre, so grabbing it off-centre does not
    // make it jump.
    nodePosition = centres[(size_t) node];
    lastMouse = e.position;
    for (auto slot : slotsOf (node))
        if (auto* a = attachment (slot))
            a->beginGesture();
    repaint();
}

void NoiseLcd::mouseDrag (const juce::MouseEvent& e)
{
    // Drags are ignored before the first paint gives the plot a size.
    if (dragNode < 0 || !(plot.getWidth() > 0.0f && plot.getHeight() > 0.0f))
        return;
    const float speed = e.mods.isShiftDown() ? 0.2f : 1.0f;
    nodePosition += (e.position - lastMouse) * speed;
    lastMouse = e.position;
    // The node is clamped to the plot edges; the conversion functions clamp further at the insets.
    nodePosition = {juce::jlimit (plot.getX(), plot.getRight(), nodePosition.x), juce::jlimit (plot.getY(), plot.getBottom(), nodePosition.y)};
    setFromNode();
    repaint();
}

void NoiseLcd::setFromNode()
{
    if (dragNode == 1)
    {
        const auto values = noiseDecayFocusAt (nodePosition, plot);
        if (auto* a = attachment (decay))
            a->setValueAsPartOfGesture (parameters[decay]->convertFrom0to1 (values.decay));
        if (auto* a = attachment (focus))
            a->setValueAsPartOfGesture (parameters[focus]->convertFrom0to1 (values.focus));
        return;
    }
    // Fallback ranges apply when a parameter is missing.
    const auto toneRange = parameters[tone] != nullptr ? parameters[tone]->getNormalisableRange().getRange() : juce::Range<float> (20.0f, 20000.0f);
    const auto levelRange = parameters[level] != nullptr ? parameters[level]->getNormalisableRange().getRange() : juce::Range<float> (0.0f, 100.0f);
    // The level that meets the node is measured on the curve of the tone the node sets.
    const auto values = noiseToneLevelAt (nodePosition, plot, type(), value (ids[focus]) * 0.01f, toneRange, levelRange);
    if (auto* a = attachment (tone))
        a->setValueAsPartOfGesture (values.toneHz);
    if (auto* a = attachment (level))
        a->setValueAsPartOfGesture (values.level);
}

void NoiseLcd::mouseUp (const juce::MouseEvent& e)
{
    if (dragNode >= 0)
        for (auto slot : slotsOf (dragNode))
            if (auto* a = attachment (slot))
                a->endGesture();
    dragNode = -1;
    // Hover is recomputed at the release point, because the node may have moved away from the
    // cursor.
    hoverNode = hit (e.position);
    repaint();
}

void NoiseLcd::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        return;
    const int node = hit (e.position);
    if (node < 0)
        return;
    const auto slots = slotsOf (node);
    // Tone resets to 6000 Hz and level to 15; decay resets to 5000, which paint draws as hold, and
    // focus resets to 0.
    const float resets[2] = {node == 0 ? 6000.0f : 5000.0f, node == 0 ? 15.0f : 0.0f};
    for (size_t i = 0; i < 2; ++i)
        if (auto* a = attachment (slots[i]))
            a->setValueAsCompleteGesture (resets[i]);
    repaint();
}
} // namespace velmora::lcd
