/*
 * Checks the factory sound table by applying each sound to a SoundTargetStub. The stub records
 * parameter values (read back as plain values), modulation routes, the FM voice it was sent, and
 * counters for batches, FM syncs and macro resyncs. `expectedRows` gives each row's distinguishing
 * columns in table order, and the common-traits test covers the values shared across rows.
 * `expectFullRow` compares every parameter of a chosen row against a default baseline plus a
 * listed set. Further tests cover the FM macros, a few edge rows, the Velvet voice's name through
 * saved text, and that the table is one static object. Row numbers count from 1.
 */
#include "parameters/FactorySounds.h"

#include "parameters/FactoryFmVoices.h"
#include "parameters/FmBank.h"
#include "parameters/SoundTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace velmora
{
namespace factorySoundsTest
{
namespace
{
using test::SoundTargetStub;

// The effect switches a row may turn on.
enum Effect : unsigned
{
    // One bit per effect, so a row combines its effects with `|`.
    ensemble = 1u << 0,
    echo = 1u << 1,
    space = 1u << 2,
    dirt = 1u << 3,
    swirl = 1u << 4,
    wobble = 1u << 5,
    mouth = 1u << 6,
    grains = 1u << 7,
    duck = 1u << 8,
};

// Pairs each bit with its on switch. All nine switches are checked on every row: 1 when the bit is
// set, 0 otherwise.
const std::pair<Effect, const char*> kEffectSwitches[]{
    {ensemble, "fx_en_on"}, {echo, "fx_dl_on"},  {space, "fx_rv_on"},  {dirt, "fx_cr_on"}, {swirl, "fx_ch_on"},
    {wobble, "fx_wb_on"},   {mouth, "fx_mo_on"}, {grains, "fx_tx_on"}, {duck, "fx_du_on"},
};

// An expected modulation route, compared position by position with the routes the stub holds.
struct Route
{
    const char* id;
    int source;
    float depth;
};

// One row of the table as the parameters show it after the row is applied.
struct Row
{
    const char* category;
    const char* name;
    int engine;
    int model;                 // mi_model ("SUPER" rows)
    std::array<int, 6> models; // mi_model_s1 .. s6 (0 = "All")
    int filter;
    float cutoff;
    std::array<float, 6> resonator; // reso_on, reso_model, st_body, st_strike, st_fm, st_chew
    unsigned effects;
    int echoSync;     // 0 when the echo is off
    int swirlOrMouth; // fx_sw_voicing or fx_mo_mode when that effect is on
    // A set `flower` means `fx_rv_mode` reads 1.
    bool flower;
    // `sub` is checked against `sub_on`. `noise` is checked against both `noise_on` and a nonzero
    // `noise_level`. `oscB` is checked against a nonzero `osc_b_level`.
    bool sub, noise, oscB;
    // Both order and count must match the applied routes.
    std::vector<Route> routes;
};

constexpr std::array<int, 6> kAll{0, 0, 0, 0, 0, 0};
// Resonator off with every string value 0.
constexpr std::array<float, 6> kNoResonator{0, 0, 0, 0, 0, 0};

// Built once, in the same order as `factorySounds()`, so entry i describes sound i. Tests name
// rows by i + 1, for example row 4 is "Stage Tines".
const std::vector<Row>& expectedRows()
{
    // clang-format off
    static const std::vector<Row> rows{
        {"PADS", "Analog Pad", 1, 17, kAll, 3, 1300, kNoResonator, ensemble | space, 0, 0, false, false, false, false,
            {{"mi_timbre", 1, 0.1f}, {"cutoff", 0, 0.05f}}},
        {"PADS", "String Pad", 1, 9, {10, 10, 10, 10, 10, 10}, 0, 2400, kNoResonator, ensemble | space, 0, 0, false,
            false, false, false, {{"cutoff", 4, 0.08f}}},
        {"PADS", "Soft Pad", 1, 0, kAll, 0, 1000, kNoResonator, ensemble | space, 0, 0, true, false, false, false,
            {{"cutoff", 0, 0.05f}}},
        {"KEYS", "Stage Tines", 0, 0, kAll, 2, 9000, kNoResonator, ensemble | space | dirt, 0, 0, false, false, false,
            false, {{"dx_bright", 8, 0.25f}, {"pan", 1, 0.1f}}},
        {"KEYS", "Eighties Piano", 0, 0, kAll, 2, 12000, kNoResonator, ensemble | echo | space, 5, 0, false, false,
            false, false, {{"dx_bright", 8, 0.2f}}},
        {"KEYS", "Velvet Tines", 0, 0, kAll, 2, 7000, kNoResonator, ensemble | space | dirt, 0, 0, false, false, false,
            false, {{"dx_bright", 8, 0.3f}, {"pan", 1, 0.3f}}},
        {"PLUCKS", "Nylon Strings", 1, 14, kAll, 0, 4200, {1, 3, 30, 50, 0, 0}, ensemble | space | dirt, 0, 0, false,
            false, false, false, {{"st_strike", 8, 0.3f}, {"pan", 5, 0.12f}}},
        {"PLUCKS", "Harp & Bells", 1, 14, {15, 15, 15, 16, 16, 16}, 0, 4500, {1, 3, 18, 0, 0, 0},
            ensemble | echo | space, 4, 0, true, false, false, false, {{"pan", 5, 0.15f}}},
        {"PLUCKS", "Chip Pluck", 1, 10, {11, 11, 8, 8, 11, 11}, 0, 5000, {1, 0, 0, 0, 0, 20}, echo | space | dirt, 5,
            0, false, false, false, false, {{"fx_cr_crush", 2, 0.15f}}},
        {"SYNTH", "Poly Brass", 1, 17, kAll, 3, 1300, kNoResonator, ensemble | echo | space | dirt, 5, 0, false, false,
            false, true, {{"cutoff", 8, 0.25f}, {"cutoff", 0, 0.06f}}},
        {"SYNTH", "Crushed Saws", 1, 17, kAll, 3, 2400, kNoResonator, swirl | space | wobble | dirt, 0, 0, false, true,
            false, true, {{"fx_cr_crush", 5, 0.15f}}},
        {"SYNTH", "Jet Strums", 1, 1, kAll, 0, 3800, kNoResonator, swirl | echo | space, 5, 1, false, false, false,
            false, {{"fx_ph_depth", 2, 0.7f}}},
        {"BEDS", "Shimmer Bed", 1, 11, kAll, 0, 2400, kNoResonator, ensemble | space | wobble | dirt | grains, 0, 0,
            false, false, false, true, {{"cutoff", 1, 0.08f}, {"mi_morph", 4, 0.1f}}},
        {"BEDS", "Swell Strings", 1, 17, kAll, 3, 1800, kNoResonator, ensemble | mouth | space, 0, 1, false, true,
            true, true, {{"fx_mo_vowel", 4, 0.25f}, {"osc_b_pw", 1, 0.1f}}},
        {"BEDS", "Dice Rain", 1, 14, kAll, 0, 4200, kNoResonator, ensemble | echo | space | duck, 5, 0, false, false,
            false, false, {{"pan", 5, 0.4f}, {"cutoff", 5, 0.12f}, {"mi_timbre", 4, 0.1f}}},
        {"TRIPPY", "Talking Pad", 1, 3, kAll, 0, 2600, kNoResonator, ensemble | mouth | space, 0, 0, false, false,
            false, false, {{"fx_mo_vowel", 0, 0.45f}, {"fx_mo_open", 2, 0.15f}}},
        {"TRIPPY", "Dub Bender", 1, 15, kAll, 0, 4200, kNoResonator, echo | space | dirt, 6, 0, false, false, false,
            false, {{"fx_dl_time", 1, 0.18f}}},
        {"TRIPPY", "Glitch Harp", 1, 14, kAll, 0, 3400, {1, 0, 22, 50, 0, 0}, space | dirt | grains, 0, 0, false,
            false, false, false, {{"st_chew", 5, 0.22f}, {"st_strike", 8, 0.3f}}},
        {"MULTI", "Bass & Bells", 1, 17, {18, 18, 15, 15, 16, 16}, 0, 3500, kNoResonator, echo | space | dirt, 7, 0,
            false, false, false, false, {{"cutoff", 8, 0.2f}}},
        {"MULTI", "Swell Choir", 1, 9, {10, 10, 13, 13, 7, 7}, 0, 2200, kNoResonator, ensemble | echo | space, 2, 0,
            true, false, false, false, {{"cutoff", 4, 0.08f}}},
        {"MULTI", "Scatter Plucks", 1, 14, {15, 15, 15, 15, 15, 15}, 0, 3800, kNoResonator, echo | space | dirt, 7, 0,
            false, false, false, false, {{"cutoff", 8, 0.2f}, {"pan", 5, 0.1f}}},
        {"MULTI", "Analog Stack", 1, 17, {18, 18, 18, 18, 1, 1}, 3, 2600, kNoResonator,
            ensemble | echo | space | dirt, 8, 0, false, false, false, false,
            {{"cutoff", 8, 0.25f}, {"mi_timbre_s3", 0, 0.12f}, {"mi_timbre_s4", 0, 0.12f}}},
        {"MULTI", "Iron Plucks", 1, 17, {18, 18, 16, 16, 15, 15}, 0, 5000, {1, 0, 15, 50, 0, 0},
            echo | space | wobble | dirt, 8, 0, false, false, false, false,
            {{"st_strike", 8, 0.3f}, {"cutoff", 5, 0.1f}}},
        {"MULTI", "Factory Floor", 1, 2, {3, 3, 6, 6, 11, 11}, 0, 1800, kNoResonator, echo | space | wobble | dirt, 5,
            0, false, false, false, false, {{"fx_cr_crush", 5, 0.2f}, {"cutoff", 2, 0.2f}}},
        {"MULTI", "Wire Plucks", 1, 14, {15, 15, 15, 15, 16, 16}, 0, 4500, {1, 3, 12, 0, 0, 0},
            ensemble | echo | space, 4, 0, true, false, false, false, {{"pan", 5, 0.12f}, {"cutoff", 8, 0.2f}}},
    };
    // clang-format on
    return rows;
}

// Plain values come back through the normalised range, so allow for the float round trip.
void expectValue (float actual, float expected, const std::string& what)
{
    // The tolerance is 0.002 plus 1e-5 of the expected value. For a cutoff of 9000 that gives
    // 0.002 + 0.09 = 0.092.
    EXPECT_NEAR (actual, expected, 2.0e-3f + 1.0e-5f * std::abs (expected)) << what;
}

// Row 1 maps to index 0. Each call applies to a new stub, so no earlier application carries over.
std::unique_ptr<SoundTargetStub> applied (int rowNumber)
{
    auto target = std::make_unique<SoundTargetStub>();
    applyFactorySound (*target, factorySounds()[static_cast<std::size_t> (rowNumber - 1)]);
    return target;
}

TEST (FactorySounds, EveryRowGivesItsColumns)
{
    const auto& rows = expectedRows();
    // Adding or removing a factory sound needs a matching change to `expectedRows`.
    ASSERT_EQ (rows.size(), static_cast<std::size_t> (kFactorySoundCount));
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        const auto& sound = factorySounds()[i];
        SCOPED_TRACE (row.name);
        EXPECT_STREQ (sound.category, row.category);
        EXPECT_STREQ (sound.name, row.name);
        // The table never sets the voice pointer. FM rows supply `makeFmVoice` instead, and only
        // they do.
        EXPECT_EQ (sound.synth.fmVoice, nullptr);
        EXPECT_EQ (sound.makeFmVoice != nullptr, row.engine == 0);

        const auto target = applied (static_cast<int> (i) + 1);
        EXPECT_EQ (target->plain ("engine"), row.engine);
        EXPECT_EQ (target->plain ("mi_model"), row.model);
        for (std::size_t s = 0; s < 6; ++s)
            EXPECT_EQ (target->plain ("mi_model_s" + juce::String (s + 1)), row.models[s]) << "string " << s + 1;
        EXPECT_EQ (target->plain ("filter_type"), row.filter);
        expectValue (target->plain ("cutoff"), row.cutoff, "cutoff");

        const char* resonatorIds[]{"reso_on", "reso_model", "st_body", "st_strike", "st_fm", "st_chew"};
        for (std::size_t r = 0; r < 6; ++r)
            expectValue (target->plain (resonatorIds[r]), row.resonator[r], resonatorIds[r]);

        for (const auto& [effect, id] : kEffectSwitches)
            EXPECT_EQ (target->plain (id), (row.effects & effect) != 0 ? 1.0f : 0.0f) << id;
        // `echoSync` is compared only when echo is on, so its 0 on other rows is never checked.
        if ((row.effects & echo) != 0)
        {
            EXPECT_EQ (target->plain ("fx_dl_sync"), row.echoSync);
        }
        // Swirl and mouth share one column. This works because no row turns both on.
        if ((row.effects & swirl) != 0)
        {
            EXPECT_EQ (target->plain ("fx_sw_voicing"), row.swirlOrMouth);
        }
        if ((row.effects & mouth) != 0)
        {
            EXPECT_EQ (target->plain ("fx_mo_mode"), row.swirlOrMouth);
        }
        EXPECT_EQ (target->plain ("fx_rv_mode"), row.flower ? 1.0f : 0.0f);

        EXPECT_EQ (target->plain ("sub_on"), row.sub ? 1.0f : 0.0f);
        EXPECT_EQ (target->plain ("noise_level") > 0.0f, row.noise);
        EXPECT_EQ (target->plain ("noise_on"), row.noise ? 1.0f : 0.0f);
        EXPECT_EQ (target->plain ("osc_b_level") > 0.0f, row.oscB);

        const auto& routes = target->modulation.routes;
        // A count mismatch ends the whole test, and the later rows go unchecked.
        ASSERT_EQ (routes.size(), row.routes.size());
        for (std::size_t r = 0; r < routes.size(); ++r)
        {
            EXPECT_EQ (routes[r].target->getParameterID(), row.routes[r].id);
            EXPECT_EQ (routes[r].source, row.routes[r].source);
            EXPECT_FLOAT_EQ (routes[r].depth, row.routes[r].depth);
        }
        // Unused route entries are empty.
        for (std::size_t r = row.routes.size(); r < sound.routes.size(); ++r)
        {
            // The table's route array is longer than any row's list. Entries past the used ones
            // must be fully empty, for example from index 3 on for "Dice Rain".
            EXPECT_EQ (sound.routes[r].parameterId, nullptr);
            EXPECT_EQ (sound.routes[r].source, 0);
            EXPECT_EQ (sound.routes[r].depth, 0.0f);
        }
        EXPECT_EQ (target->soundName, row.name);
        EXPECT_FALSE (target->soundIsUser);
        // The whole application ran inside one outer batch, and that batch was closed.
        EXPECT_EQ (target->outerBatches, 1);
        EXPECT_EQ (target->openBatches, 0);
    }
}

TEST (FactorySounds, EveryRowShowsTheCommonTraits)
{
    for (int number = 1; number <= kFactorySoundCount; ++number)
    {
        const auto target = applied (number);
        SCOPED_TRACE (factorySounds()[static_cast<std::size_t> (number - 1)].name);
        // Every row, FM or not, has the reverb on with tune 70.
        EXPECT_EQ (target->plain ("fx_rv_on"), 1.0f);
        expectValue (target->plain ("fx_rv_tune"), 70.0f, "fx_rv_tune");
        // FM rows (engine 0) share a different set of values and skip the checks below.
        if (target->plain ("engine") == 0.0f)
        {
            EXPECT_EQ (target->plain ("filter_type"), 2.0f);
            expectValue (target->plain ("env_amt"), 0.0f, "env_amt");
            expectValue (target->plain ("sat"), 0.0f, "sat");
            expectValue (target->plain ("sustain"), 100.0f, "sustain");
            continue;
        }
        expectValue (target->plain ("glue"), 32.0f, "glue");
        // Rows 1, 10, 11 and 14 use saturation 18. Every other non-FM row uses 22.
        const bool classic = number == 1 || number == 10 || number == 11 || number == 14;
        expectValue (target->plain ("sat"), classic ? 18.0f : 22.0f, "sat");
        // Rows 10, 11, 22 and 24 set their own key tracking or filter envelope, so only the other
        // rows are held to 35/400/500.
        if (number != 10 && number != 11 && number != 22 && number != 24)
        {
            expectValue (target->plain ("key_track"), 35.0f, "key_track");
            expectValue (target->plain ("f_decay"), 400.0f, "f_decay");
            expectValue (target->plain ("f_release"), 500.0f, "f_release");
        }
    }
}

// Applying a row differs from applying default records exactly in the listed parameters; the
// macros and the FM voice's parameters follow rules of their own and are left out here.
void expectFullRow (int number, const std::map<std::string, float>& listed)
{
    // Defaults come from applying an empty SoundPatch and FxPatch to a new stub. Every parameter
    // the row does not list must equal this baseline.
    SoundTargetStub baseline;
    applySound (baseline, SoundPatch{}, FxPatch{});
    const auto defaults = baseline.snapshot();
    const auto values = applied (number)->snapshot();

    // A listed id missing from the snapshot fails at once, so a misspelt id cannot pass unnoticed.
    for (const auto& [id, value] : listed)
        ASSERT_TRUE (values.count (id) == 1) << id;
    for (const auto& [id, value] : values)
    {
        const auto key = id.toStdString();
        // Only ids starting with "macro" or "dx_op", plus dx_algo and dx_fb, are skipped. Other
        // dx_ ids such as dx_bright are still compared.
        if (id.startsWith ("macro") || id == "dx_algo" || id == "dx_fb" || id.startsWith ("dx_op"))
            continue;
        const auto found = listed.find (key);
        // `at` throws if the row's snapshot has an id the baseline lacks.
        expectValue (value, found != listed.end() ? found->second : defaults.at (id),
                     "row " + std::to_string (number) + " " + key);
    }
}

TEST (FactorySounds, StageTinesIsExactlyItsListedValues)
{
    expectFullRow (4, {
                          {"engine", 0},       {"dx_bright", -5},    {"dx_env_scale", 1.05f},
                          {"lfo1_rate", 0.3f}, {"lfo2_rate", 0.12f}, {"cutoff", 9000},
                          {"env_amt", 0},      {"attack", 2},        {"decay", 50},
                          {"sustain", 100},    {"release", 650},     {"width", 55},
                          {"level", 0.1f},     {"filter_type", 2},   {"sat", 0},
                          {"dark", 30},        {"fx_en_on", 1},      {"fx_en_rate", 0.5f},
                          {"fx_en_depth", 35}, {"fx_en_mix", 40},    {"fx_rv_on", 1},
                          {"fx_rv_decay", 45}, {"fx_rv_tone", 42},   {"fx_rv_mix", 18},
                          {"fx_rv_smear", 10}, {"fx_rv_size", 35},   {"fx_rv_tune", 70},
                          {"out_low", 0.5f},   {"out_high", -1},     {"fx_cr_on", 1},
                          {"fx_cr_drive", 12},
                      });
    // The voice's own algorithm, feedback and operator levels.
    const auto target = applied (4);
    // These ids are checked here because `expectFullRow` skips them. The operator levels match
    // byte 16 of the Stage operators 1 to 6 in the voice tables, and feedback 3 matches its
    // feedback byte.
    const std::pair<const char*, float> fm[]{{"dx_algo", 5}, {"dx_fb", 3},   {"dx_op1", 99}, {"dx_op2", 51},
                                             {"dx_op3", 84}, {"dx_op4", 35}, {"dx_op5", 62}, {"dx_op6", 29}};
    for (const auto& [id, value] : fm)
        EXPECT_EQ (target->plain (id), value) << id;
    // The stub must have been handed the full voice, equal byte for byte to a fresh Stage voice.
    ASSERT_TRUE (target->currentVoice.has_value());
    FmVoiceData stage;
    makeStageFmVoice (stage);
    EXPECT_EQ (*target->currentVoice, stage);
    // The voice was synced exactly once.
    EXPECT_EQ (target->fmSyncs, 1);
}

TEST (FactorySounds, CrushedSawsIsExactlyItsListedValues)
{
    expectFullRow (
        11, {
                {"mi_model", 17},    {"mi_harm", 0},      {"mi_timbre", 40},  {"mi_morph", 35},    {"osc_b_oct", 3},
                {"osc_b_fine", 7},   {"osc_b_level", 30}, {"cutoff", 2400},   {"res", 18},         {"env_amt", 40},
                {"attack", 6},       {"decay", 700},      {"sustain", 70},    {"release", 600},    {"width", 85},
                {"level", -2.5f},    {"filter_type", 3},  {"key_track", 45},  {"f_attack", 3},     {"f_decay", 450},
                {"f_release", 500},  {"curve", 60},       {"sat", 18},        {"glue", 32},        {"hpf", 12},
                {"fx_ch_on", 1},     {"fx_ch_depth", 0},  {"fx_ch_mix", 30},  {"fx_rv_on", 1},     {"fx_rv_decay", 40},
                {"fx_rv_mix", 16},   {"fx_rv_smear", 20}, {"fx_rv_tune", 70}, {"fx_ph_sync", 2},   {"fx_ph_depth", 50},
                {"fx_ph_fb", 35},    {"fx_wb_on", 1},     {"fx_wb_div", 1},   {"fx_wb_depth", 55}, {"fx_wb_res", 45},
                {"fx_wb_shape", 20}, {"fx_wb_mix", 80},   {"fx_cr_on", 1},    {"fx_cr_crush", 65}, {"fx_cr_tape", 30},
                {"fx_cr_mix", 45},   {"sub_on", 1},       {"sub_wave", 2},    {"sub_level", 30},   {"sub_drive", 20},
                {"sub_strings", 1},
            });
}

TEST (FactorySounds, SwellStringsIsExactlyItsListedValues)
{
    expectFullRow (14, {
                           {"lfo1_rate", 0.2f},
                           {"lfo2_rate", 0.08f},
                           {"lfo2_shape", 1},
                           {"mi_model", 17},
                           {"mi_harm", 85},
                           {"mi_timbre", 75},
                           {"mi_morph", 25},
                           {"osc_a_attack", 900},
                           {"osc_a_decay", 2500},
                           {"osc_a_sustain", 95},
                           {"osc_a_release", 2500},
                           {"osc_b_attack", 2600},
                           {"osc_b_decay", 3000},
                           {"osc_b_release", 3000},
                           {"osc_b_wave", 4},
                           {"osc_b_fine", 6},
                           {"osc_b_level", 35},
                           {"osc_b_pw", 35},
                           {"res", 10},
                           {"env_amt", 15},
                           {"attack", 60},
                           {"decay", 1200},
                           {"sustain", 90},
                           {"release", 2000},
                           {"width", 90},
                           {"level", 6},
                           {"filter_type", 3},
                           {"key_track", 35},
                           {"f_decay", 400},
                           {"f_release", 500},
                           {"sat", 18},
                           {"glue", 32},
                           {"hpf", 30},
                           {"fx_mo_on", 1},
                           {"fx_mo_mode", 1},
                           {"fx_mo_vowel", 55},
                           {"fx_mo_open", 25},
                           {"fx_mo_mix", 60},
                           {"fx_en_on", 1},
                           {"fx_en_rate", 0.65f},
                           {"fx_en_depth", 55},
                           {"fx_en_mix", 40},
                           {"fx_rv_on", 1},
                           {"fx_rv_decay", 60},
                           {"fx_rv_mix", 22},
                           {"fx_rv_smear", 15},
                           {"fx_rv_size", 45},
                           {"fx_rv_tune", 70},
                           {"out_low", 1},
                           {"out_high", -1},
                           {"sub_on", 1},
                           {"sub_level", 30},
                           {"noise_level", 12},
                           {"noise_focus", 10},
                           {"noise_on", 1},
                       });
}

TEST (FactorySounds, AnalogStackIsExactlyItsListedValues)
{
    // The shared values for row 22. The loop below adds nine per-string ids for each of the six
    // strings.
    std::map<std::string, float> listed{
        {"lfo1_rate", 0.3f}, {"lfo2_rate", 0.08f}, {"lfo2_shape", 1},      {"mi_model", 17},    {"mi_harm", 70},
        {"mi_timbre", 45},   {"mi_morph", 20},     {"cutoff", 2600},       {"res", 18},         {"env_amt", 50},
        {"attack", 1},       {"sustain", 60},      {"release", 350},       {"level", 3.9f},     {"filter_type", 3},
        {"f_attack", 1},     {"f_decay", 180},     {"f_sustain", 25},      {"f_release", 300},  {"curve", 60},
        {"sat", 22},         {"glue", 32},         {"dark", 10},           {"fx_en_on", 1},     {"fx_en_rate", 0.5f},
        {"fx_dl_on", 1},     {"fx_dl_sync", 8},    {"fx_dl_time", 0.125f}, {"fx_dl_fb", 30},    {"fx_dl_width", 90},
        {"fx_dl_mix", 14},   {"fx_rv_on", 1},      {"fx_rv_decay", 45},    {"fx_rv_mix", 16},   {"fx_rv_smear", 10},
        {"fx_rv_size", 40},  {"fx_rv_tune", 70},   {"fx_cr_on", 1},        {"fx_cr_drive", 18},
    };
    // The arrays run from string 1 to string 6, and the loop maps index s to the suffix "_s<s+1>".
    const float models[]{18, 18, 18, 18, 1, 1};
    const float harmonics[]{70, 70, 10, 10, 55, 55};
    const float timbres[]{45, 45, 50, 50, 60, 60};
    const float morphs[]{20, 20, 10, 10, 50, 50};
    const float levels[]{100, 100, 85, 85, 75, 75};
    const float pans[]{-15, 15, -75, 75, -40, 40};
    const float decays[]{350, 350, 300, 300, 600, 600};
    const float sustains[]{55, 55, 100, 100, 70, 70};
    const float releases[]{300, 300, 8000, 8000, 8000, 8000};
    for (int s = 0; s < 6; ++s)
    {
        const auto suffix = "_s" + std::to_string (s + 1);
        listed["mi_model" + suffix] = models[s];
        listed["mi_harm" + suffix] = harmonics[s];
        listed["mi_timbre" + suffix] = timbres[s];
        listed["mi_morph" + suffix] = morphs[s];
        listed["osc_a_level" + suffix] = levels[s];
        listed["pan" + suffix] = pans[s];
        listed["osc_a_decay" + suffix] = decays[s];
        listed["osc_a_sustain" + suffix] = sustains[s];
        listed["osc_a_release" + suffix] = releases[s];
    }
    expectFullRow (22, listed);

    // "SUPER" macros: cutoff 2600 between 14000 and 650, then the model's three hands, spread 0.
    const auto target = applied (22);
    // Macro 1 is 100 × (14000 − 2600) / (14000 − 650) = 100 × 11400 / 13350 ≈ 85.4. Macros 2 to 4
    // equal the row's mi_harm, mi_timbre and mi_morph (70, 45, 20).
    const float macros[]{85.4f, 70.0f, 45.0f, 20.0f, 0.0f};
    for (int m = 0; m < 5; ++m)
        expectValue (target->plain ("macro" + juce::String (m + 1)), macros[m], "macro " + std::to_string (m + 1));
}

TEST (FactorySounds, FmMacrosShowTheSoundsOwnFeedback)
{
    SoundTargetStub target;
    target.set ("dx_fb", 7.0f);
    // Index 3 is row 4, "Stage Tines". Feedback 7 is preset here to check that the macro follows
    // the voice rather than the old value.
    applyFactorySound (target, factorySounds()[3]);
    // "BITE" follows the Stage voice's feedback 3 of 0..7, not the 7 that was there before.
    expectValue (target.plain ("macro2"), 42.9f, "BITE");
    expectValue (target.plain ("macro1"), 47.5f, "TONE");
    expectValue (target.plain ("macro4"), 50.0f, "SHINE");
    // The engine must not mistake the new positions for a macro move.
    EXPECT_GE (target.macroResyncs, 1);
    EXPECT_EQ (target.openBatches, 0);
}

TEST (FactorySounds, EdgeCasesOfTheTable)
{
    // Dub Bender's echo time is the default 0.375 s, a dotted eighth.
    EXPECT_EQ (applied (17)->plain ("fx_dl_sync"), 6.0f);
    // Chip Pluck's string insert runs as chew, not FM.
    const auto chip = applied (9);
    // Row 9, "Chip Pluck".
    EXPECT_EQ (chip->plain ("reso_on"), 1.0f);
    expectValue (chip->plain ("st_chew"), 20.0f, "st_chew");
    expectValue (chip->plain ("st_fm"), 0.0f, "st_fm");
    // Glitch Harp: the voice's body 0.22 beats the effects' 0.2.
    expectValue (applied (18)->plain ("st_body"), 22.0f, "st_body");
}

TEST (FactorySounds, VelvetTinesKeepsItsNameThroughASavedVoice)
{
    // Row 6, "Velvet Tines".
    const auto target = applied (6);
    ASSERT_TRUE (target->currentVoice.has_value());
    const auto& voice = *target->currentVoice;
    // Reads the 10 bytes at `offset` as a string, padding included.
    const auto name = [] (const FmVoiceData& v, int offset)
    { return std::string (reinterpret_cast<const char*> (v.bytes.data() + offset), 10); };
    EXPECT_EQ (name (voice, FmVoiceData::kDisplayName), "VL VELVET ");
    EXPECT_EQ (name (voice, FmVoiceData::kName), "VL VELVET ");
    FmVoiceData reloaded;
    // Only the display name is rechecked after the round trip.
    ASSERT_TRUE (fmVoiceFromBase64 (fmVoiceToBase64 (voice), reloaded));
    EXPECT_EQ (name (reloaded, FmVoiceData::kDisplayName), "VL VELVET ");
}

TEST (FactorySounds, TheTableIsBuiltOnce)
{
    // Equal addresses show that every call returns the same table.
    EXPECT_EQ (&factorySounds(), &factorySounds());
    // Index 24 is row 25, "Wire Plucks", whose second route targets cutoff.
    EXPECT_STREQ (factorySounds()[24].routes[1].parameterId, "cutoff");
}
} // namespace
} // namespace factorySoundsTest
} // namespace velmora
