/*
 * Draws an oscillator's attack-decay-sustain-release envelope on an LCD-style screen and lets the
 * user drag three nodes to edit it. oscEnvelopeXs maps the times onto a square-root axis, and
 * oscEnvelopeDrag inverts that mapping for the node being dragged, so drawing and editing share
 * one geometry. Each paint stores the plot rectangle and the node squares, and the mouse handlers
 * read those stored values, so hits and drags follow the last painted frame. A drag opens a
 * gesture on every attached parameter at mouseDown, writes the finite edit values during mouseDrag
 * and closes all gestures at mouseUp.
 */
#include "gui/look/OscEnvLcd.h"

#include "gui/look/Drawing.h"
#include "gui/look/EnvLcd.h"
#include "gui/look/Palette.h"

#include <cmath>
#include <limits>

namespace velmora::lcd
{
namespace
{
// Marks an edit field that the dragged node does not set; mouseDrag skips such fields through its
// isfinite test.
constexpr float kUnchanged = std::numeric_limits<float>::quiet_NaN();
constexpr int kCurveSteps = 20;

// Square root of the time's share of its full-scale length, clamped to 0..1, so short times get
// more room: 1250 ms of 5000 gives sqrt(0.25) = 0.5. A negative time clamps to 0.
float rootOf (float ms, float fullMs)
{
    return std::sqrt (juce::jlimit (0.0f, 1.0f, ms / fullMs));
}
} // namespace

OscEnvelopeXs oscEnvelopeXs (float attack, float decay, float release, juce::Rectangle<float> plot)
{
    // Each timed segment gets at most a quarter of the width; with a 400 px plot q is 100, so a
    // 1250 ms attack ends 50 px in.
    const float q = plot.getWidth() / 4.0f;
    OscEnvelopeXs xs{};
    xs.attackX = plot.getX() + rootOf (attack, 5000.0f) * q;
    xs.decayX = xs.attackX + rootOf (decay, 8000.0f) * q;
    // The sustain stretch has a fixed width of 0.75 q, so only the three times move the later
    // nodes.
    xs.sustainEndX = xs.decayX + 0.75f * q;
    xs.releaseX = xs.sustainEndX + rootOf (release, 10000.0f) * q;
    return xs;
}

OscEnvelopeEdit oscEnvelopeDrag (int node, juce::Point<float> mouse, juce::Rectangle<float> plot, float attack, float decay)
{
    // Every field starts as NaN, and all of them stay NaN when the plot has no area, e.g. before
    // the first paint has set it.
    OscEnvelopeEdit edit{kUnchanged, kUnchanged, kUnchanged, kUnchanged};
    if (!(plot.getWidth() > 0.0f && plot.getHeight() > 0.0f))
        return edit;
    const float q = plot.getWidth() / 4.0f;
    // Release is passed as 0 because only attackX and sustainEndX are needed here, and neither
    // depends on the release time.
    const auto xs = oscEnvelopeXs (attack, decay, 0.0f, plot);
    // Inverts rootOf: the mouse's distance past the segment start as a share of q, clamped and
    // squared. On a 400 px plot, a mouse 50 px past the start gives 0.25, i.e. 1250 ms of attack.
    auto travel = [&] (float from) { return juce::square (juce::jlimit (0.0f, 1.0f, (mouse.x - from) / q)); };
    if (node == 0)
        edit.attack = travel (plot.getX()) * 5000.0f;
    else if (node == 1)
    {
        edit.decay = travel (xs.attackX) * 8000.0f;
        // The decay node also sets the sustain level from the mouse height, scaled to percent.
        edit.sustain = envelopeLevelAt (mouse.y, plot) * 100.0f;
    }
    else if (node == 2)
        edit.release = travel (xs.sustainEndX) * 10000.0f;
    return edit;
}

OscEnvLcd::OscEnvLcd (juce::AudioProcessorValueTreeState& state, const juce::String& titleText, const juce::String& attackId,
                      const juce::String& decayId, const juce::String& sustainId, const juce::String& releaseId, juce::Colour accent)
    : LcdBase (state)
{
    // Clicks land on this component only, not on its children.
    setInterceptsMouseClicks (true, false);
    setParameters (attackId, decayId, sustainId, releaseId, accent, titleText);
}

OscEnvLcd::~OscEnvLcd() = default;

void OscEnvLcd::setParameters (const juce::String& attackId, const juce::String& decayId, const juce::String& sustainId,
                               const juce::String& releaseId, juce::Colour accent, const juce::String& titleText)
{
    title = titleText;
    accentColour = accent;
    // Slot order 0..3 is attack, decay, sustain, release; paint, mouseDrag and the node menu all
    // index ids and attachments by it.
    const juce::String* newIds[4] = {&attackId, &decayId, &sustainId, &releaseId};
    for (size_t slot = 0; slot < 4; ++slot)
    {
        attachments[slot].reset(); // ends a gesture the old parameter still has open
        ids[slot] = *newIds[slot];
        watch (ids[slot]);
        parameters[slot] = parameterState.getParameter (ids[slot]);
        // An id the state does not know leaves its slot without an attachment, and the mouse
        // handlers skip that slot.
        if (parameters[slot] != nullptr)
        {
            // Every change of the parameter repaints the screen.
            attachments[slot] = std::make_unique<GestureAttachment> (*parameters[slot], [this] (float) { repaint(); },
                                                                     parameterState.undoManager);
            if (dragNode >= 0)
                attachments[slot]->beginGesture();
        }
    }
    repaint();
}

juce::Path OscEnvLcd::envelopePath (float attack, float decay, float sustain, float release) const
{
    const auto xs = oscEnvelopeXs (attack, decay, release, plot);
    auto y = [this] (float v) { return envelopeLevelY (v, plot); };
    juce::Path path;
    path.startNewSubPath (plot.getX(), y (0.0f));
    path.lineTo (xs.attackX, y (1.0f));
    // Decay falls from 1 to the sustain level along (1 - s)(1 - p)^2 + s in kCurveSteps straight
    // pieces; at p = 0.5 with s = 0.5 that gives 0.625, steep at first and flattening toward the
    // sustain.
    for (int i = 1; i <= kCurveSteps; ++i)
    {
        const float p = (float) i / kCurveSteps;
        path.lineTo (xs.attackX + (xs.decayX - xs.attackX) * p, y ((1.0f - sustain) * juce::square (1.0f - p) + sustain));
    }
    path.lineTo (xs.sustainEndX, y (sustain));
    for (int i = 1; i <= kCurveSteps; ++i)
    {
        const float p = (float) i / kCurveSteps;
        // Release falls from the sustain level to 0 along the same squared shape, (1 - p)^2 s.
        path.lineTo (xs.sustainEndX + (xs.releaseX - xs.sustainEndX) * p, y (juce::square (1.0f - p) * sustain));
    }
    return path;
}

void OscEnvLcd::paint (juce::Graphics& g)
{
    // Sustain is held in percent and turned into a 0..1 level here; the three times stay in
    // milliseconds, as the full scales of rootOf expect.
    const float a = modulatedValue (ids[0]), d = modulatedValue (ids[1]), s = modulatedValue (ids[2]) * 0.01f,
                r = modulatedValue (ids[3]);
    const juce::String text = "A " + valueText (ids[0]) + "  D " + valueText (ids[1]) + "  S " + juce::String (juce::roundToInt (s * 100.0f))
                              + " %  R " + valueText (ids[3]);
    // plot is rewritten on every paint; envelopePath, mouseDrag and the node squares all depend on
    // it.
    plot = quorin::drawLcdFrame (g, getLocalBounds().toFloat(), title + juce::String::fromUTF8 ("  \xc2\xb7  envelope"), text, true);
    quorin::drawLcdGrid (g, plot, 8, 4);

    // Ghosts are drawn first so the active envelope lies over them; each reads its own four ids
    // the same way.
    for (const auto& ghost : ghostEnvelopes)
    {
        g.setColour (ghost.colour.withAlpha ((juce::uint8) 0x8c));
        g.strokePath (envelopePath (modulatedValue (ghost.attackId), modulatedValue (ghost.decayId),
                                    modulatedValue (ghost.sustainId) * 0.01f, modulatedValue (ghost.releaseId)),
                      juce::PathStrokeType (1.1f));
    }

    const auto path = envelopePath (a, d, s, r);
    const auto xs = oscEnvelopeXs (a, d, r, plot);
    // The fill area closes the curve back along the zero line from the release end.
    auto area = path;
    area.lineTo (xs.releaseX, envelopeLevelY (0.0f, plot));
    area.closeSubPath();
    g.setColour (accentColour.withAlpha ((juce::uint8) 0x14));
    g.fillPath (area);
    quorin::strokeGlow (g, path, accentColour, 1.6f, true);

    const juce::Point<float> centres[3] = {{xs.attackX, envelopeLevelY (1.0f, plot)},
                                           {xs.decayX, envelopeLevelY (s, plot)},
                                           {xs.releaseX, envelopeLevelY (0.0f, plot)}};
    for (int n = 0; n < 3; ++n)
    {
        // These 10 px squares are what mouseMove and mouseDown hit-test against, so a node can
        // only be hit after a paint has placed it.
        nodes[(size_t) n] = juce::Rectangle<float> (10.0f, 10.0f).withCentre (centres[n]);
        quorin::drawNode (g, centres[n].x, centres[n].y, 4.0f, accentColour, 1.0f);
        if (n == hoverNode || n == dragNode)
            drawActiveNodeRing (g, nodes[(size_t) n]);
    }

    quorin::drawLcdFooter (g, plot, "attack | decay", "hold | release");
    quorin::drawScanlines (g, scanlineArea());
}

void OscEnvLcd::mouseMove (const juce::MouseEvent& e)
{
    // A negative result means no node is under the pointer; the screen repaints only when the
    // hovered node changes.
    const int target = hitNodeSquare (nodes.data(), 3, e.position, 4.0f);
    if (target != hoverNode)
    {
        hoverNode = target;
        repaint();
    }
}

void OscEnvLcd::mouseExit (const juce::MouseEvent&)
{
    if (hoverNode >= 0)
    {
        hoverNode = -1;
        repaint();
    }
}

void OscEnvLcd::mouseDown (const juce::MouseEvent& e)
{
    const int node = hitNodeSquare (nodes.data(), 3, e.position, 4.0f);
    if (node < 0)
        return;
    if (e.mods.isPopupMenu())
    {
        // Node 0 offers the attack id, node 1 the decay id plus the sustain id, and node 2 the
        // release id; only node 1 passes a second id.
        if (onNodeMenu)
            onNodeMenu (ids[node == 0 ? 0 : node == 1 ? 1 : 3], node == 1 ? ids[2] : juce::String());
        return;
    }
    dragNode = node;
    // Gestures open on all four parameters, not just the node's own, so any slot the drag may
    // write is inside a gesture.
    for (auto& attachment : attachments)
        if (attachment != nullptr)
            attachment->beginGesture();
    repaint();
}

void OscEnvLcd::mouseDrag (const juce::MouseEvent& e)
{
    if (dragNode < 0)
        return;
    // The drag works from the plain value of attack and decay, while paint draws from
    // modulatedValue.
    const auto edit = oscEnvelopeDrag (dragNode, e.position, plot, value (ids[0]), value (ids[1]));
    const float values[4] = {edit.attack, edit.decay, edit.sustain, edit.release};
    // NaN fields are the ones the node leaves alone, so only the dragged node's parameters change.
    for (size_t slot = 0; slot < 4; ++slot)
        if (attachments[slot] != nullptr && std::isfinite (values[slot]))
            attachments[slot]->setValueAsPartOfGesture (values[slot]);
}

void OscEnvLcd::mouseUp (const juce::MouseEvent&)
{
    if (dragNode < 0)
        return;
    for (auto& attachment : attachments)
        if (attachment != nullptr)
            attachment->endGesture();
    // Clearing dragNode after the gestures end also tells setParameters that no drag is open.
    dragNode = -1;
    repaint();
}
} // namespace velmora::lcd
