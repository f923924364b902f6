/*
 * Draws a filter's magnitude response over a logarithmic 80 Hz to 16 kHz axis, with the envelope's
 * reach, any live modulated curve and the cutoff marker, and maps a drag on the plot to cutoff and
 * resonance. The constructor's two ids name the axis parameters. Each gets a GestureAttachment
 * that repaints on change and carries the drag edits. Paint stores the plot, and both the response
 * path and the drag mapping read it. A left press begins both gestures, drags write through
 * dragTo, and release ends them; right-clicks open menus instead.
 */
#include "gui/look/FilterLcd.h"

#include "gui/look/Drawing.h"
#include "gui/look/Fonts.h"
#include "gui/look/Palette.h"

#include <cmath>

namespace velmora::lcd
{
using scheme::Palette;

namespace
{
constexpr float kLowHz = 80.0f;
constexpr float kHighHz = 16000.0f;
// A ratio of 200, about 7.6 octaves.
constexpr float kSpan = kHighHz / kLowHz; // 200
constexpr int kCurvePoints = 141;

const char* const kFilterTypeNames[] = {"LADDER 24", "LADDER 12", "CLEAN 12"};
} // namespace

float filterResponseDb (float a, float r, int type)
{
    // a is the frequency over the cutoff and r the resonance, 0..1. The shape is two-pole with a
    // peak factor 12r² + 0.5 running from 0.5 to 12.5. At a = 1, m = d², so the cutoff sits at −6
    // dB with no resonance and about +22 dB at full resonance.
    const float d = a / (12.0f * r * r + 0.5f);
    // Floored so the log stays finite when m approaches zero.
    const float m = std::max (d * d + (1.0f - a * a) * (1.0f - a * a), 1.0e-6f);
    float db = 20.0f * std::log10 (1.0f / std::sqrt (m));
    // LADDER 24 scales the dB by 1.4 and, above the cutoff, drops a further 7.2 dB per octave.
    // Example: a = 2, r = 0 gives m = 16 + 9 = 25, which is −14 dB, and −26.8 dB for this type.
    if (type == 0)
        db = a > 1.0f ? 1.4f * db - 7.2f * std::log2 (a) : 1.4f * db;
    // A NaN ratio would pass the clamp; it draws as the floor.
    return std::isfinite (db) ? juce::jlimit (-60.0f, 24.0f, db) : -60.0f;
}

float filterFrequencyX (float hz, juce::Rectangle<float> plot)
{
    // 80 Hz maps to the left edge and 16 kHz to the right; the geometric middle, about 1131 Hz,
    // maps to the centre.
    return plot.getX() + std::log (hz / kLowHz) * plot.getWidth() / std::log (kSpan);
}

float filterLevelY (float db, juce::Rectangle<float> plot)
{
    // 0 dB sits 42 % of the way down and the height spans 48 dB. With height 100, +12 dB lands 25
    // px above at 17, and −36 dB is clamped to the bottom.
    const float zeroY = plot.getY() + 0.42f * plot.getHeight();
    return juce::jlimit (plot.getY(), plot.getBottom(), zeroY - db / 48.0f * plot.getHeight());
}

std::optional<juce::Range<float>> filterEnvelopeBand (float cutoffHz, float amount, juce::Rectangle<float> plot)
{
    // Amounts up to 1 %, and NaN, show no band.
    if (!(amount > 0.01f))
        return std::nullopt;
    // Each unit of amount reaches four octaves above the cutoff, capped at 16 kHz; cutoff 500 Hz
    // with amount 0.5 reaches 2 kHz.
    const float top = std::min (std::pow (2.0f, 4.0f * amount) * cutoffHz, kHighHz);
    const float x = filterFrequencyX (cutoffHz, plot);
    // The band is at least 1 px wide, so it stays visible when it is pinned at the top edge.
    return juce::Range<float>::withStartAndLength (x, std::max (filterFrequencyX (top, plot) - x, 1.0f));
}

std::optional<CutoffAndResonance> filterDragValues (float mx, float my, juce::Rectangle<float> plot)
{
    if (!(plot.getWidth() > 0.0f && plot.getHeight() > 0.0f) || !std::isfinite (mx) || !std::isfinite (my))
        return std::nullopt;
    const float tx = juce::jlimit (0.0f, 1.0f, (mx - plot.getX()) / plot.getWidth());
    // Resonance rises linearly from 0 at the plot's bottom to 100 at its top, independent of the
    // curve's dB scale.
    const float ty = juce::jlimit (0.0f, 1.0f, (plot.getHeight() + plot.getY() - my) / plot.getHeight());
    // Inverse of filterFrequencyX: the plot's middle column gives about 1131 Hz.
    return CutoffAndResonance{kLowHz * std::pow (kSpan, tx), ty * 100.0f};
}

FilterLcd::FilterLcd (juce::AudioProcessorValueTreeState& state, const juce::String& x, const juce::String& y)
    : LcdBase (state), xId (x), yId (y)
{
    setInterceptsMouseClicks (true, false);
    for (const auto& id : {xId, yId, juce::String ("filter_type"), juce::String ("env_amt"), juce::String ("key_track"),
                           juce::String ("grit"), juce::String ("sat"), juce::String ("f_sustain"), juce::String ("engine")})
        watch (id);

    xParameter = state.getParameter (xId);
    yParameter = state.getParameter (yId);
    // An attachment is made only when its parameter exists, and every later use checks for null.
    auto repaintScreen = [this] (float) { repaint(); };
    if (xParameter != nullptr)
        xAttachment = std::make_unique<GestureAttachment> (*xParameter, repaintScreen, state.undoManager);
    if (yParameter != nullptr)
        yAttachment = std::make_unique<GestureAttachment> (*yParameter, repaintScreen, state.undoManager);
}

FilterLcd::~FilterLcd()
{
    // The attachments are released explicitly, y before x, before the remaining members and the
    // LcdBase part are destroyed.
    yAttachment.reset();
    xAttachment.reset();
}

juce::Path FilterLcd::responsePath (float cutoffHz, float r, int type) const
{
    juce::Path path;
    path.preallocateSpace (3 * kCurvePoints);
    for (int j = 0; j < kCurvePoints; ++j)
    {
        // Frequencies step evenly in log, so the linear x step equals filterFrequencyX of f on the
        // same plot.
        const float f = kLowHz * std::pow (kSpan, (float) j / (float) (kCurvePoints - 1));
        const float x = plot.getX() + plot.getWidth() * (float) j / (float) (kCurvePoints - 1);
        // Reads the member plot, so this must run after paint has set it.
        const float y = filterLevelY (filterResponseDb (f / cutoffHz, r, type), plot);
        if (j == 0)
            path.startNewSubPath (x, y);
        else
            path.lineTo (x, y);
    }
    return path;
}

void FilterLcd::paint (juce::Graphics& g)
{
    // The x parameter's value is used as Hz, and the y value as a percent.
    const float fc = value (xId);
    const float r = value (yId) * 0.01f;
    const float envelopeAmount = value ("env_amt") * 0.01f;
    const int type = juce::roundToInt (value ("filter_type"));

    const juce::String valueText = this->valueText (xId) + "  res " + juce::String (juce::roundToInt (r * 100.0f)) + " %";
    // Only the name index is clamped; the raw type still reaches the response, where only type 0
    // differs.
    const juce::String title = juce::String::fromUTF8 ("FILTER  \xc2\xb7  ") + kFilterTypeNames[juce::jlimit (0, 2, type)];
    plot = quorin::drawLcdFrame (g, getLocalBounds().toFloat(), title, valueText, true);
    const float x0 = plot.getX(), y = plot.getY(), w = plot.getWidth(), h = plot.getHeight();

    g.setColour (Palette::screen.interpolatedWith (Palette::outline, 0.5f));
    // Vertical grid lines at 1-2-5 steps per decade.
    for (float hz : {100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f})
        g.fillRect (filterFrequencyX (hz, plot) - 0.5f, y, 1.0f, h);
    for (int i = 1; i <= 3; ++i)
        g.fillRect (x0, y + (float) i * h / 4.0f - 0.5f, w, 1.0f);

    g.setColour (Palette::screen.interpolatedWith (Palette::bevelLight, 0.9f));
    // The brighter line marks 0 dB.
    g.fillRect (x0, y + 0.42f * h - 0.5f, w, 1.0f);

    if (const auto band = filterEnvelopeBand (fc, envelopeAmount, plot))
    {
        g.setColour (Palette::purple.withAlpha ((juce::uint8) 0x29));
        g.fillRect (band->getStart(), y, band->getLength(), h);
        g.setColour (Palette::purpleLight.withAlpha ((juce::uint8) 0x80));
        g.fillRect (band->getEnd() - 0.5f, y, 1.0f, h);
    }

    quorin::strokeGlow (g, responsePath (fc, r, type), Palette::lime, 1.6f, true);

    // A negative live reading is treated as no modulation on that axis.
    const float gx = liveModulation (xId), gy = liveModulation (yId);
    if (gx >= 0.0f || gy >= 0.0f)
    {
        // The live cutoff arrives normalised and is mapped to Hz through the parameter's range;
        // the live resonance is used as it stands, as 0..1.
        const float fm = gx >= 0.0f && xParameter != nullptr ? xParameter->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, gx)) : fc;
        const float rm = gy >= 0.0f ? gy : r;
        const auto live = Palette::amber.withAlpha ((juce::uint8) 0xd9);
        g.setColour (live);
        g.strokePath (responsePath (fm, rm, type), juce::PathStrokeType (1.2f));
        g.fillRect (filterFrequencyX (fm, plot) - 0.5f, y, 1.0f, h);
    }

    const float cutoffX = filterFrequencyX (fc, plot);
    g.setColour (Palette::purpleLight);
    g.fillRect (cutoffX - 0.5f, y, 1.0f, h);
    g.setColour (Palette::lime);
    // The dot sits on the curve at the cutoff itself, where a = 1.
    g.fillEllipse (cutoffX - 3.5f, filterLevelY (filterResponseDb (1.0f, r, type), plot) - 3.5f, 7.0f, 7.0f);

    quorin::drawLcdFooter (g, plot, "100", "1k          10k");
    quorin::drawScanlines (g, scanlineArea());

    const auto hintArea = plot.toNearestInt();
    g.setFont (quorin::sansFont (8.0f));
    g.setColour (quorin::screenTextColour (0x59));
    g.drawText ("drag: cutoff / res",
                juce::Rectangle<int> (hintArea.getX() + 3, hintArea.getY() + 1, std::max (hintArea.getWidth() - 6, 0),
                                      std::max (hintArea.getHeight() - 2, 0)),
                juce::Justification::topRight, false);
}

void FilterLcd::onTick()
{
    // Repaints only while live modulation is reported; otherwise the attachments' callbacks
    // repaint on change.
    if (liveModulation (xId) >= 0.0f || liveModulation (yId) >= 0.0f)
        repaint();
}

void FilterLcd::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
    {
        // onAxesMenu, when set, receives both axis ids. Otherwise a two-item menu passes the
        // chosen id to onParameterMenu, and the safe pointer drops the result if the screen is
        // gone.
        if (onAxesMenu)
        {
            onAxesMenu (xId, yId);
            return;
        }
        juce::PopupMenu menu;
        menu.addItem (1, "CUTOFF (x)...");
        menu.addItem (2, "RES (y)...");
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                            [safe = juce::Component::SafePointer<FilterLcd> (this)] (int result)
                            {
                                if (safe == nullptr || result <= 0 || !safe->onParameterMenu)
                                    return;
                                safe->onParameterMenu (result == 1 ? safe->xId : safe->yId);
                            });
        return;
    }
    // Both gestures begin before the first write, and the press itself already moves the values.
    if (xAttachment != nullptr)
        xAttachment->beginGesture();
    if (yAttachment != nullptr)
        yAttachment->beginGesture();
    dragTo (e.getPosition());
}

void FilterLcd::mouseDrag (const juce::MouseEvent& e)
{
    if (!e.mods.isPopupMenu())
        dragTo (e.getPosition());
}

void FilterLcd::mouseUp (const juce::MouseEvent& e)
{
    // A popup press began no gesture, so none is ended.
    if (e.mods.isPopupMenu())
        return;
    if (xAttachment != nullptr)
        xAttachment->endGesture();
    if (yAttachment != nullptr)
        yAttachment->endGesture();
}

void FilterLcd::dragTo (juce::Point<int> position)
{
    const auto values = filterDragValues ((float) position.x, (float) position.y, plot);
    // Nothing is written while the plot has no area or the position is not finite.
    if (!values)
        return;
    // Writes the plain cutoff in Hz and the resonance in percent.
    if (xAttachment != nullptr)
        xAttachment->setValueAsPartOfGesture (values->cutoffHz);
    if (yAttachment != nullptr)
        yAttachment->setValueAsPartOfGesture (values->resonance);
}
} // namespace velmora::lcd
