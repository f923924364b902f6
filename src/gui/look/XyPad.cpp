/*
 * Draws and drives a two-parameter pad. paint turns the xLink and yLink proportions into a
 * crosshair and dot inside a 1 px border, and moveTo turns pointer positions back into proportions
 * with y flipped so up is higher. A left press opens a gesture on both links, which mouseUp
 * closes. A right press calls onAxesMenu when set; otherwise it shows the pad's own two-item menu,
 * whose result is dispatched through a SafePointer.
 */
#include "gui/look/XyPad.h"

#include "gui/look/Drawing.h"
#include "gui/look/Fonts.h"
#include "gui/look/Palette.h"

#include <algorithm>
#include <cmath>

using velmora::scheme::Palette;

namespace
{
float finiteOr (float value, float fallback)
{
    return std::isfinite (value) ? value : fallback;
}
} // namespace

XyPad::XyPad (juce::AudioProcessorValueTreeState& state, const char* x, const char* y, const juce::String& xText,
              const juce::String& yText)
    : xId (x), yId (y), xLabel (xText), yLabel (yText), xLink (state, x, *this), yLink (state, y, *this)
{
}

void XyPad::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float iw = std::max (w - 2.0f, 0.0f), ih = std::max (h - 2.0f, 0.0f);
    quorin::drawScreen (g, getLocalBounds().toFloat());

    g.setColour (Palette::textDim.withAlpha ((juce::uint8) 0x38));
    // Three grid lines each way, at the quarters of the inner area.
    for (int i = 1; i <= 3; ++i)
    {
        g.fillRect (iw * (float) i / 4.0f + 0.5f, 1.0f, 1.0f, ih);
        g.fillRect (1.0f, ih * (float) i / 4.0f + 0.5f, iw, 1.0f);
    }

    // Proportion 0 sits at the left or bottom inner edge and 1 at the right or top. With height
    // 102, ih is 100, and a y proportion of 0.25 puts py at 76.
    const float px = finiteOr (xLink.getProportion(), 0.0f) * iw + 1.0f;
    const float py = ih + 1.0f - finiteOr (yLink.getProportion(), 0.0f) * ih;
    g.setColour (Palette::purple.withAlpha ((juce::uint8) 0xb2));
    g.fillRect (px - 0.5f, 1.0f, 1.0f, ih);
    g.fillRect (1.0f, py - 0.5f, iw, 1.0f);
    g.setColour (Palette::lime);
    g.fillEllipse (px - 5.0f, py - 5.0f, 10.0f, 10.0f);

    g.setColour (Palette::textDim);
    g.setFont (quorin::sansFont (10.5f, juce::Font::bold));
    const juce::Rectangle<int> labels (5, 3, std::max (juce::roundToInt (iw - 8.0f), 0), std::max (juce::roundToInt (ih - 4.0f), 0));
    g.drawText (xLabel, labels, juce::Justification::bottomRight, false);
    g.drawText (yLabel, labels, juce::Justification::topLeft, false);

    // A disabled pad is washed with half-transparent window colour.
    if (!isEnabled())
    {
        g.setColour (Palette::window.withAlpha ((juce::uint8) 0x80));
        g.fillRect (getLocalBounds());
    }
}

void XyPad::paintOverChildren (juce::Graphics& g)
{
    quorin::drawScanlines (g, {1.0f, 1.0f, std::max ((float) getWidth() - 2.0f, 0.0f), std::max ((float) getHeight() - 2.0f, 0.0f)});
}

juce::PopupMenu XyPad::buildMenu() const
{
    juce::PopupMenu menu;
    menu.addItem (1, xLabel + " (X)...");
    menu.addItem (2, yLabel + " (Y)...");
    return menu;
}

void XyPad::handleMenuResult (juce::Component::SafePointer<XyPad> pad, int result)
{
    // The pointer is null once the pad is deleted while the menu is open, and result 0 is a
    // dismissed menu.
    if (pad == nullptr || result == 0 || !pad->onParameterMenu)
        return;
    if (result == 1)
        pad->onParameterMenu (pad->xId);
    else if (result == 2)
        pad->onParameterMenu (pad->yId);
}

void XyPad::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        if (onAxesMenu)
        {
            // The editor's pair menu replaces the pad's own menu entirely.
            onAxesMenu (xId, yId);
            return;
        }
        juce::Component::SafePointer<XyPad> safe (this);
        buildMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                                   [safe] (int result) { handleMenuResult (safe, result); });
        return;
    }
    // Both gestures open before the first move, so the jump to the press point belongs to them.
    xLink.beginGesture();
    yLink.beginGesture();
    dragging = true;
    moveTo (e.position);
}

void XyPad::mouseDrag (const juce::MouseEvent& e)
{
    if (dragging && !e.mods.isRightButtonDown())
        moveTo (e.position);
}

void XyPad::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
    xLink.endGesture();
    yLink.endGesture();
}

void XyPad::moveTo (juce::Point<float> position)
{
    // An axis with no room to move along does nothing rather than divide by its size.
    const float iw = (float) getWidth() - 2.0f, ih = (float) getHeight() - 2.0f;
    // The inverse of paint's mapping: x 1 gives 0 and x iw + 1 gives 1.
    if (iw > 0.0f && std::isfinite (position.x))
        xLink.setProportion (std::clamp ((position.x - 1.0f) / iw, 0.0f, 1.0f));
    if (ih > 0.0f && std::isfinite (position.y))
        yLink.setProportion (std::clamp ((ih + 1.0f - position.y) / ih, 0.0f, 1.0f));
}
