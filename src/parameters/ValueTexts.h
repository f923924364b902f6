#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace velmora
{
// Value-to-text rules of the float parameters. Each takes the plain value in the parameter's
// own unit and the host's maximum length, which no rule uses: a text is never shortened.
juce::String percentText (float value, int maximumLength);
juce::String longTimeText (float value, int maximumLength);
juce::String envelopeTimeText (float value, int maximumLength);
juce::String panText (float value, int maximumLength);
juce::String rateText (float value, int maximumLength);
juce::String signedDecibelText (float value, int maximumLength);
juce::String millisecondFineText (float value, int maximumLength);
juce::String millisecondText (float value, int maximumLength);
juce::String semitoneText (float value, int maximumLength);
juce::String signedSemitoneText (float value, int maximumLength);
juce::String centText (float value, int maximumLength);
juce::String decibelText (float value, int maximumLength);
juce::String semitoneFineText (float value, int maximumLength);
juce::String decayHoldText (float value, int maximumLength);
juce::String toneFrequencyText (float value, int maximumLength);
juce::String cutoffText (float value, int maximumLength);
juce::String highPassText (float value, int maximumLength);
juce::String echoTimeText (float value, int maximumLength);
juce::String swingText (float value, int maximumLength);
juce::String wobbleShapeText (float value, int maximumLength);
juce::String ratioText (float value, int maximumLength);
juce::String tempoText (float value, int maximumLength);

enum class TextRule
{
    percent,
    longTime,
    envelopeTime,
    pan,
    rate,
    signedDecibel,
    millisecondFine,
    millisecond,
    semitone,
    signedSemitone,
    cent,
    decibel,
    semitoneFine,
    decayHold,
    toneFrequency,
    cutoff,
    highPass,
    echoTime,
    swing,
    wobbleShape,
    ratio,
    tempo,
};

static constexpr int kTextRuleCount = 22;

using ValueToText = juce::String (*) (float value, int maximumLength);

ValueToText valueToTextFunction (TextRule rule);

// Reads typed text back as the plain value it stands for under the rule: the forms the rule
// shows ("1.20 s", "1.80 k", "L 30", "Hold", "off", "60 %" on swing...) mean what they show,
// anything else falls back to its leading number in the parameter's own unit. Empty when the
// text holds no usable number, or when the result would not be finite.
std::optional<float> textToValue (TextRule rule, const juce::String& text);
} // namespace velmora
