/*
 * Paints the synth engine screen, which shows either a live oscilloscope or level bars for the six
 * FM operators, chosen by the rounded engine parameter. The constructor watches every engine
 * parameter, and onTick decides whether to repaint. paint draws the shared LCD frame, grid and
 * midline, then hands the content area to paintScope or paintOperators, with scanlines last. The
 * scope reads samples through waveformSource, and the operator bars take their carrier colouring
 * from carrierMask, which the editor writes.
 */
#include "gui/look/EngineLcd.h"

#include "gui/look/Drawing.h"
#include "gui/look/Fonts.h"
#include "gui/look/Palette.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace velmora::lcd
{
using scheme::Palette;

namespace
{
const char* const kEngineIds[] = {"engine", "mi_model", "mi_harm", "mi_timbre", "mi_morph", "dx_algo", "dx_fb",
                                  "dx_op1", "dx_op2", "dx_op3", "dx_op4", "dx_op5", "dx_op6", "dx_bright"};

juce::String rounded (float v)
{
    // Non-finite values show as "0" instead of going through the rounding.
    return juce::String (std::isfinite (v) ? juce::roundToInt (v) : 0);
}
} // namespace

int scopeTrigger (const float* a)
{
    // Returns the first upward zero crossing among samples 1..kScopeLastTrigger, so
    // a[0..kScopeLastTrigger] must be readable. With a[2] = -0.1 and a[3] = 0.2 it returns 3; no
    // crossing gives 0, the buffer start.
    for (int i = 1; i <= kScopeLastTrigger; ++i)
        if (a[i - 1] <= 0.0f && a[i] > 0.0f)
            return i;
    return 0;
}

float scopeScale (const float* trace)
{
    float peak = 0.001f;
    for (int k = 0; k < kScopeTraceLength; ++k)
        peak = std::max (peak, std::abs (trace[k]));
    // Scales the peak to 0.9 of the half height, but the 0.25 floor keeps quiet signals from being
    // blown up. Peak 0.5 gives 1.8, peak 0.1 still only 3.6, and peak 2 gives 0.45.
    return 0.9f / std::max (peak, 0.25f);
}

float fmBarHeight (float level, float brightness, bool carrier, float height)
{
    // Brightness lifts modulator bars by up to 0.3 and caps them at 1, while carriers show their
    // level as it is. Level 0.5 at brightness 1 shows a modulator at 0.8.
    const float shown = carrier ? level : juce::jlimit (0.0f, 1.0f, level + 0.3f * brightness);
    // At least 2 px, so a silent operator still shows its cap line.
    return std::max (height * shown, 2.0f);
}

EngineLcd::EngineLcd (juce::AudioProcessorValueTreeState& state) : LcdBase (state)
{
    for (const char* id : kEngineIds)
        watch (id);
}

EngineLcd::~EngineLcd() = default;

bool EngineLcd::showsScope() const
{
    // An engine value that rounds to 1 selects the scope; any other value shows the operators.
    return juce::roundToInt (value ("engine")) == 1;
}

void EngineLcd::onTick()
{
    // The editor writes the mask on its own tick, which may come after this screen has already
    // repainted for the new algorithm with the old carriers.
    const bool newCarriers = carrierMask != shownCarrierMask;
    shownCarrierMask = carrierMask;
    // The scope is live, so it repaints on every tick; the operator view repaints here only when
    // the mask has moved.
    if (showsScope() || newCarriers)
        repaint();
}

void EngineLcd::paint (juce::Graphics& g)
{
    const bool scope = showsScope();
    // The scope shows modulatedValue of the three mi_ parameters; the FM view shows the plain
    // dx_algo and dx_fb values.
    const juce::String valueText = scope ? "H " + rounded (modulatedValue ("mi_harm")) + "  T " + rounded (modulatedValue ("mi_timbre"))
                                               + "  M " + rounded (modulatedValue ("mi_morph"))
                                         : "alg " + rounded (value ("dx_algo")) + "  fb " + rounded (value ("dx_fb"));
    const juce::String title = scope ? juce::String::fromUTF8 ("SUPER  \xc2\xb7  live") : juce::String::fromUTF8 ("FM  \xc2\xb7  operators");

    const auto content = quorin::drawLcdFrame (g, getLocalBounds().toFloat(), title, valueText, true);
    quorin::drawLcdGrid (g, content, 8, 4);
    g.setColour (Palette::screen.interpolatedWith (Palette::bevelLight, 0.9f));
    // A brighter 1 px midline marks zero on the scope and runs behind the bars.
    g.fillRect (content.getX(), content.getY() + content.getHeight() / 2.0f - 0.5f, content.getWidth(), 1.0f);

    if (scope)
        paintScope (g, content);
    else
        paintOperators (g, content);

    // Scanlines go last so they lie over the picture.
    quorin::drawScanlines (g, scanlineArea());
}

void EngineLcd::paintScope (juce::Graphics& g, juce::Rectangle<float> content)
{
    if (!waveformSource)
        return;

    std::array<float, kScopeSamples> a{};
    waveformSource (a.data(), kScopeSamples);
    // A broken source must not break the picture: a non-finite sample draws as silence.
    for (auto& sample : a)
        if (!std::isfinite (sample))
            sample = 0.0f;

    // Starting at the trigger keeps the waveform at the same phase from one repaint to the next,
    // so it stands still instead of drifting.
    const float* trace = a.data() + scopeTrigger (a.data());
    const float s = scopeScale (trace);
    const float x0 = content.getX(), y0 = content.getY(), w = content.getWidth(), h = content.getHeight();

    juce::Path path;
    path.preallocateSpace (3 * kScopeTraceLength + 3);
    for (int k = 0; k < kScopeTraceLength; ++k)
    {
        const float x = x0 + (float) k * w / (float) (kScopeTraceLength - 1);
        // Samples are clamped after scaling and reach at most 46% of the height each way from the
        // midline.
        const float y = y0 + h / 2.0f - h * juce::jlimit (-1.0f, 1.0f, s * trace[k]) * 0.46f;
        if (k == 0)
            path.startNewSubPath (x, y);
        else
            path.lineTo (x, y);
    }
    quorin::strokeGlow (g, path, Palette::lime, 1.4f, true);

    auto* model = parameterState.getParameter ("mi_model");
    // The model name is the parameter's own text for its current value, upper-cased; a missing
    // parameter leaves it empty.
    const auto name = model != nullptr ? model->getText (safeProportion (*model), 0).toUpperCase() : juce::String();
    quorin::drawLcdFooter (g, content, name, juce::String (kScopeTraceLength) + " samples");
}

void EngineLcd::paintOperators (juce::Graphics& g, juce::Rectangle<float> content)
{
    const float brightness = value ("dx_bright") * 0.01f;
    const float x0 = content.getX(), y0 = content.getY(), w = content.getWidth(), h = content.getHeight();
    const float column = w / 6.0f;
    // Each bar fills 44% of its column, starting 28% in, which centres it.
    const float barWidth = std::max (0.44f * column, 0.0f);
    const float bottom = y0 + h;
    static const char* const kLevelIds[] = {"dx_op1", "dx_op2", "dx_op3", "dx_op4", "dx_op5", "dx_op6"};

    for (int j = 0; j < 6; ++j)
    {
        const bool carrier = ((carrierMask >> j) & 1) != 0;
        const auto colour = carrier ? Palette::lime : Palette::purpleLight;
        // Dividing by 99 turns an operator level of 99 into a full-height bar.
        const float barHeight = fmBarHeight (value (kLevelIds[j]) / 99.0f, brightness, carrier, h);
        const float bx = x0 + (float) j * column + 0.28f * column;
        g.setColour (Palette::screen.interpolatedWith (colour, 0.35f));
        g.fillRect (bx, bottom - barHeight, barWidth, barHeight);
        g.setColour (colour);
        // A 2 px cap in the full colour sits over a body mixed 35% toward that colour.
        g.fillRect (bx, bottom - barHeight, barWidth, 2.0f);

        g.setFont (quorin::sansFont (8.0f, juce::Font::bold));
        g.setColour (quorin::screenTextColour (0x80));
        // The operator number sits in a 10 px row at the top of the content, above the bar.
        g.drawText (juce::String (j + 1), juce::Rectangle<int> (juce::roundToInt (bx), juce::roundToInt (y0), juce::roundToInt (barWidth), 10),
                    juce::Justification::centred, false);
    }
    quorin::drawLcdFooter (g, content, "carriers lime", "modulators purple  bright " + rounded (value ("dx_bright")) + " %");
}
} // namespace velmora::lcd
