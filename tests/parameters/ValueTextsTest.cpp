/*
 * Tests the text rules that turn a parameter value into its display text and typed text back into
 * a value. Each rule's display function is checked against fixed expected texts, and `textToValue`
 * against loose typed forms, unit-less numbers and text that holds no finite number. A sweep over
 * every rule's range then checks that showing a value, reading the text back and showing the
 * result again gives the same text. Where that cannot hold, near a branch threshold, only the
 * value read back is checked.
 */
#include "parameters/ValueTexts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace velmora
{
namespace
{
// Builds the rule's display function and calls it with 0 as the second argument.
// `NoRuleShortensItsText` checks that small limits in that position leave the text whole.
juce::String show (TextRule rule, float value)
{
    return valueToTextFunction (rule) (value, 0);
}

// One expected display text: the rule, the stored value and the exact string the rule must show
// for it.
struct TextCase
{
    TextRule rule;
    float value;
    const char* text;
};

// The branch is picked on the raw value and the rounding happens after it. So longTime 999.7 still
// takes the millisecond branch and shows "1000 ms", while 1000 shows "1.00 s". Pan values within
// ±0.5 of zero show "C" and 0.6 already shows "R 1". decayHold shows "Hold" from 4999 up, but
// 4998.9 shows "5.00 s". Swing of ±2 still shows "50 %".
TEST (ValueTexts, ShowTheDocumentedTexts)
{
    using enum TextRule;
    const TextCase cases[]{
        {percent, 50.0f, "50 %"},
        {percent, 110.0f, "110 %"},
        {percent, 0.5f, "0 %"}, // halves go to the even neighbour
        {percent, 1.5f, "2 %"},
        {percent, -100.0f, "-100 %"},
        {longTime, 1.0f, "1 ms"},
        {longTime, 999.0f, "999 ms"},
        {longTime, 999.7f, "1000 ms"}, // rounding happens in the lower branch
        {longTime, 1000.0f, "1.00 s"},
        {longTime, 1200.0f, "1.20 s"},
        {longTime, 8000.0f, "8.00 s"},
        {envelopeTime, 4.0f, "4.0 ms"},
        {envelopeTime, 99.97f, "100.0 ms"},
        {envelopeTime, 100.0f, "100 ms"},
        {envelopeTime, 1200.0f, "1200 ms"},
        {pan, 0.0f, "C"},
        {pan, -0.5f, "C"},
        {pan, 0.5f, "C"},
        {pan, 0.6f, "R 1"},
        {pan, -30.0f, "L 30"},
        {pan, 100.0f, "R 100"},
        {rate, 1.0f, "1.00 Hz"},
        {rate, 0.25f, "0.25 Hz"},
        {signedDecibel, 0.0f, "0.0 dB"},
        {signedDecibel, 3.0f, "+3.0 dB"},
        {signedDecibel, -0.3f, "-0.3 dB"},
        {millisecondFine, 4.0f, "4.0 ms"},
        {millisecondFine, -12.5f, "-12.5 ms"},
        {millisecond, 15.0f, "15 ms"},
        {semitone, 0.0f, "0.0 st"},
        {semitone, -7.25f, "-7.2 st"},
        {signedSemitone, 7.0f, "+7 st"},
        {signedSemitone, 0.0f, "0 st"},
        {signedSemitone, -12.0f, "-12 st"},
        {cent, -50.0f, "-50.0 ct"},
        {decibel, -30.0f, "-30.0 dB"},
        {decibel, 6.0f, "6.0 dB"},
        {semitoneFine, -12.0f, "-12.00 st"},
        {decayHold, 5000.0f, "Hold"},
        {decayHold, 4999.0f, "Hold"},
        {decayHold, 4998.9f, "5.00 s"},
        {decayHold, 1000.0f, "1.00 s"},
        {decayHold, 999.0f, "999 ms"},
        {toneFrequency, 6000.0f, "6.0 kHz"},
        {toneFrequency, 999.0f, "999 Hz"},
        {cutoff, 1800.0f, "1.80 k"},
        {cutoff, 999.7f, "1000 Hz"},
        {cutoff, 80.0f, "80 Hz"},
        {highPass, 0.0f, "off"},
        {highPass, 0.4f, "off"},
        {highPass, 50.0f, "200 Hz"},
        {highPass, 100.0f, "2000 Hz"},
        {echoTime, 0.375f, "375 ms"},
        {echoTime, 1.0f, "1.00 s"},
        {echoTime, 2.0f, "2.00 s"},
        {swing, 0.0f, "50 %"},
        {swing, 2.0f, "50 %"},
        {swing, -2.0f, "50 %"},
        {swing, -100.0f, "25 %"},
        {swing, 100.0f, "75 %"},
        {wobbleShape, 0.0f, "Sine"},
        {wobbleShape, 50.0f, "50 %"},
        {wobbleShape, 100.0f, "Square"},
        {ratio, 1.0f, "1.00x"},
        {ratio, 0.25f, "0.25x"},
        {tempo, 120.0f, "120.0"},
    };
    // The rule is streamed as its integer so a failing row names which rule broke.
    for (const auto& c : cases)
        EXPECT_EQ (show (c.rule, c.value), c.text) << "rule " << (int)c.rule << " at " << c.value;
}

// Calls the per-rule text functions directly with length limits of 2 and 1; each result must still
// be the full text.
TEST (ValueTexts, NoRuleShortensItsText)
{
    EXPECT_EQ (longTimeText (1200.0f, 2), "1.20 s");
    EXPECT_EQ (decayHoldText (5000.0f, 1), "Hold");
}

// One typed text and the stored value it must read as under a rule.
struct ParseCase
{
    TextRule rule;
    const char* text;
    float value;
};

// Units and names are matched without regard to case ("1.2S", "hold", "SQUARE", "l30") and
// surrounding spaces are ignored. A "k" prefix multiplies by 1000, so cutoff "1.8 kHz" reads as
// 1800. echoTime stores seconds, so "375 ms" reads as 0.375. Swing "75 %" is the stored 100 and
// "25%" the stored -100. Typed percentages and frequencies are pulled off the endpoints that stand
// for names: wobbleShape "0 %" gives 0.5 and "100 %" gives 99.5.
TEST (ValueTexts, TypedTextMeansWhatTheTextShows)
{
    using enum TextRule;
    const ParseCase cases[]{
        {longTime, "1.20 s", 1200.0f},
        {longTime, "1.2S", 1200.0f},
        {longTime, "  300 ms ", 300.0f},
        {envelopeTime, "1.5 s", 1500.0f},
        {millisecond, "0.1 s", 100.0f},
        {cutoff, "1.80 k", 1800.0f},
        {cutoff, "1.8 kHz", 1800.0f},
        {cutoff, "950 Hz", 950.0f},
        {toneFrequency, "6.0 kHz", 6000.0f},
        {rate, "0.25 Hz", 0.25f},
        {pan, "L 30", -30.0f},
        {pan, "R 30", 30.0f},
        {pan, "C", 0.0f},
        {pan, "l30", -30.0f},
        {pan, "r 12.5", 12.5f},
        {decayHold, "Hold", 5000.0f},
        {decayHold, "hold", 5000.0f},
        {decayHold, "999 ms", 999.0f},
        {decayHold, "1.00 s", 1000.0f},
        {highPass, "off", 0.0f},
        {highPass, "200 Hz", 50.0f},
        {highPass, "2000 Hz", 100.0f},
        {highPass, "2 kHz", 100.0f},
        {highPass, "20 Hz", 0.5f}, // a frequency is never "off"
        {echoTime, "375 ms", 0.375f},
        {echoTime, "1.00 s", 1.0f},
        {swing, "75 %", 100.0f},
        {swing, "50 %", 0.0f},
        {swing, "25%", -100.0f},
        {wobbleShape, "Sine", 0.0f},
        {wobbleShape, "SQUARE", 100.0f},
        {wobbleShape, "50 %", 50.0f},
        {wobbleShape, "0 %", 0.5f}, // a percentage is never a pure shape
        {wobbleShape, "100 %", 99.5f},
        {percent, "50 %", 50.0f},
        {percent, "-12.5", -12.5f},
        {signedSemitone, "+7 st", 7.0f},
        {signedDecibel, "+3.0 dB", 3.0f},
        {ratio, "1.50x", 1.5f},
        {tempo, "120.0", 120.0f},
        {tempo, ".5", 0.5f},
        {semitoneFine, "-12.00 st", -12.0f},
    };
    for (const auto& c : cases)
    {
        const auto value = textToValue (c.rule, c.text);
        // `ASSERT` stops this row before the empty optional is dereferenced on the next line.
        ASSERT_TRUE (value.has_value()) << c.text;
        EXPECT_FLOAT_EQ (*value, c.value) << "rule " << (int)c.rule << " reading \"" << c.text << "\"";
    }
}

// Without a recognised unit the leading number is taken as the stored value unchanged, not
// converted. echoTime "0.5" is 0.5 in its stored unit, and an exponent such as "2.5e3" counts as
// part of the number.
TEST (ValueTexts, UnknownUnitsFallBackToTheLeadingNumber)
{
    EXPECT_EQ (textToValue (TextRule::longTime, "250"), 250.0f);
    EXPECT_EQ (textToValue (TextRule::longTime, "250 bananas"), 250.0f);
    EXPECT_EQ (textToValue (TextRule::pan, "-30"), -30.0f);
    EXPECT_EQ (textToValue (TextRule::echoTime, "0.5"), 0.5f);
    EXPECT_EQ (textToValue (TextRule::swing, "-20"), -20.0f);
    EXPECT_EQ (textToValue (TextRule::highPass, "50"), 50.0f);
    EXPECT_EQ (textToValue (TextRule::decayHold, "2.5e3"), 2500.0f);
}

// Every rule rejects blank text, NaN and infinities, and numbers outside float range ("1e999",
// "-1e39"). It also rejects a lone sign or point, a pan side letter with no number, and a unit
// written before the number. The loop casts 0 to `kTextRuleCount` - 1 to `TextRule`, so it covers
// every rule only while the enum values run contiguously from 0.
TEST (ValueTexts, TextWithoutAFiniteNumberGivesNoValue)
{
    for (auto rule = 0; rule < kTextRuleCount; ++rule)
    {
        for (const auto* text :
             {"", "  ", "nan", "NaN", "inf", "-inf", "infinity", "1e999", "-1e39", "abc", "-", ".", "L", "R x", "% 50"})
            EXPECT_FALSE (textToValue ((TextRule)rule, text).has_value())
                << "rule " << rule << " read \"" << text << "\"";

        // Hexadecimal floats are not typed numbers: only the leading "0" counts.
        EXPECT_EQ (textToValue ((TextRule)rule, "0x10p3"), 0.0f) << "rule " << rule;
    }
}

// The values a parameter of one rule can hold: from start to end in fixed steps, or 20000 even
// steps when step is 0.
struct SweepRange
{
    TextRule rule;
    float start, end, step; // step 0: continuous, swept in 20000 steps
};

// A text read back must show itself again, for every value a parameter of that rule can hold.
// The only texts that do not are the ones a value just under a threshold rounds up to: they
// read as the threshold, which the next branch shows in its own form.
TEST (ValueTexts, EveryShownTextReadsBackToItself)
{
    using enum TextRule;
    // One row per rule; the size check below makes adding a rule without a sweep fail.
    const SweepRange sweeps[]{
        {percent, -100.0f, 200.0f, 0.1f},
        {longTime, 0.5f, 10000.0f, 0.0f},
        {envelopeTime, 0.5f, 6000.0f, 0.0f},
        {pan, -100.0f, 100.0f, 0.1f},
        {rate, 0.02f, 20.0f, 0.0f},
        {signedDecibel, -12.0f, 12.0f, 0.1f},
        {millisecondFine, -50.0f, 50.0f, 0.1f},
        {millisecond, 0.0f, 1000.0f, 1.0f},
        {semitone, -24.0f, 24.0f, 0.01f},
        {signedSemitone, -12.0f, 12.0f, 1.0f},
        {cent, -100.0f, 100.0f, 0.1f},
        {decibel, -40.0f, 6.0f, 0.1f},
        {semitoneFine, -24.0f, 24.0f, 0.01f},
        {decayHold, 5.0f, 5000.0f, 0.0f},
        {toneFrequency, 40.0f, 18000.0f, 0.0f},
        {cutoff, 80.0f, 16000.0f, 0.0f},
        {highPass, 0.0f, 100.0f, 0.1f},
        {echoTime, 0.01f, 2.0f, 0.0001f},
        {swing, -100.0f, 100.0f, 1.0f},
        {wobbleShape, 0.0f, 100.0f, 0.1f},
        {ratio, 0.25f, 4.0f, 0.0f},
        {tempo, 40.0f, 240.0f, 0.1f},
    };
    ASSERT_EQ (std::size (sweeps), (std::size_t)kTextRuleCount);

    // Texts a value just under a threshold rounds up to, mapped to the value they read as. For
    // example, longTime 999.7 shows "1000 ms", which reads as 1000, and 1000 shows "1.00 s".
    // echoTime's "1000 ms" maps to 1.0 because that rule stores seconds.
    const std::map<std::pair<TextRule, juce::String>, float> thresholdTexts{
        {{longTime, "1000 ms"}, 1000.0f},      {{envelopeTime, "100.0 ms"}, 100.0f}, {{decayHold, "1000 ms"}, 1000.0f},
        {{toneFrequency, "1000 Hz"}, 1000.0f}, {{cutoff, "1000 Hz"}, 1000.0f},       {{echoTime, "1000 ms"}, 1.0f},
    };

    for (const auto& sweep : sweeps)
    {
        // For a continuous row the step is the range over 20000, e.g. longTime (10000 - 0.5) /
        // 20000 ≈ 0.5. The step count is rounded so the loop's `<=` reaches the end value.
        const auto step = sweep.step > 0.0f ? sweep.step : (sweep.end - sweep.start) / 20000.0f;
        const auto steps = juce::roundToInt ((sweep.end - sweep.start) / step);
        for (int i = 0; i <= steps; ++i)
        {
            // The same arithmetic the parameter's range snaps with.
            const auto value = sweep.start + step * (float)i;
            const auto text = show (sweep.rule, value);
            const auto readBack = textToValue (sweep.rule, text);
            ASSERT_TRUE (readBack.has_value()) << text;

            // Looks up by rule and shown text together, since the same text can be a threshold
            // text for one rule and ordinary for another.
            const auto threshold = thresholdTexts.find ({sweep.rule, text});
            if (threshold != thresholdTexts.end())
                EXPECT_FLOAT_EQ (*readBack, threshold->second) << text;
            else
                ASSERT_EQ (show (sweep.rule, *readBack), text)
                    << "rule " << (int)sweep.rule << " at " << value << " read back as " << *readBack;
        }
    }
}
} // namespace
} // namespace velmora
