/*
 * Draws the amp and filter ADSR envelopes on one linear time axis, together with the attack and
 * decay of both mod envelopes, and lets the three corner nodes of the amp and filter curves be
 * dragged or right-clicked. Paint stores the plot, the time span and the node squares. The mouse
 * handlers read them back, so hit testing and drag mapping follow the last painted layout. A press
 * on a node begins gestures on all four parameters of its envelope through the attachments. Each
 * drag writes only the values envelopeDrag sets, and release ends all four gestures.
 */
#include "gui/look/EnvLcd.h"

#include "gui/look/Drawing.h"
#include "gui/look/Palette.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora::lcd
{
using scheme::Palette;

namespace
{
// NaN marks an AdsrEdit field that a drag leaves alone; mouseDrag writes only finite fields.
constexpr float kUnset = std::numeric_limits<float>::quiet_NaN();
// Line segments per curved stage.
constexpr int kSteps = 24;

// Amp ids come first, then filter ids, each in attack, decay, sustain, release order. envelopeId
// indexes envelope × 4 + slot, and this slot order matches AdsrEdit's fields.
const juce::String kEnvelopeIds[8] = {"attack", "decay", "sustain", "release", "f_attack", "f_decay", "f_sustain", "f_release"};

struct Adsr
{
    float a, d, s, r;
};

juce::Path adsrPath (const Adsr& e, float power, float timeSpan, juce::Rectangle<float> plot)
{
    // Maps a time in ms linearly across the plot width.
    auto x = [&] (float t) { return plot.getX() + t / timeSpan * plot.getWidth(); };
    auto y = [&] (float v) { return envelopeLevelY (v, plot); };
    juce::Path path;
    path.startNewSubPath (x (0.0f), y (0.0f));
    for (int i = 1; i <= kSteps; ++i)
    {
        const float p = (float) i / kSteps;
        // The attack rises as p^(1/power), so powers above 1 bow upward; with power 2 the level is
        // about 0.71 halfway through the attack.
        path.lineTo (x (e.a * p), y (std::pow (p, 1.0f / power)));
    }
    for (int i = 1; i <= kSteps; ++i)
    {
        const float p = (float) i / kSteps;
        // Decay falls from 1 to the sustain along (1 − p)^power.
        path.lineTo (x (e.a + e.d * p), y (std::pow (1.0f - p, power) * (1.0f - e.s) + e.s));
    }
    // A flat hold of kEnvelopeHoldMs at the sustain level comes before the release.
    path.lineTo (x (e.a + e.d + kEnvelopeHoldMs), y (e.s));
    for (int i = 1; i <= kSteps; ++i)
    {
        const float p = (float) i / kSteps;
        path.lineTo (x (e.a + e.d + kEnvelopeHoldMs + e.r * p), y (std::pow (1.0f - p, power) * e.s));
    }
    return path;
}

juce::Path attackDecayPath (float a, float d, float timeSpan, juce::Rectangle<float> plot)
{
    auto x = [&] (float t) { return plot.getX() + t / timeSpan * plot.getWidth(); };
    auto y = [&] (float v) { return envelopeLevelY (v, plot); };
    juce::Path path;
    path.startNewSubPath (x (0.0f), y (0.0f));
    // A linear rise to full level, then a fall to zero along (1 − p)^1.5; these envelopes have no
    // sustain or hold.
    for (int i = 1; i <= kSteps; ++i)
        path.lineTo (x (a * (float) i / kSteps), y ((float) i / kSteps));
    for (int i = 1; i <= kSteps; ++i)
        path.lineTo (x (a + d * (float) i / kSteps), y (std::pow (1.0f - (float) i / kSteps, 1.5f)));
    return path;
}

void strokeDashed (juce::Graphics& g, const juce::Path& path, float dash, float gap, juce::Colour colour)
{
    juce::Path dashed;
    const float pattern[] = {dash, gap};
    // The dashed stroke is produced as an outline, so it is filled rather than stroked.
    juce::PathStrokeType (1.0f).createDashedStroke (dashed, path, pattern, 2);
    g.setColour (colour);
    g.fillPath (dashed);
}
} // namespace

float envelopeLevelY (float v, juce::Rectangle<float> plot)
{
    // Level 1 sits at 94 % of the height above a baseline 1 px over the bottom; with y 0 and
    // height 100, level 0 maps to 99 and level 1 to 5.
    return plot.getY() + plot.getHeight() - v * plot.getHeight() * 0.94f - 1.0f;
}

float envelopeLevelAt (float y, juce::Rectangle<float> plot)
{
    // Inverse of envelopeLevelY; with the same plot, y 52 gives (100 − 1 − 52) / 94 = 0.5.
    return juce::jlimit (0.0f, 1.0f, (plot.getHeight() + plot.getY() - 1.0f - y) / (0.94f * plot.getHeight()));
}

float envelopeTimeSpan (const EnvelopeTimes& t)
{
    // The mod envelopes have no release but still count the hold. Example: an amp of 10 + 200 +
    // 400 + 300 = 910 ms as the longest gives a span of 955.5 ms.
    return 1.05f * std::max ({t.attack + t.decay + kEnvelopeHoldMs + t.release,
                              t.filterAttack + t.filterDecay + kEnvelopeHoldMs + t.filterRelease,
                              t.env1Attack + t.env1Decay + kEnvelopeHoldMs, t.env2Attack + t.env2Decay + kEnvelopeHoldMs});
}

AdsrEdit envelopeDrag (int node, juce::Point<float> mouse, juce::Rectangle<float> plot, float timeSpan, float attack, float decay)
{
    AdsrEdit edit{kUnset, kUnset, kUnset, kUnset};
    // Written as a negation so that NaN sizes or a NaN span also return the all-NaN edit.
    if (!(plot.getWidth() > 0.0f && plot.getHeight() > 0.0f && timeSpan > 0.0f))
        return edit;
    // The mouse's time, clamped to the axis.
    const float t = juce::jlimit (0.0f, timeSpan, (mouse.x - plot.getX()) / plot.getWidth() * timeSpan);
    // Node 0 sets the attack to the mouse time. Node 1 measures the decay from the end of the
    // attack and takes the sustain, in percent, from the height. Node 2 measures the release from
    // the end of the hold: attack 100, decay 200 and time 1000 give a release of 300 ms. Any other
    // node leaves every field NaN.
    if (node == 0)
        edit.attack = t;
    else if (node == 1)
    {
        edit.decay = t - attack;
        edit.sustain = envelopeLevelAt (mouse.y, plot) * 100.0f;
    }
    else if (node == 2)
        edit.release = t - attack - decay - kEnvelopeHoldMs;
    return edit;
}

EnvLcd::EnvLcd (juce::AudioProcessorValueTreeState& state) : LcdBase (state)
{
    // Clicks land on the screen itself, not on its children.
    setInterceptsMouseClicks (true, false);
    for (const char* id : {"attack", "decay", "sustain", "release", "f_attack", "f_decay", "f_sustain", "f_release", "curve",
                           "menv_a", "menv_d", "menv2_a", "menv2_d", "env_amt"})
        watch (id);
    // A missing parameter leaves its slot null with no attachment, and the mouse handlers skip
    // such slots. Each attachment repaints the screen when its value changes.
    for (size_t i = 0; i < envParameters.size(); ++i)
        if ((envParameters[i] = state.getParameter (kEnvelopeIds[i])) != nullptr)
            envAttachments[i] = std::make_unique<GestureAttachment> (*envParameters[i], [this] (float) { repaint(); }, state.undoManager);
}

EnvLcd::~EnvLcd() = default;

const juce::String& EnvLcd::envelopeId (int envelope, int slot) const
{
    return kEnvelopeIds[envelope * 4 + slot];
}

void EnvLcd::paint (juce::Graphics& g)
{
    // Sustain parameters are in percent and become 0..1 here.
    const Adsr amp{modulatedValue ("attack"), modulatedValue ("decay"), modulatedValue ("sustain") * 0.01f, modulatedValue ("release")};
    const Adsr filter{modulatedValue ("f_attack"), modulatedValue ("f_decay"), modulatedValue ("f_sustain") * 0.01f,
                      modulatedValue ("f_release")};
    const float m1A = modulatedValue ("menv_a"), m1D = modulatedValue ("menv_d");
    const float m2A = modulatedValue ("menv2_a"), m2D = modulatedValue ("menv2_d");
    const float curve = modulatedValue ("curve") * 0.01f;

    const juce::String text = "A " + valueText ("attack") + "  D " + valueText ("decay") + "  S "
                              + juce::String (juce::roundToInt (amp.s * 100.0f)) + " %  R " + valueText ("release");
    // The plot returned by the frame is kept for hit testing and drags.
    plot = quorin::drawLcdFrame (g, getLocalBounds().toFloat(), juce::String::fromUTF8 ("ENVELOPES  \xc2\xb7  amp / filter"), text, true);
    quorin::drawLcdGrid (g, plot, 8, 4);

    // Stored so that mouseDrag maps x with the same span this paint used.
    timeSpan = envelopeTimeSpan ({amp.a, amp.d, amp.r, filter.a, filter.d, filter.r, m1A, m1D, m2A, m2D});
    auto x = [&] (float t) { return plot.getX() + t / timeSpan * plot.getWidth(); };

    // The hold band starts where the later of the two decays ends.
    const float holdStart = std::max (amp.a + amp.d, filter.a + filter.d);
    g.setColour (Palette::purple.withAlpha ((juce::uint8) 0x14));
    g.fillRect (x (holdStart), plot.getY(), x (holdStart + holdTime) - x (holdStart), plot.getHeight());

    // The amp curve's power is 1 + 2 × curve, so a curve of 50 % gives 2; the filter curve is
    // always drawn with 1.3.
    const auto ampPath = adsrPath (amp, 1.0f + 2.0f * curve, timeSpan, plot);
    auto area = ampPath;
    // The fill closes down to the zero level under the end of the amp release.
    area.lineTo (x (amp.a + amp.d + holdTime + amp.r), envelopeLevelY (0.0f, plot));
    area.closeSubPath();
    g.setColour (Palette::lime.withAlpha ((juce::uint8) 0x12));
    g.fillPath (area);

    g.setColour (Palette::purpleLight);
    g.strokePath (adsrPath (filter, 1.3f, timeSpan, plot),
                  juce::PathStrokeType (1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    strokeDashed (g, attackDecayPath (m1A, m1D, timeSpan, plot), 3.0f, 3.0f, Palette::amber.withAlpha ((juce::uint8) 0xbf));
    strokeDashed (g, attackDecayPath (m2A, m2D, timeSpan, plot), 2.0f, 4.0f, quorin::screenTextColour (0x99));
    quorin::strokeGlow (g, ampPath, Palette::lime, 1.6f, true);

    const Adsr* envelopes[2] = {&amp, &filter};
    for (int e = 0; e < 2; ++e)
    {
        const auto& env = *envelopes[e];
        // The attack peak at full level, the decay end at the sustain, and the release end at
        // zero.
        const juce::Point<float> centres[3] = {{x (env.a), envelopeLevelY (1.0f, plot)},
                                               {x (env.a + env.d), envelopeLevelY (env.s, plot)},
                                               {x (env.a + env.d + holdTime + env.r), envelopeLevelY (0.0f, plot)}};
        for (int n = 0; n < 3; ++n)
        {
            auto& square = nodes[(size_t) e][(size_t) n];
            // The 10 px squares are kept in nodes for hit, so hit testing follows the last paint.
            square = juce::Rectangle<float> (10.0f, 10.0f).withCentre (centres[n]);
            g.setColour (Palette::window);
            g.fillEllipse (square);
            if (e == 0)
            {
                g.setColour (Palette::lime);
                g.fillEllipse (square.reduced (2.0f));
            }
            else
            {
                g.setColour (Palette::purpleLight);
                g.drawEllipse (square.reduced (2.0f), 1.5f);
            }
            const std::pair<int, int> here{e, n};
            // The ring marks the node under the mouse or the one being dragged.
            if (here == hoverTarget || here == dragTarget)
                drawActiveNodeRing (g, square);
        }
    }

    quorin::drawLcdFooter (g, plot,
                           "filter " + valueText ("f_attack") + " / " + valueText ("f_decay") + " / "
                               + juce::String (juce::roundToInt (filter.s * 100.0f)) + " % / " + valueText ("f_release"),
                           "ENV 1 " + valueText ("menv_a") + " / " + valueText ("menv_d") + "   ENV 2 " + valueText ("menv2_a")
                               + " / " + valueText ("menv2_d"));
    quorin::drawScanlines (g, scanlineArea());
}

std::pair<int, int> EnvLcd::hit (juce::Point<float> point) const
{
    for (int e = 0; e < 2; ++e)
    {
        // Amp nodes are tested first, so where an amp node overlaps a filter node the amp node
        // wins.
        const int n = hitNodeSquare (nodes[(size_t) e].data(), 3, point, 4.0f);
        if (n >= 0)
            return {e, n};
    }
    return {-1, -1};
}

void EnvLcd::mouseMove (const juce::MouseEvent& e)
{
    const auto target = hit (e.position);
    // Repaints only when the hovered node changes.
    if (target != hoverTarget)
    {
        hoverTarget = target;
        repaint();
    }
}

void EnvLcd::mouseExit (const juce::MouseEvent&)
{
    if (hoverTarget.first >= 0)
    {
        hoverTarget = {-1, -1};
        repaint();
    }
}

void EnvLcd::mouseDown (const juce::MouseEvent& e)
{
    // Presses away from every node do nothing.
    const auto [envelope, node] = hit (e.position);
    if (envelope < 0)
        return;
    if (e.mods.isPopupMenu())
    {
        if (onNodeMenu)
        {
            // Node 0 offers the attack, node 1 the decay paired with the sustain, and node 2 the
            // release with no second id.
            const int first = node == 0 ? 0 : node == 1 ? 1 : 3;
            onNodeMenu (envelopeId (envelope, first), node == 1 ? envelopeId (envelope, 2) : juce::String());
        }
        return;
    }
    dragTarget = {envelope, node};
    // Gestures begin on all four slots because the dragged node decides later which values change;
    // mouseUp ends the same four.
    for (int slot = 0; slot < 4; ++slot)
        if (auto& attachment = envAttachments[(size_t) (envelope * 4 + slot)])
            attachment->beginGesture();
    repaint();
}

void EnvLcd::mouseDrag (const juce::MouseEvent& e)
{
    const auto [envelope, node] = dragTarget;
    if (envelope < 0)
        return;
    // The stored attack and decay, not the modulated ones, anchor the decay and release
    // measurements.
    const auto edit = envelopeDrag (node, e.position, plot, timeSpan, value (envelopeId (envelope, 0)), value (envelopeId (envelope, 1)));
    const float values[4] = {edit.attack, edit.decay, edit.sustain, edit.release};
    // NaN fields, the values this node does not set, are skipped.
    for (int slot = 0; slot < 4; ++slot)
        if (auto& attachment = envAttachments[(size_t) (envelope * 4 + slot)]; attachment != nullptr && std::isfinite (values[slot]))
            attachment->setValueAsPartOfGesture (values[slot]);
}

void EnvLcd::mouseUp (const juce::MouseEvent&)
{
    if (dragTarget.first < 0)
        return;
    // Ends the four gestures that mouseDown began for the dragged envelope.
    for (int slot = 0; slot < 4; ++slot)
        if (auto& attachment = envAttachments[(size_t) (dragTarget.first * 4 + slot)])
            attachment->endGesture();
    dragTarget = {-1, -1};
    repaint();
}
} // namespace velmora::lcd
