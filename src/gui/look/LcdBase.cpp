/*
 * Shared machinery of the display screens. The constructor starts a 33 ms timer. Each tick
 * compares the polled atomic values of the watched ids against cached copies, asks the modulation
 * getter whether any watched id is live, calls onTick and repaints when either found something.
 * The value helpers fall back to parameter defaults for non-finite stored values, and to 0 or
 * empty text for unknown ids.
 */
#include "gui/look/LcdBase.h"

#include "gui/look/Drawing.h"

#include <cmath>

namespace velmora::lcd
{
namespace
{
constexpr int kTickMs = 33;
// A cache sentinel, so a newly watched id counts as changed on its first poll unless its value
// equals this number.
constexpr float kNeverSeen = -1.0e9f;
} // namespace

int hitNodeSquare (const juce::Rectangle<float>* squares, int count, juce::Point<float> point, float margin)
{
    for (int i = 0; i < count; ++i)
        if (squares[i].expanded (margin).contains (point))
            return i;
    return -1;
}

LcdBase::LcdBase (juce::AudioProcessorValueTreeState& state) : parameterState (state)
{
    startTimer (kTickMs);
    // The base screen lets all clicks pass through; a screen that handles presses has to enable
    // mouse clicks itself.
    setInterceptsMouseClicks (false, false);
}

LcdBase::~LcdBase()
{
    stopTimer();
}

void LcdBase::watch (const juce::String& id)
{
    if (watchedIds.contains (id))
        return;
    // The pointer returned is kept and read on every tick; it stays valid only while the parameter
    // state lives.
    auto* raw = parameterState.getRawParameterValue (id);
    if (raw == nullptr)
        return;
    watchedIds.add (id);
    watchedValues.add (raw);
    cachedValues.add (kNeverSeen);
}

float LcdBase::safeProportion (const juce::RangedAudioParameter& parameter)
{
    const float v = parameter.getValue();
    return std::isfinite (v) ? v : parameter.getDefaultValue();
}

float LcdBase::value (const juce::String& id) const
{
    const int index = watchedIds.indexOf (id);
    // Watched ids reuse their stored pointer; other ids are looked up by name on each call.
    const std::atomic<float>* raw = index >= 0 ? watchedValues.getUnchecked (index) : parameterState.getRawParameterValue (id);
    if (raw == nullptr)
        return 0.0f;
    const float v = raw->load (std::memory_order_relaxed);
    if (std::isfinite (v))
        return v;
    // The default is a normalised value, so it is converted to the plain range before being
    // returned.
    if (auto* parameter = parameterState.getParameter (id))
        return parameter->convertFrom0to1 (parameter->getDefaultValue());
    return 0.0f;
}

juce::String LcdBase::valueText (const juce::String& id) const
{
    if (auto* parameter = parameterState.getParameter (id))
        return parameter->getText (safeProportion (*parameter), 0);
    return {};
}

float LcdBase::liveModulation (const juce::String& id) const
{
    if (!modulationGetter)
        return -1.0f;
    const float g = modulationGetter (id);
    return std::isfinite (g) ? g : -1.0f;
}

float LcdBase::modulatedValue (const juce::String& id) const
{
    const float g = liveModulation (id);
    // The live value is clamped to 0..1 before conversion, so the plain result stays inside the
    // range.
    if (g >= 0.0f)
        if (auto* parameter = parameterState.getParameter (id))
            return parameter->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, g));
    return value (id);
}

float LcdBase::modulatedProportion (const juce::String& id) const
{
    const float g = liveModulation (id);
    if (g >= 0.0f)
        return g;
    if (auto* parameter = parameterState.getParameter (id))
        return safeProportion (*parameter);
    return 0.0f;
}

juce::String LcdBase::modulatedText (const juce::String& id) const
{
    if (auto* parameter = parameterState.getParameter (id))
        return parameter->getText (juce::jlimit (0.0f, 1.0f, modulatedProportion (id)), 0);
    return {};
}

void LcdBase::timerCallback()
{
    bool changed = false;
    for (int i = 0; i < watchedIds.size(); ++i)
    {
        const float v = watchedValues.getUnchecked (i)->load (std::memory_order_relaxed);
        float& cached = cachedValues.getReference (i);
        // != is true when either side is NaN, so a NaN value repaints every tick.
        if (v != cached)
        {
            cached = v;
            changed = true;
        }
    }

    // Modulation is checked only when no value changed, since one change already forces a repaint.
    if (!changed && modulationGetter)
        for (const auto& id : watchedIds)
            if (liveModulation (id) >= 0.0f)
            {
                changed = true;
                break;
            }

    // onTick runs on every tick, whether or not anything changed.
    onTick();
    if (changed)
        repaint();
}

juce::Rectangle<float> LcdBase::scanlineArea() const
{
    // Sizes smaller than 2 px give an empty area rather than a negative one.
    return {1.0f, 1.0f, (float) std::max (getWidth() - 2, 0), (float) std::max (getHeight() - 2, 0)};
}

void LcdBase::drawActiveNodeRing (juce::Graphics& g, juce::Rectangle<float> square)
{
    g.setColour (quorin::screenTextColour (0xcc));
    g.drawEllipse (square.expanded (2.0f), 1.2f);
}
} // namespace velmora::lcd
