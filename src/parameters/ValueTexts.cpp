/*
 * Formats float parameter values as display text and reads typed text back into values. Each
 * TextRule indexes one formatter in a table, so a parameter keeps its rule and asks for the
 * function. textToValue trims and lower-cases the text, then tries three things in turn: the
 * rule's own words ("hold", "off", "sine", "square", and pan's "c", "l", "r"), then a leading
 * number, then that number's unit suffix. What is shown, for example "1.80 k", reads back to the
 * same value, because the parsing side inverts the same scales the formatters use.
 */
#include "parameters/ValueTexts.h"

#include <array>
#include <cmath>
#include <string>

namespace velmora
{
namespace
{
juce::String fixed (float value, int decimals)
{
    // Always gives exactly this many decimals: 1.2f with 2 gives "1.20".
    return juce::String ((double)value, decimals);
}

juce::String rounded (float value)
{
    return juce::String (juce::roundToInt (value));
}

// Adds "+" only for values above zero. Negative values get their "-" from the number text itself,
// and zero gets no sign.
juce::String sign (float value)
{
    return value > 0.0f ? "+" : "";
}

// Indexed by the TextRule value, so the entries must stay in the enum's order. Inserting a rule in
// one list and not the other shifts every later parameter onto the wrong formatter.
constexpr std::array<ValueToText, kTextRuleCount> kValueToText{
    percentText,       longTimeText,        envelopeTimeText, panText,       rateText,
    signedDecibelText, millisecondFineText, millisecondText,  semitoneText,  signedSemitoneText,
    centText,          decibelText,         semitoneFineText, decayHoldText, toneFrequencyText,
    cutoffText,        highPassText,        echoTimeText,     swingText,     wobbleShapeText,
    ratioText,         tempoText,
};

// The number at the start of the text and what follows it, lower case and trimmed.
struct LeadingNumber
{
    float value;
    juce::String rest;
};

// Only plain decimal forms count as a number: "nan", "inf" and hexadecimal floats are not
// numbers a user types into a parameter.
std::optional<LeadingNumber> leadingNumber (const juce::String& trimmedText)
{
    const auto text = trimmedText.toStdString();
    std::size_t end = 0;

    // One optional sign. A sign followed by no digits, such as "-", is rejected below.
    if (end < text.size() && (text[end] == '+' || text[end] == '-'))
        ++end;

    auto digitsFrom = [&text] (std::size_t position)
    {
        while (position < text.size() && text[position] >= '0' && text[position] <= '9')
            ++position;
        return position;
    };

    const auto integerEnd = digitsFrom (end);
    auto numberEnd = integerEnd;
    auto hasDigits = integerEnd > end;

    // Allows ".5" and "5." but not "." alone: hasDigits must hold for the integer part or the
    // fraction. "-.5" gives -0.5.
    if (numberEnd < text.size() && text[numberEnd] == '.')
    {
        const auto fractionEnd = digitsFrom (numberEnd + 1);
        hasDigits = hasDigits || fractionEnd > numberEnd + 1;
        numberEnd = fractionEnd;
    }

    if (!hasDigits)
        return std::nullopt;

    // The exponent is taken only when digits follow it. In "3e" or "3e+" the number ends at "3"
    // and "e" stays in the rest.
    if (numberEnd < text.size() && (text[numberEnd] == 'e' || text[numberEnd] == 'E'))
    {
        auto exponentStart = numberEnd + 1;
        if (exponentStart < text.size() && (text[exponentStart] == '+' || text[exponentStart] == '-'))
            ++exponentStart;
        const auto exponentEnd = digitsFrom (exponentStart);
        if (exponentEnd > exponentStart)
            numberEnd = exponentEnd;
    }

    // Read with JUCE's own parser, which ignores whatever locale the host has set.
    const auto value = (float)juce::String (text.substr (0, numberEnd)).getDoubleValue();
    // An exponent can overflow the float, as "1e50" does, and that text is rejected here.
    if (!std::isfinite (value))
        return std::nullopt;

    // "1.20 s" gives value 1.2 and rest "s".
    return LeadingNumber{value, juce::String (text.substr (numberEnd)).trim().toLowerCase()};
}

bool isKilo (const juce::String& unit)
{
    return unit == "k" || unit == "khz";
}

std::optional<float> panFromText (const juce::String& text)
{
    // Pan text is already trimmed and lower-cased. "l 30" gives -30, and "r-20" gives +20 because
    // the letter sets the side and the magnitude is taken. "l" with no number is rejected. Text
    // with no letter, such as "-30", is read as a plain number.
    if (text == "c")
        return 0.0f;

    if (text.startsWith ("l") || text.startsWith ("r"))
    {
        const auto amount = leadingNumber (text.substring (1).trim());
        if (!amount)
            return std::nullopt;
        const auto magnitude = std::abs (amount->value);
        return text.startsWith ("l") ? -magnitude : magnitude;
    }

    if (const auto number = leadingNumber (text))
        return number->value;
    return std::nullopt;
}

// Scales the number by its unit into the parameter's own unit. An unknown or absent unit leaves
// the number as it is, so "1500" on a time rule means 1500 ms.
std::optional<float> fromUnit (TextRule rule, const LeadingNumber& number)
{
    const auto& unit = number.rest;
    const auto v = number.value;

    switch (rule)
    {
    case TextRule::longTime:
    case TextRule::envelopeTime:
    case TextRule::millisecondFine:
    case TextRule::millisecond:
        return unit == "s" ? v * 1000.0f : v;

    case TextRule::decayHold:
    {
        const auto milliseconds = unit == "s" ? v * 1000.0f : v;
        // Any time text stands for a decaying noise; only "Hold" holds.
        const auto belowHold = std::nextafter (4999.0f, 0.0f);
        // Only text with a unit is capped. "6 s" becomes 6000, is held just under 4999 and shows
        // as "5.00 s". A bare "6000" stays 6000 and shows as "Hold".
        return unit == "s" || unit == "ms" ? std::min (milliseconds, belowHold) : milliseconds;
    }

    case TextRule::echoTime:
        // The echo value is in seconds: "250 ms" gives 0.25.
        return unit == "ms" ? v / 1000.0f : v;

    case TextRule::rate:
    case TextRule::toneFrequency:
    case TextRule::cutoff:
        return isKilo (unit) ? v * 1000.0f : v;

    case TextRule::highPass:
    {
        // Without a frequency unit the number is the 0 to 100 position itself.
        if (unit != "hz" && !isKilo (unit))
            return v;
        const auto hertz = isKilo (unit) ? v * 1000.0f : v;
        // A frequency always means the filter is in, so it never reads back as "off".
        const auto position = hertz > 0.0f ? 50.0f * std::log10 (hertz / 20.0f) : 0.0f;
        return std::max (position, 0.5f);
    }

    case TextRule::swing:
        // Inverts swingText: "60 %" gives (60 - 50) · 4 = 40.
        return unit == "%" ? (v - 50.0f) * 4.0f : v;

    case TextRule::wobbleShape:
        // A percentage is shown only between the pure shapes.
        return unit == "%" ? juce::jlimit (0.5f, 99.5f, v) : v;

    case TextRule::percent:
    case TextRule::pan:
    case TextRule::signedDecibel:
    case TextRule::semitone:
    case TextRule::signedSemitone:
    case TextRule::cent:
    case TextRule::decibel:
    case TextRule::semitoneFine:
    case TextRule::ratio:
    case TextRule::tempo:
        break;
    }
    return v;
}
} // namespace

juce::String percentText (float value, int)
{
    return rounded (value) + " %";
}

juce::String longTimeText (float value, int)
{
    // 1500 shows as "1.50 s", and 999 shows as "999 ms".
    if (value >= 1000.0f)
        return fixed (value / 1000.0f, 2) + " s";
    return rounded (value) + " ms";
}

juce::String envelopeTimeText (float value, int)
{
    // Below 100 ms one decimal is shown, as in "12.5 ms". From 100 up the value is rounded to
    // whole milliseconds.
    if (value < 100.0f)
        return fixed (value, 1) + " ms";
    return rounded (value) + " ms";
}

juce::String panText (float value, int)
{
    // Values within half a unit of zero show as "C". -30 shows as "L 30".
    if (value < -0.5f)
        return "L " + rounded (-value);
    if (value > 0.5f)
        return "R " + rounded (value);
    return "C";
}

juce::String rateText (float value, int)
{
    return fixed (value, 2) + " Hz";
}

juce::String signedDecibelText (float value, int)
{
    return sign (value) + fixed (value, 1) + " dB";
}

juce::String millisecondFineText (float value, int)
{
    return fixed (value, 1) + " ms";
}

juce::String millisecondText (float value, int)
{
    return rounded (value) + " ms";
}

juce::String semitoneText (float value, int)
{
    return fixed (value, 1) + " st";
}

juce::String signedSemitoneText (float value, int)
{
    return sign (value) + rounded (value) + " st";
}

juce::String centText (float value, int)
{
    return fixed (value, 1) + " ct";
}

juce::String decibelText (float value, int)
{
    return fixed (value, 1) + " dB";
}

juce::String semitoneFineText (float value, int)
{
    return fixed (value, 2) + " st";
}

juce::String decayHoldText (float value, int)
{
    // 4999 and above is the hold setting. textToValue reads "hold" as 5000.
    if (value >= 4999.0f)
        return "Hold";
    if (value >= 1000.0f)
        return fixed (value / 1000.0f, 2) + " s";
    return rounded (value) + " ms";
}

juce::String toneFrequencyText (float value, int)
{
    if (value >= 1000.0f)
        return fixed (value / 1000.0f, 1) + " kHz";
    return rounded (value) + " Hz";
}

juce::String cutoffText (float value, int)
{
    if (value < 1000.0f)
        return rounded (value) + " Hz";
    // 1800 shows as "1.80 k", the form that the cutoff rule's kilo unit reads back.
    return fixed (value / 1000.0f, 2) + " k";
}

juce::String highPassText (float value, int)
{
    if (value < 0.5f)
        return "off";
    // 20 Hz to 2000 Hz over the 0 to 100 travel: a factor of 10 for every 50.
    return rounded (20.0f * std::pow (100.0f, value * 0.01f)) + " Hz";
}

juce::String echoTimeText (float value, int)
{
    // The value is in seconds: 0.25 shows as "250 ms".
    if (value < 1.0f)
        return rounded (value * 1000.0f) + " ms";
    return fixed (value, 2) + " s";
}

juce::String swingText (float value, int)
{
    // The stored value is an offset scaled by four: 40 shows as 40 · 0.25 + 50 = 60 %.
    return rounded (value * 0.25f + 50.0f) + " %";
}

juce::String wobbleShapeText (float value, int)
{
    if (value < 0.5f)
        return "Sine";
    if (value > 99.5f)
        return "Square";
    return rounded (value) + " %";
}

juce::String ratioText (float value, int)
{
    return fixed (value, 2) + "x";
}

juce::String tempoText (float value, int)
{
    return fixed (value, 1);
}

ValueToText valueToTextFunction (TextRule rule)
{
    // The rule must be one of the enum's values, since it is used as the table index without a
    // check.
    return kValueToText[(std::size_t)rule];
}

std::optional<float> textToValue (TextRule rule, const juce::String& text)
{
    const auto trimmed = text.trim().toLowerCase();

    std::optional<float> value;
    // Each rule's own words are matched before any number is read. On a rule that has no such
    // word, "hold" and the others fall through to number parsing and are rejected.
    if (rule == TextRule::pan)
        value = panFromText (trimmed);
    else if (rule == TextRule::decayHold && trimmed == "hold")
        value = 5000.0f;
    else if (rule == TextRule::highPass && trimmed == "off")
        value = 0.0f;
    else if (rule == TextRule::wobbleShape && trimmed == "sine")
        value = 0.0f;
    else if (rule == TextRule::wobbleShape && trimmed == "square")
        value = 100.0f;
    else if (const auto number = leadingNumber (trimmed))
        value = fromUnit (rule, *number);

    // Scaling can still overflow where leadingNumber did not, as in "1e38 s" times 1000, so the
    // result is checked again.
    if (value && !std::isfinite (*value))
        return std::nullopt;
    return value;
}
} // namespace velmora
