/*
 * Tests migrateLegacyParameters, which reads older parameter ids through a PropertyReader and
 * writes today's parameters into a host state. A table of cases sets some current parameters,
 * migrates from a reader over a small id-to-value map and checks chosen results. Further tests
 * cover an empty reader, a reader holding current ids, non-finite and huge inputs, readLegacyInt's
 * rounding and saturation, the ValueTree reader and a whole XML state. The left-alone rows and
 * ACurrentSourceChangesNothingButTheTextureMemory show that a rule is skipped when the reader
 * holds the current id it would write; the texture memory fold is the exception.
 */
#include "parameters/LegacyMigration.h"

#include "parameters/ParameterWrites.h"
#include "support/LayoutHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace velmora
{
namespace
{
using Values = std::vector<std::pair<const char*, juce::var>>;
using Expected = std::vector<std::pair<const char*, float>>;

// The map is copied into the lambda, so the reader outlives values. An id not in the map reads as
// a void var, the reader's form of absent.
PropertyReader readerOver (const Values& values)
{
    std::map<juce::String, juce::var> held;
    for (const auto& [id, value] : values)
        held[id] = value;
    return [held] (const juce::String& id) -> juce::var
    {
        const auto found = held.find (id);
        return found != held.end() ? found->second : juce::var();
    };
}

struct MigrationCase
{
    const char* what;
    Values before;  // current parameter values set before migrating
    Values legacy;  // what the reader holds
    Expected after; // parameter values after migrating
};

// Each case changes a few parameters away from their defaults first, so that a write of a
// default value shows as well as a missing write.
const MigrationCase kCases[]{
    {"texture memory 1 folds to 0", {{"fx_tx_mode", 1}}, {}, {{"fx_tx_mode", 0}}},
    {"texture memory 3 folds to 2", {{"fx_tx_mode", 3}}, {}, {{"fx_tx_mode", 2}}},
    {"texture memory 2 stays", {{"fx_tx_mode", 2}}, {}, {{"fx_tx_mode", 2}}},

    {"swirl mode 3 is the flanger",
     {{"fx_ch_depth", 40}},
     {{"fx_sw_mode", 3}},
     {{"fx_sw_voicing", 1}, {"fx_ch_depth", 0}, {"fx_ph_depth", 70}, {"fx_ch_on", 0}}},
    {"swirl mode is clamped", {}, {{"fx_sw_mode", 9}}, {{"fx_sw_voicing", 1}, {"fx_ph_depth", 70}}},
    {"old phaser mode 0 is the phaser with its mix",
     {},
     {{"fx_ph_on", 1}, {"fx_ph_mode", 0}, {"fx_ph_mix", 40}},
     {{"fx_ch_on", 1}, {"fx_sw_voicing", 0}, {"fx_ch_depth", 0}, {"fx_ph_depth", 70}, {"fx_ch_mix", 40}}},
    {"old phaser mode 1 is the flanger", {}, {{"fx_ph_on", 1}, {"fx_ph_mode", 1}}, {{"fx_sw_voicing", 1}}},
    {"old phaser mode below 0 is the phaser", {}, {{"fx_ph_on", 1}, {"fx_ph_mode", -1}}, {{"fx_sw_voicing", 0}}},
    {"old phaser mode above 1 is the flanger", {}, {{"fx_ph_on", 1}, {"fx_ph_mode", 5}}, {{"fx_sw_voicing", 1}}},
    {"an old sweep depth stays", {{"fx_ph_depth", 30}}, {{"fx_ph_on", 1}, {"fx_ph_depth", 30}}, {{"fx_ph_depth", 30}}},
    {"old chorus with depth",
     {{"fx_ph_depth", 30}},
     {{"fx_ch_on", 1}, {"fx_ch_mode", 1}},
     {{"fx_ch_on", 1}, {"fx_sw_voicing", 0}, {"fx_ph_depth", 0}, {"fx_ch_depth", 50}}},
    {"plain old chorus",
     {{"fx_ph_depth", 30}, {"fx_ch_depth", 20}},
     {{"fx_ch_on", 1}},
     {{"fx_ph_depth", 0}, {"fx_ch_depth", 20}}},
    {"a current swirl is left alone",
     {{"fx_sw_voicing", 1}, {"fx_ph_depth", 30}},
     {{"fx_sw_voicing", 1}, {"fx_ph_on", 1}},
     {{"fx_sw_voicing", 1}, {"fx_ph_depth", 30}, {"fx_ch_on", 0}}},

    {"pulse becomes the duck",
     {},
     {{"fx_pu_on", 1}, {"fx_pu_mode", 1}, {"fx_pu_div", 5}},
     {{"fx_du_on", 1}, {"fx_du_follow", 1}, {"fx_du_div", 5}}},
    {"pulse defaults",
     {{"fx_du_follow", 1}, {"fx_du_div", 6}},
     {{"fx_pu_on", 0}},
     {{"fx_du_on", 0}, {"fx_du_follow", 0}, {"fx_du_div", 2}}},
    {"pulse division is clamped", {}, {{"fx_pu_on", 1}, {"fx_pu_div", 12}}, {{"fx_du_div", 7}}},
    {"tremolo modes below 2 turn the duck off",
     {{"fx_du_on", 1}, {"fx_du_div", 5}},
     {{"fx_pl_mode", 1}},
     {{"fx_du_on", 0}, {"fx_du_div", 5}}},
    {"tremolo mode 3 follows the hits",
     {},
     {{"fx_pl_mode", 3}, {"fx_tr_on", 1}, {"fx_tr_div", 4}},
     {{"fx_du_on", 1}, {"fx_du_follow", 1}, {"fx_du_div", 4}}},
    {"the tremolo wins over the pulse",
     {{"fx_du_on", 1}},
     {{"fx_pl_mode", 2}, {"fx_pu_on", 1}, {"fx_pu_div", 6}},
     {{"fx_du_on", 0}, {"fx_du_follow", 0}, {"fx_du_div", 2}}},
    {"a current duck is left alone",
     {{"fx_du_div", 6}},
     {{"fx_du_on", 0}, {"fx_pu_on", 1}, {"fx_pu_div", 1}},
     {{"fx_du_on", 0}, {"fx_du_div", 6}}},

    {"echo division 3",
     {{"fx_dl_wow", 60}},
     {{"fx_dl_div", 3}},
     {{"fx_dl_sync", 4}, {"fx_dl_time", 1.0f / 3.0f}, {"fx_dl_wow", 0}}},
    {"echo division is clamped", {}, {{"fx_dl_div", 9}}, {{"fx_dl_sync", 8}, {"fx_dl_time", 0.125f}}},
    {"ping-pong on",
     {{"fx_dl_width", 30}},
     {{"fx_dl_div", 0}, {"fx_dl_pp", 1}},
     {{"fx_dl_sync", 1}, {"fx_dl_time", 1.0f}, {"fx_dl_width", 100}}},
    {"ping-pong off", {}, {{"fx_dl_div", 1}, {"fx_dl_pp", 0}}, {{"fx_dl_time", 0.5f}, {"fx_dl_width", 0}}},
    {"tape echo keeps its wow", {}, {{"fx_dl_div", 2}, {"fx_dl_mode", 1}}, {{"fx_dl_time", 0.75f}, {"fx_dl_wow", 25}}},
    {"tape wow is clamped", {}, {{"fx_dl_div", 2}, {"fx_dl_mode", 1}, {"fx_dl_wow", 140}}, {{"fx_dl_wow", 100}}},
    {"a current echo is left alone",
     {{"fx_dl_sync", 3}},
     {{"fx_dl_sync", 3}, {"fx_dl_div", 7}},
     {{"fx_dl_sync", 3}, {"fx_dl_time", 0.375f}}},

    {"reverb engine 2", {}, {{"fx_rv_engine", 2}}, {{"fx_rv_smear", 10}}},
    {"reverb engine 0", {}, {{"fx_rv_engine", 0}}, {{"fx_rv_smear", 20}}},
    {"reverb engine below 0", {}, {{"fx_rv_engine", -3}}, {{"fx_rv_smear", 20}}},
    {"reverb engine 1", {{"fx_rv_smear", 60}}, {{"fx_rv_engine", 1}}, {{"fx_rv_smear", 35}}},
    {"reverb engine above 2", {}, {{"fx_rv_engine", 7}}, {{"fx_rv_smear", 90}}},

    {"sub follow 50", {}, {{"sub_follow", 50}}, {{"sub_strings", 3}}},
    {"sub follow 9", {{"sub_strings", 4}}, {{"sub_follow", 9}}, {{"sub_strings", 0}}},
    {"sub follow 10", {}, {{"sub_follow", 10}}, {{"sub_strings", 1}}},
    {"sub follow is clamped", {}, {{"sub_follow", 500}}, {{"sub_strings", 5}}},

    {"old body resonator",
     {},
     {{"reso_on", 1}, {"reso_mix", 70}, {"reso_model", 1}},
     {{"reso_model", 3}, {"st_body", 70}, {"st_strike", 0}, {"reso_on", 1}}},
    {"old modal body",
     {{"reso_model", 3}},
     {{"reso_on", 1}, {"reso_model", 2}},
     {{"reso_model", 0}, {"st_body", 50}, {"reso_on", 1}}},
    {"old body mix is clamped", {}, {{"reso_on", 1}, {"reso_mix", 150}}, {{"st_body", 100}}},
    {"old string stage",
     {},
     {{"fx_st_on", 1}, {"fx_st_mix", 40}, {"fx_st_model", 1}},
     {{"reso_model", 3}, {"st_body", 40}, {"st_strike", 50}, {"reso_on", 1}}},
    {"struck body mode 2",
     {},
     {{"reso_on", 1}, {"body_mode", 2}},
     {{"reso_model", 3}, {"st_body", 30}, {"st_strike", 50}, {"reso_on", 1}}},
    {"waveshaper FM",
     {},
     {{"fx_wp_on", 1}, {"fx_wp_algo", 2}, {"fx_wp_timbre", 60}},
     {{"st_fm", 60}, {"st_chew", 0}, {"reso_on", 1}}},
    {"waveshaper chew", {}, {{"fx_wp_on", 1}, {"fx_wp_algo", 0}}, {{"st_fm", 0}, {"st_chew", 50}, {"reso_on", 1}}},
    {"waveshaper amount is clamped", {}, {{"fx_wp_on", 1}, {"fx_wp_timbre", 250}}, {{"st_fm", 100}}},
    {"a current resonator is left alone",
     {{"st_body", 60}, {"reso_on", 1}},
     {{"st_body", 60}, {"fx_wp_on", 1}},
     {{"st_body", 60}, {"st_fm", 0}, {"reso_on", 1}}},

    {"carrier ratio 4 clamps the tune", {{"fx_wp_tune", 20}}, {{"fx_wp_ratio", 4}}, {{"fx_wp_tune", 24}}},
    {"carrier ratio 0", {{"fx_wp_tune", 5}}, {{"fx_wp_ratio", 0}}, {{"fx_wp_tune", -7}}},
    {"carrier ratio 2", {{"fx_wp_tune", 1.5f}}, {{"fx_wp_ratio", 2}}, {{"fx_wp_tune", 8.5f}}},

    {"old shaper becomes dirt", {{"fx_cr_mix", 80}}, {{"fx_sh_on", 1}}, {{"fx_cr_on", 1}, {"fx_cr_mix", 25}}},
    {"old shaper mix", {}, {{"fx_sh_on", 1}, {"fx_sh_mix", 60}}, {{"fx_cr_mix", 60}}},
    {"dirt already on keeps its mix", {{"fx_cr_mix", 80}}, {{"fx_sh_on", 1}, {"fx_cr_on", 1}}, {{"fx_cr_mix", 80}}},
    {"output drive becomes dirt",
     {{"fx_cr_mix", 80}},
     {{"out_drive", 40}},
     {{"fx_cr_on", 1}, {"fx_cr_drive", 40}, {"fx_cr_mix", 100}}},
    {"no output drive", {{"fx_cr_mix", 80}}, {{"out_drive", 0}}, {{"fx_cr_on", 0}, {"fx_cr_mix", 80}}},

    {"crusher bits win",
     {{"fx_cr_drive", 30}, {"fx_sh_amt", 20}},
     {{"fx_cr_mode", 0}},
     {{"fx_cr_crush", 61.5f}, {"fx_cr_tape", 0}, {"fx_cr_drive", 0}, {"fx_sh_amt", 0}}},
    {"crusher at full", {}, {{"fx_cr_mode", 0}, {"fx_cr_bits", 16}, {"fx_cr_rate", 2000}}, {{"fx_cr_crush", 100}}},
    {"crusher rate floor", {}, {{"fx_cr_mode", 0}, {"fx_cr_bits", 16}, {"fx_cr_rate", 100}}, {{"fx_cr_crush", 100}}},
    {"crusher clean",
     {{"fx_cr_crush", 50}},
     {{"fx_cr_mode", 0}, {"fx_cr_bits", 16}, {"fx_cr_rate", 48000}},
     {{"fx_cr_crush", 0}}},
    {"tape mode",
     {{"fx_cr_drive", 30}, {"fx_sh_amt", 20}},
     {{"fx_cr_mode", 1}, {"fx_cr_wobble", 70}},
     {{"fx_cr_crush", 0}, {"fx_cr_tape", 70}, {"fx_cr_drive", 0}, {"fx_sh_amt", 0}}},
    {"shift mode keeps the shift",
     {{"fx_cr_drive", 30}, {"fx_sh_amt", 20}},
     {{"fx_cr_mode", 2}},
     {{"fx_cr_drive", 0}, {"fx_sh_amt", 20}}},
    {"drive mode keeps the drive",
     {{"fx_cr_drive", 30}, {"fx_sh_amt", 20}},
     {{"fx_cr_mode", 3}},
     {{"fx_cr_drive", 30}, {"fx_sh_amt", 0}}},
    {"a current crush is left alone",
     {{"fx_cr_crush", 40}},
     {{"fx_cr_crush", 40}, {"fx_cr_mode", 0}},
     {{"fx_cr_crush", 40}}},

    {"text reads as 0", {}, {{"fx_dl_div", "abc"}}, {{"fx_dl_sync", 1}}},
    {"numbers round halves away from zero",
     {},
     {{"fx_dl_div", 2.5}, {"fx_rv_engine", 1.4}},
     {{"fx_dl_sync", 4}, {"fx_rv_smear", 35}}},
};

// Writes a plain (not normalised) value, converting the var through double before the float cast.
void setPlain (test::LayoutHost& host, const char* id, const juce::var& value)
{
    setParameterPlain (host.state, id, static_cast<float> (static_cast<double> (value)));
}

// Each row runs on a fresh instrument host, so rows cannot affect one another. Examples from the
// table: echo division 3 gives sync 4 and time 1/3, and division 9 clamps to the sync 8 of
// division 7. Reverb engine 0 or below gives smear 20, 1 gives 35, 2 gives 10 and above 2 gives
// 90. With carrier ratio 0 a tune of 5 becomes -7, and with ratio 2 a tune of 1.5 becomes 8.5.
TEST (LegacyMigration, RulesMapOldIdsOntoTodaysParameters)
{
    for (const auto& c : kCases)
    {
        test::LayoutHost host (Edition::instrument);
        // More examples: pulse off overwrites a current follow 1 and division 6 with 0 and 2. An
        // old phaser mode at or below 0 is the phaser, and anything above is the flanger. A
        // tremolo mode of 2 overrides the pulse. Text such as abc reads as 0, and 2.5 rounds to 3,
        // so echo sync becomes 4.
        for (const auto& [id, value] : c.before)
            setPlain (host, id, value);
        // Migration writes straight into host.state. Only the listed ids are checked, within 1e-3
        // to allow for float plain values such as 1/3.
        migrateLegacyParameters (host.state, readerOver (c.legacy));
        for (const auto& [id, value] : c.after)
            EXPECT_NEAR (currentPlainValue (host.state, id), value, 1.0e-3f) << c.what << ": " << id;
    }
}

// An empty reader is treated as the oldest source: these rules still run and write 0 to each
// listed parameter, undoing the non-zero values set before.
TEST (LegacyMigration, NothingToReadSetsTheOldDefaults)
{
    test::LayoutHost host (Edition::instrument);
    const Values before{{"fx_sw_voicing", 1}, {"fx_ph_depth", 40}, {"reso_model", 3}, {"st_body", 60},
                        {"st_strike", 20},    {"st_fm", 30},       {"st_chew", 10},   {"reso_on", 1}};
    for (const auto& [id, value] : before)
        setPlain (host, id, value);
    migrateLegacyParameters (host.state, readerOver ({}));
    for (const auto& [id, value] : before)
        EXPECT_EQ (currentPlainValue (host.state, id), 0.0f) << id;
}

// A reader holding current ids must change nothing except fx_tx_mode, which still folds 3 to 2.
// The table shows that fold happening even with an empty reader, so it depends only on the current
// value.
TEST (LegacyMigration, ACurrentSourceChangesNothingButTheTextureMemory)
{
    test::LayoutHost host (Edition::instrument);
    const Values current{{"fx_sw_voicing", 1}, {"fx_ch_on", 1},     {"fx_ph_depth", 40}, {"fx_du_on", 1},
                         {"fx_dl_sync", 3},    {"fx_dl_wow", 12},   {"fx_rv_smear", 55}, {"sub_strings", 4},
                         {"st_body", 60},      {"reso_on", 1},      {"reso_model", 3},   {"fx_cr_on", 1},
                         {"fx_cr_crush", 25},  {"fx_ch_depth", 20}, {"fx_wp_tune", 3},   {"fx_tx_mode", 3}};
    for (const auto& [id, value] : current)
        setPlain (host, id, value);
    // Snapshots every ranged parameter, not only the ones set, so any stray write shows.
    std::map<juce::String, float> before;
    for (auto* parameter : host.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            before[ranged->getParameterID()] = currentPlainValue (host.state, ranged->getParameterID());

    migrateLegacyParameters (host.state, readerOver (current));

    for (const auto& [id, value] : before)
        EXPECT_EQ (currentPlainValue (host.state, id), id == "fx_tx_mode" ? 2.0f : value) << id;
}

// NaN and the infinities read as absent, whether under a current id or a legacy one.
TEST (LegacyMigration, NonFiniteValuesCountAsAbsent)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    test::LayoutHost host (Edition::instrument);
    const Values before{{"fx_sw_voicing", 1}, {"fx_dl_sync", 3},  {"fx_rv_smear", 55}, {"sub_strings", 4},
                        {"fx_wp_tune", 3},    {"fx_cr_drive", 7}, {"fx_du_on", 1},     {"fx_du_div", 6}};
    for (const auto& [id, value] : before)
        setPlain (host, id, value);
    // st_body and fx_cr_crush are finite current ids, which keep the resonator and crush rules
    // from running, as in the left-alone rows.
    migrateLegacyParameters (host.state, readerOver ({{"fx_sw_voicing", nan},
                                                      {"fx_dl_sync", nan},
                                                      {"fx_dl_div", inf},
                                                      {"fx_rv_smear", inf},
                                                      {"fx_rv_engine", nan},
                                                      {"sub_strings", -inf},
                                                      {"sub_follow", nan},
                                                      {"fx_wp_ratio", nan},
                                                      {"out_drive", inf},
                                                      {"fx_du_on", nan},
                                                      {"fx_pu_on", 1},
                                                      {"fx_pu_div", nan},
                                                      {"st_body", 40},
                                                      {"fx_cr_crush", 10}}));
    // A non-finite current id is absent, so its rule runs as for an older source.
    EXPECT_EQ (currentPlainValue (host.state, "fx_sw_voicing"), 0.0f);
    // A non-finite legacy id is absent, so nothing comes of it.
    EXPECT_EQ (currentPlainValue (host.state, "fx_dl_sync"), 3.0f);
    EXPECT_EQ (currentPlainValue (host.state, "fx_rv_smear"), 55.0f);
    EXPECT_EQ (currentPlainValue (host.state, "sub_strings"), 4.0f);
    EXPECT_EQ (currentPlainValue (host.state, "fx_wp_tune"), 3.0f);
    EXPECT_EQ (currentPlainValue (host.state, "fx_cr_drive"), 7.0f);
    // A non-finite number with a default reads as the default.
    EXPECT_EQ (currentPlainValue (host.state, "fx_du_on"), 1.0f);
    // The NaN fx_du_on leaves the current duck absent, so the pulse rule runs: fx_pu_on 1 gives
    // the 1 above, and the NaN fx_pu_div falls back to the division default 2.
    EXPECT_EQ (currentPlainValue (host.state, "fx_du_div"), 2.0f);
    // No parameter may end up holding a non-finite normalised value.
    for (auto* parameter : host.getParameters())
        EXPECT_TRUE (std::isfinite (parameter->getValue())) << parameter->getName (64);
}

// Numbers far outside int range saturate before clamping, so each lands on the edge of its range.
// Echo division gives the sync 8 and time 0.125 of the top division, sub follow gives 5 strings,
// the carrier ratio gives tune 19 and the negative pulse division gives duck division 0.
TEST (LegacyMigration, HugeNumbersLandInsideTheRanges)
{
    test::LayoutHost host (Edition::instrument);
    migrateLegacyParameters (host.state, readerOver ({{"fx_dl_div", 1.0e300},
                                                      {"out_drive", 1.0e30},
                                                      {"fx_ph_on", 1},
                                                      {"fx_ph_mode", -1.0e300},
                                                      {"sub_follow", 1.0e300},
                                                      {"fx_cr_mode", -1.0e300},
                                                      {"fx_cr_bits", -1.0e300},
                                                      {"fx_pu_on", 1},
                                                      {"fx_pu_div", -1.0e300},
                                                      {"fx_wp_ratio", 1.0e300}}));
    const Expected expected{{"fx_dl_sync", 8},  {"fx_dl_time", 0.125f}, {"fx_cr_mix", 100}, {"fx_sw_voicing", 0},
                            {"sub_strings", 5}, {"fx_cr_crush", 100},   {"fx_du_div", 0},   {"fx_wp_tune", 19}};
    for (const auto& [id, value] : expected)
        EXPECT_NEAR (currentPlainValue (host.state, id), value, 1.0e-3f) << id;
    // The crush mode below 0 clears the drive the output drive just gave.
    EXPECT_EQ (currentPlainValue (host.state, "fx_cr_drive"), 0.0f);
}

// Halves round away from zero (2.5 to 3, -2.5 to -3) and numeric text is parsed. 1e300 saturates
// at the int maximum, true reads as 1, and NaN or a missing id returns the given default.
TEST (LegacyMigration, ReadLegacyInt)
{
    const auto reader = readerOver ({{"a", 2.5},
                                     {"b", -2.5},
                                     {"c", "7"},
                                     {"d", 1.0e300},
                                     {"e", std::numeric_limits<double>::quiet_NaN()},
                                     {"f", true}});
    EXPECT_EQ (readLegacyInt (reader, "a", 0), 3);
    EXPECT_EQ (readLegacyInt (reader, "b", 0), -3);
    EXPECT_EQ (readLegacyInt (reader, "c", 0), 7);
    EXPECT_EQ (readLegacyInt (reader, "d", 0), std::numeric_limits<int>::max());
    EXPECT_EQ (readLegacyInt (reader, "e", 4), 4);
    EXPECT_EQ (readLegacyInt (reader, "f", 0), 1);
    EXPECT_EQ (readLegacyInt (reader, "missing", -9), -9);
}

// soundPropertyReader returns the tree's property of that name, or void when it is absent or the
// id is empty. The midi edition migrates the same way, with division 3 giving sync 4.
TEST (LegacyMigration, SoundPropertyReaderReadsTheTreesProperties)
{
    juce::ValueTree sound ("SOUND");
    sound.setProperty ("fx_dl_div", 3, nullptr);
    const auto reader = soundPropertyReader (sound);
    EXPECT_EQ (static_cast<int> (reader ("fx_dl_div")), 3);
    EXPECT_TRUE (reader ("fx_dl_pp").isVoid());
    EXPECT_TRUE (reader ({}).isVoid());

    test::LayoutHost host (Edition::midi);
    migrateLegacyParameters (host.state, reader);
    EXPECT_EQ (currentPlainValue (host.state, "fx_dl_sync"), 4.0f);
}

// A reader over a loaded state as the processor builds one: the "value" of the first child whose
// "id" matches, 0 when it has none, void when no child matches.
PropertyReader stateReader (const juce::XmlElement& state)
{
    // The reader holds a reference, so the XmlElement must outlive it. The search is linear and
    // the first matching child wins.
    return [&state] (const juce::String& id) -> juce::var
    {
        for (const auto* child : state.getChildIterator())
            if (child->getStringAttribute ("id") == id)
                return child->getDoubleAttribute ("value", 0.0);
        return {};
    };
}

// A state holding only old ids is loaded with replaceState and then migrated with a reader over
// the same XML.
TEST (LegacyMigration, AStateWithOnlyOldIdsLoadsIntoTodaysParameters)
{
    const auto xml = juce::parseXML (R"(<PARAMETERS>
        <PARAM id="fx_ph_on" value="1"/>   <PARAM id="fx_ph_mode" value="1"/>
        <PARAM id="fx_pu_on" value="1"/>   <PARAM id="fx_pu_mode" value="1"/>  <PARAM id="fx_pu_div" value="3"/>
        <PARAM id="fx_dl_div" value="5"/>  <PARAM id="fx_dl_pp" value="0"/>
        <PARAM id="fx_dl_mode" value="1"/> <PARAM id="fx_dl_wow" value="40"/>
        <PARAM id="fx_rv_engine" value="3"/>
        <PARAM id="sub_follow" value="60"/>
        <PARAM id="reso_on" value="1"/>    <PARAM id="body_mode" value="0"/>
        <PARAM id="reso_mix" value="45"/>  <PARAM id="reso_model" value="4"/>
        <PARAM id="fx_wp_on" value="1"/>   <PARAM id="fx_wp_algo" value="1"/>  <PARAM id="fx_wp_timbre" value="35"/>
        <PARAM id="fx_wp_ratio" value="3"/>
        <PARAM id="fx_sh_on" value="1"/>   <PARAM id="fx_sh_mix" value="30"/>
        <PARAM id="fx_cr_mode" value="1"/> <PARAM id="fx_cr_wobble" value="20"/>
        <PARAM id="fx_tx_mode" value="3"/>
      </PARAMETERS>)");
    ASSERT_NE (xml, nullptr);

    test::LayoutHost host (Edition::instrument);
    // Set before the state load. The final 0 matches the tape mode row, where crush mode 1 clears
    // the drive.
    setPlain (host, "fx_cr_drive", 50);
    host.state.replaceState (juce::ValueTree::fromXml (*xml));
    // xml stays alive for the whole call, as stateReader requires.
    migrateLegacyParameters (host.state, stateReader (*xml));

    // Examples: echo division 5 gives sync 6, and reverb engine 3, being above 2, gives smear 90.
    // The old waveshaper with algo 1 and timbre 35 gives st_chew 35 and st_fm 0. Shaper mix 30
    // becomes the dirt mix, and fx_tx_mode 3 folds to 2.
    const Expected expected{
        {"fx_ch_on", 1},     {"fx_sw_voicing", 1}, {"fx_ch_depth", 0}, {"fx_ph_depth", 70},    {"fx_du_on", 1},
        {"fx_du_follow", 1}, {"fx_du_div", 3},     {"fx_dl_sync", 6},  {"fx_dl_time", 0.375f}, {"fx_dl_width", 0},
        {"fx_dl_wow", 40},   {"fx_rv_smear", 90},  {"sub_strings", 3}, {"reso_model", 3},      {"st_body", 45},
        {"st_strike", 0},    {"st_fm", 0},         {"st_chew", 35},    {"reso_on", 1},         {"fx_wp_tune", 12},
        {"fx_cr_on", 1},     {"fx_cr_mix", 30},    {"fx_cr_crush", 0}, {"fx_cr_tape", 20},     {"fx_cr_drive", 0},
        {"fx_sh_amt", 0},    {"fx_tx_mode", 2},
    };
    for (const auto& [id, value] : expected)
        EXPECT_NEAR (currentPlainValue (host.state, id), value, 1.0e-3f) << id;
}
} // namespace
} // namespace velmora
