/*
 * Adds modulation badges and extra mouse gestures to the parameter sliders, plus the pitch
 * slider's modes and texts. Owners fill badges and combinedPos and repaint; paint draws the plain
 * slider, then rings on a rotary knob or bars on a vertical fader. The mouse handlers send
 * Alt-drags to trimCallback instead of the slider, switch drag sensitivity with Shift, snap to
 * tenths with Ctrl, and ignore right-button events. PitchSlider's mode sets its interval, snapping
 * and text, and PitchLabel cycles that mode.
 */
#include "gui/editors/MidiSlider.h"

#include "gui/look/Palette.h"

#include <array>
#include <cmath>

using velmora::scheme::Palette;

namespace
{
// The stretch of the travel a route covers around the value v: the two LFOs swing both ways,
// the other sources one way. False when it cannot be placed (a value or depth that is no number).
bool badgeRange (const MidiSlider::RouteBadge& badge, float v, float& lower, float& upper)
{
    if (!std::isfinite (v) || !std::isfinite (badge.depth))
        return false;
    // Example: v 0.5, depth 0.2 gives 0.3..0.7 for source 0 but 0.5..0.7 for source 2; depth -0.2
    // on source 2 gives 0.3..0.5.
    if (badge.source == 0 || badge.source == 1)
        lower = v - std::abs (badge.depth), upper = v + std::abs (badge.depth);
    else
        lower = v + std::min (badge.depth, 0.0f), upper = v + std::max (badge.depth, 0.0f);
    // Clamped to the travel: v 0.9 with depth 0.3 on an LFO gives 0.6..1.0, not 1.2.
    lower = juce::jlimit (0.0f, 1.0f, lower);
    upper = juce::jlimit (0.0f, 1.0f, upper);
    return true;
}

bool shown (float position)
{
    // NaN or a negative position means nothing is drawn.
    return std::isfinite (position) && position >= 0.0f;
}

juce::Point<float> pointOnArc (juce::Point<float> centre, float r, float a)
{
    // Angle 0 points straight up and grows clockwise, as in the slider's rotary angles.
    return {centre.x + r * std::sin (a), centre.y - r * std::cos (a)};
}
} // namespace

MidiSlider::MidiSlider()
{
    // A full travel takes 200 pixels of drag.
    setMouseDragSensitivity (kDragPixels);
    // The value popup shows while dragging and hides 2000 ms after.
    setPopupDisplayEnabled (true, true, nullptr, 2000);
    setScrollWheelEnabled (true);
}

void MidiSlider::setParameterDefault (const juce::RangedAudioParameter* parameter)
{
    if (parameter != nullptr)
    {
        // The default is converted from 0..1 to a real value and snapped to the range's interval.
        const float normalised = juce::jlimit (0.0f, 1.0f, parameter->getDefaultValue());
        const double value = parameter->getNormalisableRange().snapToLegalValue (parameter->convertFrom0to1 (normalised));
        // No single-click modifier: only a double-click with Alt returns (see mouseDoubleClick).
        setDoubleClickReturnValue (true, value, juce::ModifierKeys());
    }
    setTextBoxIsEditable (true);
}

void MidiSlider::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;
    // Alt starts a trim only when a callback is set; the base mouseDown is skipped, so no slider
    // drag begins.
    if (e.mods.isAltDown() && trimCallback)
    {
        trimming = true;
        trimLastY = e.y;
        return;
    }
    // Shift makes dragging ten times finer: 2000 pixels per full travel instead of 200.
    setMouseDragSensitivity (e.mods.isShiftDown() ? kFineDragPixels : kDragPixels);
    juce::Slider::mouseDown (e);
}

void MidiSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;
    if (trimming)
    {
        if (e.y != trimLastY && trimCallback)
        {
            // The trim applies to the last badge's source, or source 0 when there are no badges.
            const int source = badges.empty() ? 0 : badges.back().source;
            // Upward drags are positive: 20 pixels up sends 20 / 200 = 0.1.
            trimCallback (source, (float) (trimLastY - e.y) / (float) kDragPixels);
        }
        trimLastY = e.y;
        return;
    }
    setMouseDragSensitivity (e.mods.isShiftDown() ? kFineDragPixels : kDragPixels);
    if (isEnabled())
        juce::Slider::mouseDrag (e);
    // Ctrl rounds the new proportion to tenths after the base drag: 0.437 becomes 0.4.
    if (e.mods.isCtrlDown())
    {
        const double p = valueToProportionOfLength (getValue());
        if (std::isfinite (p))
            setValue (proportionOfLengthToValue (std::round (p * 10.0) / 10.0), juce::sendNotificationSync);
    }
}

void MidiSlider::mouseUp (const juce::MouseEvent& e)
{
    setMouseDragSensitivity (kDragPixels);
    if (trimming)
    {
        // The trim ends without the base mouseUp, matching the skipped base mouseDown.
        trimming = false;
        return;
    }
    if (!e.mods.isRightButtonDown())
        juce::Slider::mouseUp (e);
}

void MidiSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    // The framework's return ignores modifiers; only Alt asks for the default here.
    if (e.mods.isAltDown() && !e.mods.isRightButtonDown())
        juce::Slider::mouseDoubleClick (e);
}

void MidiSlider::paint (juce::Graphics& g)
{
    juce::Slider::paint (g);
    if (badges.empty())
        return;
    // Horizontal and other styles get no badges.
    if (isRotary())
        paintRotaryBadges (g);
    else if (getSliderStyle() == LinearVertical || getSliderStyle() == LinearBarVertical)
        paintFaderBadges (g);
}

void MidiSlider::paintRotaryBadges (juce::Graphics& g)
{
    // The look-and-feel's slider bounds, so the rings follow the area the knob is drawn in.
    const auto bounds = getLookAndFeel().getSliderLayout (*this).sliderBounds.toFloat();
    const float r = std::min (bounds.getWidth(), bounds.getHeight()) / 2.0f;
    const auto centre = bounds.getCentre();
    const auto rotary = getRotaryParameters();
    const float start = rotary.startAngleRadians, span = rotary.endAngleRadians - rotary.startAngleRadians;
    const float v = (float) valueToProportionOfLength (getValue());

    for (size_t i = 0; i < badges.size(); ++i)
    {
        // Each badge's ring sits 3 px inside the previous; with r 20 the radii are 19, 16, 13, 10,
        // 7, 4, and a seventh badge is not drawn.
        const float ri = r - 1.0f - 3.0f * (float) i;
        if (ri < 4.0f)
            break;
        const auto& badge = badges[i];
        const auto colour = velmora::scheme::sourceColour (badge.source);
        float lower = 0.0f, upper = 0.0f;
        if (badgeRange (badge, v, lower, upper))
        {
            juce::Path arc;
            // The arc spans the badge's range mapped onto the knob's angle span.
            arc.addCentredArc (centre.x, centre.y, ri, ri, 0.0f, start + lower * span, start + upper * span, true);
            g.setColour (colour.withAlpha ((juce::uint8) 71));
            g.strokePath (arc, juce::PathStrokeType (2.2f));
        }
        if (shown (badge.live))
        {
            const auto dot = pointOnArc (centre, ri, start + std::min (badge.live, 1.0f) * span);
            g.setColour (colour);
            g.fillEllipse (dot.x - 2.2f, dot.y - 2.2f, 4.4f, 4.4f);
        }
    }

    // The combined value is a tick across the outer 4 px, drawn only with two or more badges.
    if (badges.size() >= 2 && shown (combinedPos))
    {
        const float a = start + std::min (combinedPos, 1.0f) * span;
        g.setColour (Palette::text);
        g.drawLine ({pointOnArc (centre, r - 4.0f, a), pointOnArc (centre, r, a)}, 1.5f);
    }
}

void MidiSlider::paintFaderBadges (juce::Graphics& g)
{
    // Centre rounded to a whole pixel so the bars line up with the fader.
    const float cx = (float) juce::roundToInt ((float) getWidth() / 2.0f);
    // A height of 128 gives bottom 104 and travel 100, so value 0.5 sits at y 54.
    const float bottom = (float) getHeight() - 24.0f;
    const float travel = (float) getHeight() - 28.0f;
    const float v = (float) valueToProportionOfLength (getValue());

    for (size_t i = 0; i < badges.size(); ++i)
    {
        const auto& badge = badges[i];
        const auto colour = velmora::scheme::sourceColour (badge.source);
        // Bars narrow per badge: 7, 5, 3, then 3 for every later one.
        const float barW = std::max (7.0f - 2.0f * (float) i, 3.0f);
        float lower = 0.0f, upper = 0.0f;
        if (badgeRange (badge, v, lower, upper))
        {
            g.setColour (colour.withAlpha ((juce::uint8) 115));
            g.fillRect (cx - barW / 2.0f, bottom - travel * upper, barW, travel * (upper - lower));
        }
        if (shown (badge.live))
        {
            g.setColour (colour);
            // The live marker is 9 by 2 px; floor and the half-pixel shift keep it on the pixel
            // grid.
            g.fillRect (cx - 4.5f, std::floor (bottom - travel * std::min (badge.live, 1.0f)) - 0.5f, 9.0f, 2.0f);
        }
    }
}

void PitchSlider::setMode (int m)
{
    mode = m;
    // The interval is 12 in octave mode, 1 in interval mode and 0.01 in fine mode.
    setRange (getMinimum(), getMaximum(), mode == 0 ? 12.0 : mode == 1 ? 1.0 : 0.01);
    setVelocityBasedMode (mode == 2);
    // The current value is resnapped for the new mode: 7 in octave mode becomes 12.
    setValue (snapValue (getValue(), notDragging), juce::sendNotificationSync);
    updateText();
    if (onModeChange)
        onModeChange();
}

double PitchSlider::snapValue (double value, DragMode)
{
    if (!std::isfinite (value))
        return 0.0;
    if (mode == 0)
        return std::round (value / 12.0) * 12.0;
    if (mode == 1)
    {
        // Ties keep the earlier, lower step because of the strict test: 6 becomes 5; beyond the
        // ends, 30 becomes 24.
        static constexpr std::array<double, 13> steps{-24, -19, -17, -12, -7, -5, 0, 5, 7, 12, 17, 19, 24};
        double best = steps[0];
        for (double step : steps)
            if (std::abs (value - step) < std::abs (value - best))
                best = step;
        return best;
    }
    return std::round (value * 100.0) / 100.0;
}

juce::String PitchSlider::getTextFromValue (double value)
{
    if (!std::isfinite (value))
        value = 0.0;
    const double n = std::round (value);
    // Fine mode or a value off a whole semitone shows two decimals: 3.25 gives "3.25 st".
    if (mode == 2 || std::abs (value - n) > 0.005)
        return juce::String (value, 2) + " st";
    if (n == 0.0)
        return "0";
    const int steps = std::abs ((int) n);
    const juce::String sign = n > 0.0 ? "+" : "-";
    // 24 gives "+2 oct" and -12 gives "-1 oct"; 19 falls through to "+19 st".
    if (steps % 12 == 0)
        return sign + juce::String (steps / 12) + " oct";
    if (steps > 12)
        return sign + juce::String (steps) + " st";
    if (steps == 7)
        return sign + "5th";
    if (steps == 5)
        return sign + "4th";
    return sign + juce::String (steps) + " st";
}

void PitchLabel::mouseDown (const juce::MouseEvent& e)
{
    // Modes cycle 0, 1, 2, then back to 0.
    if (slider != nullptr && !e.mods.isRightButtonDown())
        slider->setMode ((slider->mode + 1) % 3);
}
