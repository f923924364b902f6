#pragma once

#include "gui/look/ViewCallbacks.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace velmora::lcd
{
// The first of count node squares that, grown by margin on every side, contains the point; -1
// when none does. Earlier nodes win where squares overlap.
int hitNodeSquare (const juce::Rectangle<float>* squares, int count, juce::Point<float> point, float margin);

// The common base of the synth's display screens. A screen reads its parameters from the
// parameter state by id, polls the ids it watches every 33 ms and repaints when one changed or is
// being modulated; idle screens draw nothing. Message thread only.
class LcdBase : public juce::Component, public juce::Timer
{
public:
    explicit LcdBase (juce::AudioProcessorValueTreeState& state);
    ~LcdBase() override;

    // Adds the id to the polled list; an id already watched or unknown to the state changes
    // nothing. The id is copied, so callers may pass texts they build at run time.
    void watch (const juce::String& id);

    // The plain value; the parameter's default while the stored value is not a number; 0 for an
    // unknown id.
    float value (const juce::String& id) const;
    // The parameter's own text for its current value; empty for an unknown id.
    juce::String valueText (const juce::String& id) const;
    // The plain value of the live modulation (clamped to the range) while the id is modulated,
    // else value (id).
    float modulatedValue (const juce::String& id) const;
    // The getter's normalised value, unclamped, while modulated, else the normalised value; 0 for
    // an unknown id.
    float modulatedProportion (const juce::String& id) const;
    juce::String modulatedText (const juce::String& id) const;

    // Called once on every tick, before any repaint the tick makes.
    virtual void onTick() {}

    // Polls the watched values; public so that tests can step the screen without a running loop.
    void timerCallback() override;

    ModulationGetter modulationGetter;

    const juce::StringArray& watchedIdsForTesting() const { return watchedIds; }

protected:
    juce::AudioProcessorValueTreeState& parameterState;

    // The live normalised value of a modulated id, or a negative number: never a non-finite one.
    float liveModulation (const juce::String& id) const;
    // The parameter's normalised value, its default while the stored value is not a number.
    static float safeProportion (const juce::RangedAudioParameter& parameter);
    // The area the scan-lines cover: the local bounds inset by 1 px.
    juce::Rectangle<float> scanlineArea() const;
    // The ring round a hovered or dragged node square.
    static void drawActiveNodeRing (juce::Graphics& g, juce::Rectangle<float> square);

private:
    juce::StringArray watchedIds;
    juce::Array<std::atomic<float>*> watchedValues;
    juce::Array<float> cachedValues;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LcdBase)
};
} // namespace velmora::lcd
