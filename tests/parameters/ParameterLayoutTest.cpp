/*
 * Checks the parameter layout that a LayoutHost builds for each Edition, reading parameters back
 * through JUCE's RangedAudioParameter interface. The tests cover the count and uniqueness of
 * parameters per edition and where the instrument edition's rows sit against the midi edition's.
 * They also cover the model choice lists, the text a fresh instance shows, where skewed ranges put
 * their midpoints, how stepped ranges snap and how typed text is parsed. Each test builds its own
 * host, so no state passes between tests.
 */
#include "engine/models/ModelInfo.h"
#include "support/LayoutHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace velmora
{
namespace
{
using test::LayoutHost;

// Gives the parameter id at a position in the host's list, so tests can compare the orderings of
// two editions.
juce::String idAt (const LayoutHost& host, int index)
{
    return dynamic_cast<juce::RangedAudioParameter*> (host.getParameters()[index])->getParameterID();
}

TEST (ParameterLayout, EditionsHaveTheirCountsAndUniqueIdsAndNames)
{
    for (auto edition : {Edition::midi, Edition::instrument})
    {
        LayoutHost host (edition);
        const auto& parameters = host.getParameters();
        ASSERT_EQ (parameters.size(), parameterCount (edition));

        // insert reports false for an id or name already seen, which fails the expectation and
        // prints the repeated value.
        std::set<juce::String> ids, names;
        for (auto* parameter : parameters)
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            ASSERT_NE (ranged, nullptr);
            EXPECT_TRUE (ids.insert (ranged->getParameterID()).second) << ranged->getParameterID();
            EXPECT_TRUE (names.insert (ranged->getName (256)).second) << ranged->getName (256);
            // Every parameter must carry version hint 1 and be automatable.
            EXPECT_EQ (ranged->getVersionHint(), 1);
            EXPECT_TRUE (ranged->isAutomatable());
        }
    }
    // The midi edition has 8 more parameters than the instrument edition: 256 against 248.
    EXPECT_EQ (parameterCount (Edition::midi), 256);
    EXPECT_EQ (parameterCount (Edition::instrument), 248);
}

TEST (ParameterLayout, InstrumentEditionDropsTheMidiRowsAndShiftsTheRest)
{
    LayoutHost midi (Edition::midi), instrument (Edition::instrument);

    // The midi edition's eight rows at indices 223 to 230 start with midi_mode. The instrument
    // edition drops them, so scr_on moves from 231 to 223 and the last index, 247, holds
    // dice_smooth.
    EXPECT_EQ (idAt (midi, 223), "midi_mode");
    EXPECT_EQ (idAt (midi, 231), "scr_on");
    EXPECT_EQ (idAt (instrument, 223), "scr_on");
    EXPECT_EQ (idAt (instrument, 247), "dice_smooth");

    // Rows before the dropped block match index for index, and rows after it match at an offset of
    // 8.
    for (int index = 0; index < 223; ++index)
        EXPECT_EQ (idAt (midi, index), idAt (instrument, index));
    for (int index = 231; index < 256; ++index)
        EXPECT_EQ (idAt (midi, index), idAt (instrument, index - 8));

    // No midi_ parameter and no host_mode may remain in the instrument edition.
    for (auto* parameter : instrument.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();
        EXPECT_FALSE (id.startsWith ("midi_") || id == "host_mode") << id;
    }
}
TEST (ParameterLayout, ModelChoicesComeFromTheModelTable)
{
    LayoutHost host (Edition::instrument);
    auto& model = dynamic_cast<juce::AudioParameterChoice&> (host.parameter ("mi_model"));
    // The global model choice follows kModelTable entry for entry, in the same order.
    ASSERT_EQ (model.choices.size(), kModelCount);
    for (int n = 0; n < kModelCount; ++n)
        EXPECT_EQ (model.choices[n], kModelTable[(std::size_t)n].name);

    // Each of the six per-string choices puts "All" at index 0, so table model n sits at choice n
    // + 1.
    for (int string = 1; string <= 6; ++string)
    {
        auto& perString =
            dynamic_cast<juce::AudioParameterChoice&> (host.parameter ("mi_model_s" + juce::String (string)));
        ASSERT_EQ (perString.choices.size(), kModelCount + 1);
        EXPECT_EQ (perString.choices[0], "All");
        for (int n = 0; n < kModelCount; ++n)
            EXPECT_EQ (perString.choices[n + 1], kModelTable[(std::size_t)n].name);
    }
}

TEST (ParameterLayout, FreshInstanceShowsTheDefaults)
{
    LayoutHost host (Edition::midi);
    // Each pair is an id and the text a fresh midi-edition instance shows, which checks the
    // default and the unit formatting together.
    const std::pair<const char*, const char*> shown[]{
        {"engine", "SUPER"},
        {"out_on", "On"},
        {"osc_b_oct", "0"},
        {"sync", "Int"},
        {"noise_decay", "Hold"},
        {"sub_pitch", "-12.00 st"},
        {"bpm", "120.0"},
        {"lfo1_rate", "1.00 Hz"},
        {"dx_env_scale", "1.00x"},
        {"fx_dl_time", "375 ms"},
        {"out_ceiling", "-0.3 dB"},
        {"cutoff", "1.80 k"},
        {"fx_wb_shape", "Sine"},
        {"swing", "50 %"},
        {"hpf", "off"},
        {"pan", "C"},
    };
    for (const auto& [id, text] : shown)
        EXPECT_EQ (host.parameter (id).getCurrentValueAsText(), text) << id;

    // Operator levels alternate by default: operators 1, 3 and 5 start at 92, and 2, 4 and 6 start
    // at 68.
    for (int n = 1; n <= 6; ++n)
        EXPECT_EQ (dynamic_cast<juce::AudioParameterInt&> (host.parameter ("dx_op" + juce::String (n))).get(),
                   n % 2 == 1 ? 92 : 68);
}

TEST (ParameterLayout, SkewedRangesPutTheirMidpointsWhereExpected)
{
    LayoutHost host (Edition::instrument);
    // Maps a 0..1 proportion to a plain value. A result at 0.5 that lies away from the arithmetic
    // middle shows the range's skew.
    auto plainAt = [&] (const char* id, float proportion) { return host.parameter (id).convertFrom0to1 (proportion); };

    EXPECT_NEAR (plainAt ("osc_a_attack", 0.5f), 496.5f, 0.5f);
    EXPECT_NEAR (plainAt ("cutoff", 0.5f), 1659.0f, 1.0f);
    EXPECT_NEAR (plainAt ("noise_tone", 0.5f), 1162.5f, 0.5f);
    // The cutoff default of 1800 lies just above the normalised middle, since 1659 sits at 0.5.
    EXPECT_NEAR (host.parameter ("cutoff").convertTo0to1 (1800.0f), 0.513f, 0.001f);
}

TEST (ParameterLayout, SteppedRangesSnapAndContinuousOnesDoNot)
{
    LayoutHost host (Edition::instrument);
    // A round trip through the normalised value applies the range's interval and its ends, giving
    // the plain value the parameter would store.
    auto snapped = [&] (const char* id, float plain)
    {
        auto& parameter = host.parameter (id);
        return parameter.convertFrom0to1 (parameter.convertTo0to1 (plain));
    };

    // clk_lead, swing, dx_bright and dx_lfo_depth land on whole numbers, while fx_dl_time keeps
    // four decimals, so 0.37532 becomes 0.3753.
    EXPECT_FLOAT_EQ (snapped ("clk_lead", 12.4f), 12.0f);
    EXPECT_FLOAT_EQ (snapped ("swing", 33.6f), 34.0f);
    EXPECT_FLOAT_EQ (snapped ("dx_bright", -7.3f), -7.0f);
    EXPECT_FLOAT_EQ (snapped ("dx_lfo_depth", 150.6f), 151.0f);
    EXPECT_NEAR (snapped ("fx_dl_time", 0.37532f), 0.3753f, 1.0e-6f);
    // osc_a_attack has no interval, so 123.456 comes back unchanged.
    EXPECT_NEAR (snapped ("osc_a_attack", 123.456f), 123.456f, 1.0e-3f);
    // Values past a range's end clamp to it: fx_dl_fb stops at 110, fx_tx_mix at 60, and osc_b_pw
    // stays between 5 and 95.
    EXPECT_FLOAT_EQ (snapped ("fx_dl_fb", 120.0f), 110.0f);
    EXPECT_FLOAT_EQ (snapped ("fx_tx_mix", 80.0f), 60.0f);
    EXPECT_FLOAT_EQ (snapped ("osc_b_pw", 2.0f), 5.0f);
    EXPECT_FLOAT_EQ (snapped ("osc_b_pw", 99.0f), 95.0f);
}

// Parses text to a normalised value and maps it back to plain units, as when a user types into a
// parameter field.
float typedInto (juce::RangedAudioParameter& parameter, const juce::String& text)
{
    return parameter.convertFrom0to1 (parameter.getValueForText (text));
}

TEST (ParameterLayout, TypedTextIsReadAsTheValueItShows)
{
    LayoutHost host (Edition::midi);
    // Suffixes are read as the display writes them: "1.20 s" is 1200 and "1.80 k" is 1800, and
    // fx_dl_time's "375 ms" is stored as 0.375.
    EXPECT_NEAR (typedInto (host.parameter ("osc_a_attack"), "1.20 s"), 1200.0f, 0.01f);
    EXPECT_NEAR (typedInto (host.parameter ("cutoff"), "1.80 k"), 1800.0f, 0.1f);
    // Pan text names the side, so "L 30" is -30 and "R 30" is 30. Words map to their values, so
    // "Hold" is 5000 and "off" is 0.
    EXPECT_FLOAT_EQ (typedInto (host.parameter ("pan"), "L 30"), -30.0f);
    EXPECT_FLOAT_EQ (typedInto (host.parameter ("pan_s3"), "R 30"), 30.0f);
    EXPECT_FLOAT_EQ (typedInto (host.parameter ("noise_decay"), "Hold"), 5000.0f);
    EXPECT_FLOAT_EQ (typedInto (host.parameter ("hpf"), "off"), 0.0f);
    EXPECT_NEAR (typedInto (host.parameter ("fx_dl_time"), "375 ms"), 0.375f, 1.0e-4f);
    // Swing's shown percentage is not its plain value: typing "75 %" stores 100.
    EXPECT_FLOAT_EQ (typedInto (host.parameter ("swing"), "75 %"), 100.0f);
    EXPECT_FLOAT_EQ (typedInto (host.parameter ("level"), "-6.5 dB"), -6.5f);
    // Out of range text is clamped by the range, as any outside value is.
    EXPECT_FLOAT_EQ (typedInto (host.parameter ("osc_b_pw"), "120 %"), 95.0f);

    // Choice text gives the choice index, and surrounding spaces are ignored. For sub_strings, "3"
    // is index 2, and the index for mi_model_s2 counts the leading "All".
    EXPECT_FLOAT_EQ (typedInto (host.parameter ("engine"), "fm"), 0.0f);
    EXPECT_FLOAT_EQ (typedInto (host.parameter ("fx_du_div"), " 1/16T "), 7.0f);
    EXPECT_FLOAT_EQ (typedInto (host.parameter ("sub_strings"), "3"), 2.0f);
    EXPECT_FLOAT_EQ (typedInto (host.parameter ("mi_model_s2"), "6-op"), 17.0f);
}

TEST (ParameterLayout, TextWithoutAFiniteValueKeepsTheCurrentValue)
{
    LayoutHost host (Edition::midi);
    auto& pan = host.parameter ("pan");
    auto& cutoff = host.parameter ("cutoff");
    auto& filter = host.parameter ("filter_type");
    // Moves each parameter away from its default, so keeping the current value can be told apart
    // from falling back to the default.
    pan.setValueNotifyingHost (pan.convertTo0to1 (-40.0f));
    cutoff.setValueNotifyingHost (cutoff.convertTo0to1 (500.0f));
    filter.setValueNotifyingHost (filter.convertTo0to1 (2.0f));

    // Covers not-a-number, the infinities, overflow past float, empty text and a plain word. Each
    // must give a finite value equal to the current one, for a linear, a skewed and a choice
    // parameter.
    for (const auto* text : {"nan", "inf", "-inf", "1e999", "", "loud"})
    {
        const auto typed = pan.getValueForText (text);
        EXPECT_TRUE (std::isfinite (typed)) << text;
        EXPECT_FLOAT_EQ (pan.convertFrom0to1 (typed), -40.0f) << text;
        EXPECT_NEAR (cutoff.convertFrom0to1 (cutoff.getValueForText (text)), 500.0f, 0.01f) << text;
        EXPECT_FLOAT_EQ (filter.convertFrom0to1 (filter.getValueForText (text)), 2.0f) << text;
    }
}
} // namespace
} // namespace velmora
