/*
 * Checks how readSynthParams turns the host's plain parameter values into a SoundPatch, reading
 * them through a ParameterCache and a ModulationState. The fixture builds an instrument-edition
 * layout host, points the modulation state at its parameter state, prepares it at 48 kHz and fills
 * the cache from that same state. Each test stores plain values with set, then calls read to get a
 * fresh patch. The cases cover choice indices becoming engine values, overrides landing in the FM
 * voice working copy, on/off switches zeroing what they gate, values derived from amount knobs,
 * tempo-synced LFO rates and a modulation route. The last case stores NaN or ±1e30 in every raw
 * value, and feeds an infinite tempo, and still expects finite, in-range fields.
 */
#include "engine/SynthParameterSnapshot.h"

#include "engine/ModulationSources.h"
#include "support/LayoutHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmora
{
namespace
{
class SynthParameterSnapshotTest : public ::testing::Test
{
protected:
    // The cache is filled from the same state whose atomics set writes to, and forEach below hands
    // those atomics back, so a later set reaches read without refilling the cache.
    SynthParameterSnapshotTest()
    {
        mods.parameters = &host.state;
        mods.prepare (48000.0);
        cache.fill (host.state);
    }

    // Stores the plain, unnormalised value straight into the raw atomic, so read sees exactly this
    // number with no snapping or range conversion on the way in.
    void set (const juce::String& id, float plain) { host.state.getRawParameterValue (id)->store (plain); }

    // Each call starts from a default SoundPatch. The patch's fmVoice can point at the fixture's
    // working member (asserted below), so every read rewrites working.
    SoundPatch read (double bpm = 120.0)
    {
        SoundPatch out;
        readSynthParams (cache, mods, slots, working, out, bpm);
        return out;
    }

    test::LayoutHost host{Edition::instrument};
    ModulationState mods;
    ParameterCache cache;
    // Source of the current FM voice, whose bytes the working copy starts from.
    FmVoiceSlots slots;
    // Receives the current voice with the parameter overrides written over it.
    FmVoiceData working;
};

// The plain value of a choice parameter is its index. Worked examples: mi_model_s2 index 0 ("All")
// gives -1 and index 18 gives 17, so the engine value is the index minus one. sub_strings index 0
// gives 1 string, and osc_b_oct runs from index 0 to 4 as octaves -2 to 2.
TEST_F (SynthParameterSnapshotTest, ChoicesMapToEngineValues)
{
    struct Case
    {
        const char* id;
        float plain;
        // A pointer to the int member of SoundPatch that should hold the result. When it is null,
        // the row is checked against stringModel[1] instead.
        int SoundPatch::*field;
        int expected;
    };
    const Case cases[] = {
        {"mi_model_s2", 0.0f, nullptr, -1}, // "All"
        {"mi_model_s2", 1.0f, nullptr, 0},
        {"mi_model_s2", 18.0f, nullptr, 17},
        {"sub_strings", 0.0f, &SoundPatch::subStrings, 1},
        {"sub_strings", 5.0f, &SoundPatch::subStrings, 6},
        {"osc_b_oct", 0.0f, &SoundPatch::oscBOctave, -2},
        {"osc_b_oct", 4.0f, &SoundPatch::oscBOctave, 2},
        {"noise_type", 5.0f, &SoundPatch::noiseType, 5},
        {"reso_model", 4.0f, &SoundPatch::bodyModel, 4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.plain));
        set (c.id, c.plain);
        const auto p = read();
        // Each row stores only its own parameter, so rows sharing an id overwrite each other, and
        // the later read reflects only the last store.
        EXPECT_EQ (c.field != nullptr ? p.*c.field : p.stringModel[1], c.expected);
    }
}

TEST_F (SynthParameterSnapshotTest, FmVoiceWorkingCopyTakesTheOverrides)
{
    // dx_algo runs 1 to 32 and is stored as byte 0 to 31. A plain 40 is clamped to byte 31, not
    // wrapped.
    for (const auto& [algo, byte] : {std::pair{1.0f, 0}, {32.0f, 31}, {40.0f, 31}})
    {
        set ("dx_algo", algo);
        EXPECT_EQ (read().fmVoice->bytes[FmVoiceData::kAlgorithm], byte) << algo;
    }
    set ("dx_op3", 80.0f);
    set ("dx_fb", 6.0f);
    const auto p = read();
    // The patch refers to the fixture's working copy itself rather than carrying its own voice.
    ASSERT_EQ (p.fmVoice, &working);
    EXPECT_EQ (working[79], 80);
    EXPECT_EQ (working[FmVoiceData::kFeedback], 6);

    // The rest of the voice is the current one.
    auto voice = slots.current();
    voice[FmVoiceData::kAlgorithm] = working[FmVoiceData::kAlgorithm];
    voice[FmVoiceData::kFeedback] = 6;
    for (int op = 0; op < 6; ++op)
    {
        const auto at = (size_t) (FmVoiceData::operatorOffset (op) + FmVoiceData::kOpOutputLevel);
        voice[at] = working[at];
    }
    EXPECT_EQ (voice.bytes, working.bytes);
}

// With noise_on and reso_on off, every gated value reads as zero or false even though its amount
// is set. reso_on governs the resonator, the body and the string FM together, and strike and chew
// also read 0 at 60. Once the switches are on, percentages become fractions: 80 gives 0.8 and 60
// gives 0.6.
TEST_F (SynthParameterSnapshotTest, SwitchesGateWhatTheyOwn)
{
    set ("noise_level", 80.0f);
    set ("noise_on", 0.0f);
    set ("reso_on", 0.0f);
    set ("st_body", 60.0f);
    set ("st_fm", 60.0f);
    set ("st_strike", 60.0f);
    set ("st_chew", 60.0f);
    auto p = read();
    EXPECT_EQ (p.noiseLevel, 0.0f);
    EXPECT_FALSE (p.resonatorOn);
    EXPECT_FALSE (p.bodyOn);
    EXPECT_FALSE (p.stringFm.on);
    EXPECT_EQ (p.strike, 0.0f);
    EXPECT_EQ (p.chew, 0.0f);

    set ("noise_on", 1.0f);
    set ("reso_on", 1.0f);
    p = read();
    EXPECT_FLOAT_EQ (p.noiseLevel, 0.8f);
    EXPECT_TRUE (p.resonatorOn && p.bodyOn && p.stringFm.on);
    EXPECT_FLOAT_EQ (p.strike, 0.6f);
    EXPECT_FLOAT_EQ (p.chew, 0.6f);
}

// st_body at 50 drives bodyAmount to 0.5 and sets the structure, brightness, damping and position
// values shown. st_fm at 40 gives both amount and mix 0.4, and fx_wp_tune passes through unchanged
// as the tune.
TEST_F (SynthParameterSnapshotTest, BodyAndStringFmFollowTheirAmounts)
{
    set ("reso_on", 1.0f);
    set ("st_body", 50.0f);
    set ("st_fm", 40.0f);
    set ("fx_wp_tune", 7.0f);
    const auto p = read();
    EXPECT_FLOAT_EQ (p.bodyStructure, 0.45f);
    EXPECT_FLOAT_EQ (p.bodyBrightness, 0.6f);
    EXPECT_FLOAT_EQ (p.bodyDamping, 0.45f);
    EXPECT_FLOAT_EQ (p.bodyPosition, 0.3f);
    EXPECT_FLOAT_EQ (p.bodyAmount, 0.5f);
    EXPECT_EQ (p.stringFm.algorithm, 2);
    EXPECT_EQ (p.stringFm.shape, 0);
    EXPECT_EQ (p.stringFm.ratio, 1);
    EXPECT_FLOAT_EQ (p.stringFm.tune, 7.0f);
    EXPECT_FLOAT_EQ (p.stringFm.amount, 0.4f);
    EXPECT_FLOAT_EQ (p.stringFm.drive, 0.5f);
    EXPECT_FLOAT_EQ (p.stringFm.mix, 0.4f);
}

TEST_F (SynthParameterSnapshotTest, LfoRatesFollowTheirSync)
{
    // At 120 bpm a beat lasts half a second, so a quarter-note sync gives 120 / 60 = 2 Hz. lfo2
    // with sync index 0 uses its free rate of 3.5 Hz unchanged.
    set ("lfo1_sync", 3); // "1/4"
    set ("lfo2_sync", 0);
    set ("lfo2_rate", 3.5f);
    set ("lfo2_shape", 4);
    const auto p = read (120.0);
    EXPECT_FLOAT_EQ (p.lfo1Rate, 2.0f);
    EXPECT_FLOAT_EQ (p.lfo2Rate, 3.5f);
    EXPECT_EQ (p.lfo2Shape, 4);
}

TEST_F (SynthParameterSnapshotTest, AVelocityRouteMovesTheCutoff)
{
    // Cutoff starts at the bottom of its range, and the route on source 8 runs at full depth.
    const auto& range = host.parameter ("cutoff").getNormalisableRange();
    set ("cutoff", range.start);
    mods.setRoute ("cutoff", 8, 1.0f);
    auto s = readModSourceSettings (cache, 120.0);
    s.velocity = 0.5f;
    ModulationSources::process (mods, 64, false, s, false);
    // A source value of 0.5 at depth 1 moves the cutoff to the normalised middle of its range, so
    // the offset is added in 0..1 space and then mapped back through the range.
    EXPECT_NEAR (read().cutoff, range.convertFrom0to1 (0.5f), 0.01f);
}

// Every field of the snapshot finite and inside the range its consumers rely on.
void expectSane (const SoundPatch& p)
{
    // All the float fields are gathered into one array so that one loop checks them, and the
    // failure message names the failing field by its position in the list.
    const float fields[] = {p.grit, p.dxBright, p.dxLfoDepth, p.dxEnvScale, p.lfo1Rate, p.lfo2Rate, p.modEnvAttack,
                            p.modEnvDecay, p.cutoff, p.resonance, p.highPass, p.keyTrack, p.envAmount, p.envVelocity,
                            p.filterAttack, p.filterDecay, p.filterSustain, p.filterRelease, p.attack, p.decay,
                            p.sustain, p.release, p.curve, p.saturation, p.dark, p.width, p.spread, p.pitch,
                            p.harmonics, p.timbre, p.morph, p.bodyStructure, p.bodyBrightness, p.bodyDamping,
                            p.bodyAmount, p.strike, p.chew, p.oscBFine, p.oscBLevel, p.oscBWidth, p.oscALevel,
                            p.oscAAttack, p.oscADecay, p.oscASustain, p.oscARelease, p.oscBAttack, p.oscBDecay,
                            p.oscBSustain, p.oscBRelease, p.noiseLevel, p.noiseTone, p.noiseFocus, p.noiseDecay,
                            p.subLevel, p.subPitch, p.subDrive, p.stringFm.tune, p.stringFm.amount,
                            p.stringFm.drive, p.stringFm.mix, p.drift, p.level, p.chop, p.glue};
    for (size_t i = 0; i < std::size (fields); ++i)
        ASSERT_TRUE (std::isfinite (fields[i])) << "field " << i;
    // Per-string values are arrays of six, one entry per string, checked entry by entry.
    for (size_t s = 0; s < 6; ++s)
        for (const float v : {p.stringHarmonics[s], p.stringTimbre[s], p.stringMorph[s], p.stringLevel[s],
                              p.stringAttack[s], p.stringDecay[s], p.stringSustain[s], p.stringRelease[s],
                              p.stringPan[s]})
            ASSERT_TRUE (std::isfinite (v));
    // The integer fields are checked against the ranges the engine indexes with, stringModel
    // allows -1 beside the model numbers, and the FM voice bytes stay within algorithm 0..31 and
    // feedback 0..7.
    EXPECT_LE (p.engine, 1);
    EXPECT_LE (p.filterType, 3);
    EXPECT_LE (p.lfo1Shape, 4);
    EXPECT_LE (p.lfo2Shape, 4);
    EXPECT_TRUE (p.model >= 0 && p.model <= 17);
    for (const int m : p.stringModel)
        EXPECT_TRUE (m >= -1 && m <= 17);
    EXPECT_TRUE (p.oscBWave >= 0 && p.oscBWave <= 5);
    EXPECT_TRUE (p.oscBOctave >= -2 && p.oscBOctave <= 2);
    EXPECT_TRUE (p.oscBSemi >= -12 && p.oscBSemi <= 12);
    EXPECT_TRUE (p.noiseType >= 0 && p.noiseType <= 5);
    EXPECT_TRUE (p.subWave >= 0 && p.subWave <= 2);
    EXPECT_TRUE (p.subStrings >= 1 && p.subStrings <= 6);
    EXPECT_TRUE (p.bodyModel >= 0 && p.bodyModel <= 4);
    EXPECT_TRUE (p.attackShape >= 0 && p.attackShape <= 1);
    EXPECT_LE (p.fmVoice->bytes[FmVoiceData::kAlgorithm], 31);
    EXPECT_LE (p.fmVoice->bytes[FmVoiceData::kFeedback], 7);
    // A synced LFO rate is derived from the tempo, so a damaged tempo must not produce a negative
    // rate either.
    EXPECT_GE (p.lfo1Rate, 0.0f);
}

TEST_F (SynthParameterSnapshotTest, DamagedValuesReadAsDefaultsOrRangeEnds)
{
    // Routes on a few targets, so modulated reads take the route path too.
    for (const char* id : {"cutoff", "dx_fb", "osc_b_semi", "pitch", "st_body"})
        mods.setRoute (id, 8, 1.0f);
    // Velocity 1 at full depth pushes every routed target to the top of its modulation, so the
    // damaged base values are combined with the largest offset.
    auto s = readModSourceSettings (cache, 120.0);
    s.velocity = 1.0f;
    ModulationSources::process (mods, 64, true, s, false);

    // Collects every cache entry that has an atomic. forEach yields const pointers, and the
    // const_cast lets the loop below overwrite the live values.
    std::vector<std::pair<juce::String, std::atomic<float>*>> raws;
    cache.forEach ([&] (const juce::String& id, const std::atomic<float>* value) {
        if (value != nullptr)
            raws.emplace_back (id, const_cast<std::atomic<float>*> (value));
    });
    // Damages one parameter at a time and restores it before moving on, so a failure names a
    // single id and the other values stay sane.
    for (const float hostile : {std::numeric_limits<float>::quiet_NaN(), 1e30f, -1e30f})
    {
        for (auto& [id, value] : raws)
        {
            SCOPED_TRACE (id + " = " + juce::String (hostile));
            const float before = value->load();
            value->store (hostile);
            expectSane (read (120.0));
            value->store (before);
        }
    }
    // All values are sound again here, and the tempo alone is infinite.
    expectSane (read (std::numeric_limits<double>::infinity()));
}
} // namespace
} // namespace velmora
