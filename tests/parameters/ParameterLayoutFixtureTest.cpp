/*
 * Checks both editions' parameter layouts against a hand-typed table in the test data directory.
 * readRows parses each pipe-separated row into a Row. expectRow checks the parameter at the row's
 * index for id, name, version hint and an empty label, then dispatches on kind for type-specific
 * ranges, defaults and display text. The MIDI edition must hold all 256 rows. The instrument
 * edition holds the 248 rows that have an instrument index.
 */
#include "parameters/ParameterKinds.h"
#include "support/LayoutHost.h"

#include <gtest/gtest.h>

#include <map>

namespace velmora
{
namespace parameterLayoutFixtureTest
{
namespace
{
using test::LayoutHost;

// One row of the hand-typed table in tests/data/parameter-layout.txt.
struct Row
{
    int midiIndex;
    int instrumentIndex; // -1: the MIDI edition only
    // kind is one of float, percent, bool, choice or int, and selects the checks expectRow runs.
    juce::String id, name, kind;
    // Space-separated: start, end, interval, skew for floats, and start, end for ints.
    juce::StringArray range;
    // For floats this is a text rule name looked up in rulesByName; for choices it is the
    // ';'-separated item list.
    juce::String defaultValue, ruleOrItems;
};

std::vector<Row> readRows()
{
    const auto file = juce::File (VELMORA_TEST_DATA_DIR).getChildFile ("parameter-layout.txt");
    std::vector<Row> rows;
    for (const auto& line : juce::StringArray::fromLines (file.loadFileAsString()))
    {
        // Lines starting with '#' and blank lines are skipped.
        if (line.startsWith ("#") || line.trim().isEmpty())
            continue;
        // The line is split on '|' with no quote characters, and each field is trimmed.
        auto fields = juce::StringArray::fromTokens (line, "|", "");
        fields.trim();
        if (fields.size() != 8)
        {
            // A bad row is reported and skipped, so every malformed line shows up in a single run.
            ADD_FAILURE() << "malformed fixture row: " << line;
            continue;
        }
        // "-" in the instrument column marks a row that exists only in the MIDI edition.
        rows.push_back ({fields[0].getIntValue(), fields[1] == "-" ? -1 : fields[1].getIntValue(), fields[2], fields[3],
                         fields[4], juce::StringArray::fromTokens (fields[5], " ", ""), fields[6], fields[7]});
    }
    return rows;
}

const std::map<juce::String, TextRule>& rulesByName()
{
    // Maps the rule names in the table to TextRule values; a name missing from this map fails at
    // the lookup in expectFloat.
    static const std::map<juce::String, TextRule> rules{
        {"percentText", TextRule::percent},
        {"longTimeText", TextRule::longTime},
        {"envelopeTimeText", TextRule::envelopeTime},
        {"panText", TextRule::pan},
        {"rateText", TextRule::rate},
        {"signedDecibelText", TextRule::signedDecibel},
        {"millisecondFineText", TextRule::millisecondFine},
        {"millisecondText", TextRule::millisecond},
        {"semitoneText", TextRule::semitone},
        {"signedSemitoneText", TextRule::signedSemitone},
        {"centText", TextRule::cent},
        {"decibelText", TextRule::decibel},
        {"semitoneFineText", TextRule::semitoneFine},
        {"decayHoldText", TextRule::decayHold},
        {"toneFrequencyText", TextRule::toneFrequency},
        {"cutoffText", TextRule::cutoff},
        {"highPassText", TextRule::highPass},
        {"echoTimeText", TextRule::echoTime},
        {"swingText", TextRule::swing},
        {"wobbleShapeText", TextRule::wobbleShape},
        {"ratioText", TextRule::ratio},
        {"tempoText", TextRule::tempo},
    };
    return rules;
}

void expectFloat (const Row& row, juce::AudioProcessorParameter& parameter)
{
    auto* real = dynamic_cast<FloatParameter*> (&parameter);
    ASSERT_NE (real, nullptr) << row.id << " is not a float";

    // Percent rows ignore the range column and must be exactly 0..100 with step 0.1 and skew 1.
    const auto percent = row.kind == "percent";
    const auto& range = real->range;
    EXPECT_EQ (range.start, percent ? 0.0f : row.range[0].getFloatValue()) << row.id;
    EXPECT_EQ (range.end, percent ? 100.0f : row.range[1].getFloatValue()) << row.id;
    EXPECT_EQ (range.interval, percent ? 0.1f : row.range[2].getFloatValue()) << row.id;
    EXPECT_EQ (range.skew, percent ? 1.0f : row.range[3].getFloatValue()) << row.id;
    EXPECT_FALSE (range.symmetricSkew) << row.id;

    EXPECT_FLOAT_EQ (real->get(), row.defaultValue.getFloatValue()) << row.id;
    // The normalized default, converted back, must match the typed default within 1e-4 of the
    // span, e.g. within 0.01 for a 0..100 range.
    EXPECT_NEAR (range.convertFrom0to1 (parameter.getDefaultValue()), row.defaultValue.getFloatValue(),
                 1.0e-4f * (range.end - range.start))
        << row.id;

    const auto rule = rulesByName().find (row.ruleOrItems);
    ASSERT_NE (rule, rulesByName().end()) << row.id << ": unknown rule " << row.ruleOrItems;
    EXPECT_EQ (real->textRule(), rule->second) << row.id;
    // The current display text must match the rule's own text function applied to the current
    // value, with a length argument of 0.
    EXPECT_EQ (real->getCurrentValueAsText(), valueToTextFunction (rule->second) (real->get(), 0)) << row.id;
}

void expectRow (const Row& row, juce::AudioProcessorParameter& parameter)
{
    auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (&parameter);
    ASSERT_NE (ranged, nullptr);
    ASSERT_EQ (ranged->getParameterID(), row.id);
    EXPECT_EQ (ranged->getName (1024), row.name) << row.id;
    EXPECT_EQ (ranged->getVersionHint(), 1) << row.id;
    EXPECT_TRUE (ranged->getLabel().isEmpty()) << row.id;

    if (row.kind == "float" || row.kind == "percent")
    {
        expectFloat (row, parameter);
    }
    else if (row.kind == "bool")
    {
        auto* toggle = dynamic_cast<juce::AudioParameterBool*> (&parameter);
        ASSERT_NE (toggle, nullptr) << row.id << " is not a bool";
        EXPECT_EQ (toggle->get(), row.defaultValue == "on") << row.id;
        // A stored default above 0.5 means "on".
        EXPECT_EQ (parameter.getDefaultValue() > 0.5f, row.defaultValue == "on") << row.id;
    }
    else if (row.kind == "choice")
    {
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter);
        ASSERT_NE (choice, nullptr) << row.id << " is not a choice";
        // The default column is a choice index, and the displayed text must be the item at that
        // index.
        EXPECT_EQ (choice->choices, juce::StringArray::fromTokens (row.ruleOrItems, ";", "")) << row.id;
        EXPECT_EQ (choice->getIndex(), row.defaultValue.getIntValue()) << row.id;
        EXPECT_EQ (choice->getCurrentValueAsText(), choice->choices[row.defaultValue.getIntValue()]) << row.id;
    }
    else if (row.kind == "int")
    {
        auto* integer = dynamic_cast<juce::AudioParameterInt*> (&parameter);
        ASSERT_NE (integer, nullptr) << row.id << " is not an int";
        EXPECT_EQ (integer->getRange().getStart(), row.range[0].getIntValue()) << row.id;
        EXPECT_EQ (integer->getRange().getEnd(), row.range[1].getIntValue()) << row.id;
        EXPECT_EQ (integer->get(), row.defaultValue.getIntValue()) << row.id;
    }
    else
    {
        // Any kind other than the five handled ones fails the row.
        ADD_FAILURE() << row.id << ": unknown kind " << row.kind;
    }
}

TEST (ParameterLayoutFixture, MidiEditionMatchesTheTableEntryForEntry)
{
    const auto rows = readRows();
    // The table has exactly 256 rows, one per MIDI-edition parameter.
    ASSERT_EQ ((int)rows.size(), 256);

    LayoutHost host (Edition::midi);
    ASSERT_EQ (host.getParameters().size(), 256);
    for (const auto& row : rows)
        expectRow (row, *host.getParameters()[row.midiIndex]);
}

TEST (ParameterLayoutFixture, InstrumentEditionMatchesTheTableEntryForEntry)
{
    const auto rows = readRows();
    LayoutHost host (Edition::instrument);
    ASSERT_EQ (host.getParameters().size(), 248);

    int instrumentRows = 0;
    for (const auto& row : rows)
    {
        if (row.instrumentIndex < 0)
            continue;
        ++instrumentRows;
        expectRow (row, *host.getParameters()[row.instrumentIndex]);
    }
    // 248 of the 256 rows have an instrument index; the other 8 exist only in the MIDI edition.
    EXPECT_EQ (instrumentRows, 248);
}
} // namespace
} // namespace parameterLayoutFixtureTest
} // namespace velmora
