#include "parameters/FactorySoundBuilders.h"

namespace velmora::factory
{
namespace
{
// BEDS ---------------------------------------------------------------------------------------

FactorySound shimmerBed()
{
    auto s = superVoice (11, {0.55f, 0.8f, 0.5f, 2400.0f, 0.35f, 0.5f, 80.0f, 2500.0f, 0.9f, 3000.0f, 1.0f});
    // Its shimmer comes from a quiet sine two octaves and a fifth up, grains two octaves up, the
    // wobble and a bright Space. The filter envelope only flashes open on a stroke and then holds
    // the voice near its cutoff, so the row sounds like its filter.
    s.oscBWave = 3;
    s.oscBOctave = 2;
    s.oscBSemi = 7;
    s.oscBLevel = 0.35f;
    s.lfo2Rate = 0.1f;
    s.level = 3.5f;
    FxPatch e;
    e = withEnsemble (e, 0.25f, 0.6f, 0.5f);
    e = withSpace (e, 0.85f, 0.8f, 0.38f, 0.8f, 0.6f);
    e.wobbleOn = true;
    e.wobbleRate = 0;
    e.wobbleDepth = 0.8f;
    e.wobbleRes = 0.2f;
    e.wobbleMix = 0.15f;
    e.dirtOn = true;
    e.dirtTape = 0.3f;
    e.dirtMix = 0.5f;
    e.grainsOn = true;
    e.grainsMemory = 2;
    e.grainsTime = 0.6f;
    e.grainsSize = 0.6f;
    e.grainsPitch = 24.0f;
    e.grainsDensity = 0.6f;
    e.grainsShape = 0.6f;
    e.grainsMix = 0.5f;
    e = withOutput (e, 0.0f, 8.0f, -0.3f);
    return row ("BEDS", "Shimmer Bed", s, e, {{{"cutoff", kLfo2, 0.08f}, {"mi_morph", kTide, 0.1f}}});
}

FactorySound swellStrings()
{
    auto s = classicVoice ({0.85f, 0.75f, 0.25f, 1800.0f, 0.1f, 0.15f, 60.0f, 1200.0f, 0.9f, 2000.0f, 0.9f});
    s.lfo1Rate = 0.2f;
    s.lfo2Rate = 0.08f;
    s.lfo2Shape = 1;
    s.oscAAttack = 900.0f;
    s.oscADecay = 2500.0f;
    s.oscASustain = 0.95f;
    s.oscARelease = 2500.0f;
    s.oscBAttack = 2600.0f;
    s.oscBDecay = 3000.0f;
    s.oscBRelease = 3000.0f;
    s.oscBWave = 4;
    s.oscBFine = 6.0f;
    s.oscBLevel = 0.35f;
    s.oscBWidth = 0.35f;
    s.level = 6.0f;
    s.highPass = 0.3f;
    s = withSub (s, 0, 0.3f, -12.0f, 0.0f, 0.0f);
    s.noiseLevel = 0.12f;
    s.noiseFocus = 0.1f;
    FxPatch e;
    e.mouthOn = true;
    e.mouthMode = 1;
    e.mouthVowel = 0.55f;
    e.mouthOpen = 0.25f;
    e.mouthMix = 0.6f;
    e = withEnsemble (e, 0.65f, 0.55f, 0.4f);
    e = withSpace (e, 0.6f, 0.5f, 0.22f, 0.45f, 0.15f);
    e = withOutput (e, 1.0f, -1.0f, -0.3f);
    return row ("BEDS", "Swell Strings", s, e, {{{"fx_mo_vowel", kTide, 0.25f}, {"osc_b_pw", kLfo2, 0.1f}}});
}

FactorySound diceRain()
{
    auto s = superVoice (14, {0.6f, 0.5f, 0.6f, 4200.0f, 0.15f, 0.35f, 1.0f, 500.0f, 0.15f, 900.0f, 0.9f});
    s.level = 1.5f;
    FxPatch e;
    e = withEnsemble (e, 0.45f, 0.35f, 0.35f);
    e = withEcho (e, kEchoEighth, 0.45f, 0.25f, 1.0f);
    e = withSpace (e, 0.6f, 0.55f, 0.28f, 0.6f, 0.4f);
    // The bed breathes with the beat.
    e.duckOn = true;
    e.duckFollow = 0;
    e.duckRate = 2;
    e.duckDepth = 0.35f;
    e.duckRelease = 180.0f;
    e = withOutput (e, 0.0f, 0.0f, -0.3f);
    return row ("BEDS", "Dice Rain", s, e,
                {{{"pan", kDice, 0.4f}, {"cutoff", kDice, 0.12f}, {"mi_timbre", kTide, 0.1f}}});
}

// TRIPPY -------------------------------------------------------------------------------------

FactorySound talkingPad()
{
    auto s = superVoice (3, {0.45f, 0.5f, 0.55f, 2600.0f, 0.2f, 0.2f, 60.0f, 1500.0f, 0.85f, 1500.0f, 0.85f});
    s.lfo1Rate = 0.35f;
    s.modEnvAttack = 150.0f;
    s.modEnvDecay = 1200.0f;
    s.level = -21.0f;
    FxPatch e;
    e = withEnsemble (e, 0.35f, 0.45f, 0.4f);
    e.mouthOn = true;
    e.mouthMode = 0;
    e.mouthVowel = 0.3f;
    e.mouthOpen = 0.45f;
    e.mouthBreath = 0.1f;
    e.mouthTalk = 0.3f;
    e.mouthMix = 0.8f;
    e = withSpace (e, 0.6f, 0.5f, 0.25f, 0.6f, 0.35f);
    e = withOutput (e, 0.0f, 0.0f, -0.3f);
    return row ("TRIPPY", "Talking Pad", s, e, {{{"fx_mo_vowel", kLfo1, 0.45f}, {"fx_mo_open", kEnv1, 0.15f}}});
}

FactorySound dubBender()
{
    auto s = superVoice (15, {0.27f, 0.5f, 0.6f, 4200.0f, 0.1f, 0.3f, 1.0f, 1500.0f, 0.5f, 900.0f, 0.75f});
    // A slow LFO 2 bends the echo time into pitch swoops.
    s.lfo2Rate = 0.1f;
    s.level = 6.0f;
    FxPatch e;
    e = withEcho (e, kEchoDottedEighth, 0.45f, 0.25f, 1.0f);
    e.echoTape = 0.3f;
    e = withSpace (e, 0.55f, 0.45f, 0.22f, 0.55f, 0.3f);
    e = withOutput (e, 1.0f, -1.0f, -0.3f, 0.2f);
    return row ("TRIPPY", "Dub Bender", s, e, {{{"fx_dl_time", kLfo2, 0.18f}}});
}

FactorySound glitchHarp()
{
    auto s = superVoice (14, {0.55f, 0.45f, 0.6f, 3400.0f, 0.15f, 0.3f, 1.0f, 1600.0f, 0.8f, 800.0f, 0.8f});
    // Its grains and dice fall at random: from one starting word of the generator to another it
    // plays at -16.4 to -14.5 LUFS. Louder, its struck peaks touch the output ceiling too often.
    s.level = 4.0f;
    // A flatter amplifier curve lifts the ringing strings, not the struck peaks.
    s.curve = 0.25f;
    s.bodyOn = true;
    s.bodyModel = 0;
    s.bodyAmount = 0.22f;
    FxPatch e;
    e.bodyOn = true;
    e.bodyModel = 0;
    e.bodyAmount = 0.2f;
    e = withSpace (e, 0.5f, 0.55f, 0.3f, 0.5f, 0.35f);
    e.dirtOn = true;
    e.dirtCrush = 0.35f;
    e.dirtMix = 0.5f;
    // Short grains that fire on the hits, on an eighth-triplet clock.
    e.grainsOn = true;
    e.grainsMemory = 2;
    e.grainsTime = 0.3f;
    e.grainsSize = 0.25f;
    e.grainsDensity = 0.7f;
    e.grainsShape = 0.4f;
    e.grainsChance = 0.7f;
    e.grainsSeed = 1;
    e.grainsClock = 6;
    e.grainsMix = 0.35f;
    e = withOutput (e, 0.0f, 0.0f, -0.3f);
    return row ("TRIPPY", "Glitch Harp", s, e, {{{"st_chew", kDice, 0.22f}, {"st_strike", kVelocity, 0.3f}}});
}

// MULTI --------------------------------------------------------------------------------------

FactorySound bassAndBells()
{
    auto s = superVoice (17, {0.5f, 0.5f, 0.4f, 3500.0f, 0.15f, 0.35f, 1.0f, 600.0f, 0.4f, 600.0f, 0.8f});
    s.level = 6.0f;
    // A round, short bass on the low strings, plucks in the middle, long bars on top.
    s = withStrings (s, {{{17, 0.3f, 0.4f, 0.3f, 1.0f, -0.1f, 1.0f, 500.0f, 0.6f, 400.0f},
                          {17, 0.3f, 0.4f, 0.3f, 1.0f, 0.1f, 1.0f, 500.0f, 0.6f, 400.0f},
                          {14, 0.5f, 0.5f, 0.5f, 0.85f, -0.35f},
                          {14, 0.5f, 0.5f, 0.5f, 0.85f, 0.35f},
                          {15, 0.7f, 0.6f, 0.45f, 0.75f, -0.6f, 1.0f, 2500.0f, 0.4f},
                          {15, 0.7f, 0.6f, 0.45f, 0.75f, 0.6f, 1.0f, 2500.0f, 0.4f}}});
    FxPatch e;
    e = withEcho (e, kEchoEighthTriplet, 0.35f, 0.18f, 1.0f);
    e = withSpace (e, 0.55f, 0.55f, 0.22f, 0.55f, 0.3f);
    e = withOutput (e, 1.0f, 0.0f, -0.3f, 0.12f);
    return row ("MULTI", "Bass & Bells", s, e, {{{"cutoff", kVelocity, 0.2f}}});
}

FactorySound swellChoir()
{
    auto s = superVoice (9, {0.5f, 0.55f, 0.5f, 2200.0f, 0.12f, 0.2f, 80.0f, 2000.0f, 0.9f, 2500.0f, 0.9f});
    // The swell is in the strings' own attacks, which every stroke restarts: the ensemble speaks
    // first, the breath follows and the harmonics bloom last, so each chord opens over its first
    // half second.
    s = withStrings (s, {{{9, 0.45f, 0.55f, 0.5f, 1.0f, -0.25f, 300.0f},
                          {9, 0.45f, 0.55f, 0.5f, 1.0f, 0.25f, 300.0f},
                          {12, 0.5f, 0.6f, 0.5f, 0.9f, -0.5f, 500.0f},
                          {12, 0.5f, 0.6f, 0.5f, 0.9f, 0.5f, 500.0f},
                          {6, 0.6f, 0.5f, 0.4f, 0.85f, -0.1f, 700.0f},
                          {6, 0.6f, 0.5f, 0.4f, 0.85f, 0.1f, 700.0f}}});
    s.filterAttack = 300.0f;
    s.level = 5.5f;
    FxPatch e;
    e = withEnsemble (e, 0.3f, 0.5f, 0.45f);
    e = withEcho (e, kEchoQuarter, 0.35f, 0.15f, 1.0f);
    e = withSpace (e, 0.8f, 0.5f, 0.32f, 0.75f, 0.5f);
    e.spaceEngine = 1;
    e = withOutput (e, 0.0f, 0.0f, -0.3f);
    return row ("MULTI", "Swell Choir", s, e, {{{"cutoff", kTide, 0.08f}}});
}

FactorySound scatterPlucks()
{
    auto s = superVoice (14, {0.55f, 0.5f, 0.5f, 3800.0f, 0.12f, 0.35f, 1.0f, 600.0f, 0.2f, 700.0f, 0.9f});
    s.level = 3.5f;
    // Each string its own colour and place, thrown wide across the field.
    s = withStrings (s, {{{14, 0.45f, 0.5f, 0.5f, 1.0f, -0.6f},
                          {14, 0.5f, 0.45f, 0.5f, 1.0f, 0.6f},
                          {14, 0.55f, 0.55f, 0.5f, 1.0f, -0.3f},
                          {14, 0.6f, 0.4f, 0.5f, 1.0f, 0.3f},
                          {14, 0.65f, 0.6f, 0.5f, 0.9f, -0.8f},
                          {14, 0.7f, 0.5f, 0.5f, 0.9f, 0.8f}}});
    FxPatch e;
    e = withEcho (e, kEchoEighthTriplet, 0.4f, 0.22f, 1.0f);
    e = withSpace (e, 0.5f, 0.55f, 0.2f, 0.5f, 0.3f);
    e = withOutput (e, 0.0f, 0.0f, -0.3f, 0.08f);
    return row ("MULTI", "Scatter Plucks", s, e, {{{"cutoff", kVelocity, 0.2f}, {"pan", kDice, 0.1f}}});
}

FactorySound analogStack()
{
    auto s = superVoice (17, {0.7f, 0.45f, 0.2f, 2600.0f, 0.18f, 0.5f, 1.0f, 400.0f, 0.6f, 350.0f, 0.7f});
    s = withStrings (s, {{{17, 0.7f, 0.45f, 0.2f, 1.0f, -0.15f, 1.0f, 350.0f, 0.55f, 300.0f},
                          {17, 0.7f, 0.45f, 0.2f, 1.0f, 0.15f, 1.0f, 350.0f, 0.55f, 300.0f},
                          {17, 0.1f, 0.5f, 0.1f, 0.85f, -0.75f},
                          {17, 0.1f, 0.5f, 0.1f, 0.85f, 0.75f},
                          {0, 0.55f, 0.6f, 0.5f, 0.75f, -0.4f, 1.0f, 600.0f, 0.7f},
                          {0, 0.55f, 0.6f, 0.5f, 0.75f, 0.4f, 1.0f, 600.0f, 0.7f}}});
    s.filterType = 3;
    s.keyTrack = 0.3f;
    s.filterAttack = 1.0f;
    s.filterDecay = 180.0f;
    s.filterSustain = 0.25f;
    s.filterRelease = 300.0f;
    s.curve = 0.6f;
    s.dark = 0.1f;
    s.level = 3.9f;
    s.lfo1Rate = 0.3f;
    s.lfo2Rate = 0.08f;
    s.lfo2Shape = 1;
    FxPatch e;
    e.ensembleOn = true;
    e.ensembleRate = 0.5f;
    e = withEcho (e, kEchoSixteenth, 0.3f, 0.14f, 0.9f);
    e = withSpace (e, 0.45f, 0.5f, 0.16f, 0.4f, 0.1f);
    e = withOutput (e, 0.0f, 0.0f, -0.3f, 0.18f);
    return row ("MULTI", "Analog Stack", s, e,
                {{{"cutoff", kVelocity, 0.25f}, {"mi_timbre_s3", kLfo1, 0.12f}, {"mi_timbre_s4", kLfo1, 0.12f}}});
}

FactorySound ironPlucks()
{
    // The amplifier plucks every string, down to nothing: the Classic strings sustain by
    // themselves, and the struck body would ring on under any held level.
    auto s = superVoice (17, {0.5f, 0.55f, 0.4f, 5000.0f, 0.18f, 0.4f, 1.0f, 500.0f, 0.0f, 500.0f, 0.8f});
    s.level = 6.0f;
    // A flatter amplifier curve: the struck body takes much of the level.
    s.curve = 0.2f;
    // Under that envelope the bars and the plucks can ring long by themselves: their longer decays
    // fill the time between the strokes, and the amplifier still ends them.
    s = withStrings (s, {{{17, 0.35f, 0.5f, 0.3f, 1.0f, -0.1f},
                          {17, 0.35f, 0.5f, 0.3f, 1.0f, 0.1f},
                          {15, 0.7f, 0.65f, 0.7f, 1.0f, -0.4f},
                          {15, 0.7f, 0.65f, 0.7f, 1.0f, 0.4f},
                          {14, 0.6f, 0.45f, 0.95f, 1.0f, -0.7f},
                          {14, 0.6f, 0.45f, 0.95f, 1.0f, 0.7f}}});
    FxPatch e;
    // A small struck modal body: the metal the plucks ring in.
    e.bodyOn = true;
    e.bodyModel = 0;
    e.bodyAmount = 0.15f;
    e = withEcho (e, kEchoSixteenth, 0.3f, 0.35f, 0.8f);
    e = withSpace (e, 0.4f, 0.6f, 0.3f, 0.4f, 0.2f);
    e.wobbleOn = true;
    e.wobbleRate = 4;
    e.wobbleDepth = 0.7f;
    e.wobbleRes = 0.35f;
    e.wobbleShape = 0.1f;
    e.wobbleMix = 0.12f;
    e = withOutput (e, 6.0f, 7.0f, -0.3f, 0.45f);
    return row ("MULTI", "Iron Plucks", s, e, {{{"st_strike", kVelocity, 0.3f}, {"cutoff", kDice, 0.1f}}});
}

FactorySound factoryFloor()
{
    auto s = superVoice (2, {0.6f, 0.55f, 0.5f, 1800.0f, 0.35f, 0.5f, 1.0f, 400.0f, 0.3f, 400.0f, 0.8f});
    s = withStrings (s, {{{2, 0.6f, 0.55f, 0.5f, 1.0f, -0.15f},
                          {2, 0.6f, 0.55f, 0.5f, 1.0f, 0.15f},
                          {5, 0.5f, 0.6f, 0.6f, 0.85f, -0.5f},
                          {5, 0.5f, 0.6f, 0.6f, 0.85f, 0.5f},
                          {10, 0.4f, 0.5f, 0.3f, 0.8f, -0.75f},
                          {10, 0.4f, 0.5f, 0.3f, 0.8f, 0.75f}}});
    // A tight, barely key-tracked filter snap; ENV 1 opens it further on every strum.
    s.keyTrack = 0.2f;
    s.filterDecay = 250.0f;
    s.filterSustain = 0.2f;
    s.filterRelease = 300.0f;
    s.modEnvAttack = 2.0f;
    s.modEnvDecay = 300.0f;
    s.level = 2.5f;
    FxPatch e;
    e = withEcho (e, kEchoEighth, 0.4f, 0.2f, 1.0f);
    e.echoTape = 0.2f;
    e = withSpace (e, 0.45f, 0.4f, 0.18f, 0.45f, 0.25f);
    e.wobbleOn = true;
    e.wobbleRate = 3;
    e.wobbleDepth = 0.6f;
    e.wobbleRes = 0.5f;
    e.wobbleShape = 0.3f;
    e.wobbleMix = 0.7f;
    e.dirtOn = true;
    e.dirtCrush = 0.4f;
    e.dirtDrive = 0.3f;
    e.dirtMix = 0.7f;
    e = withOutput (e, 1.0f, -1.0f, -0.3f);
    return row ("MULTI", "Factory Floor", s, e, {{{"fx_cr_crush", kDice, 0.2f}, {"cutoff", kEnv1, 0.2f}}});
}

FactorySound wirePlucks()
{
    auto s = superVoice (14, {0.6f, 0.55f, 0.45f, 4500.0f, 0.12f, 0.3f, 1.0f, 800.0f, 0.2f, 1000.0f, 0.85f});
    s = withStrings (s, {{{14, 0.55f, 0.55f, 0.45f, 1.0f, -0.2f},
                          {14, 0.6f, 0.55f, 0.45f, 1.0f, 0.2f},
                          {14, 0.6f, 0.55f, 0.45f, 1.0f, -0.45f},
                          {14, 0.65f, 0.55f, 0.45f, 1.0f, 0.45f},
                          {15, 0.7f, 0.6f, 0.45f, 0.8f, -0.65f, 1.0f, 2000.0f, 0.5f},
                          {15, 0.7f, 0.6f, 0.45f, 0.8f, 0.65f, 1.0f, 2000.0f, 0.5f}}});
    s.bodyOn = true;
    s.bodyModel = 1;
    s.bodyAmount = 0.12f;
    s.level = 5.0f;
    s.curve = 0.3f;
    FxPatch e;
    e = withEnsemble (e, 0.4f, 0.3f, 0.3f);
    e = withEcho (e, kEchoQuarterTriplet, 0.3f, 0.18f, 1.0f);
    e = withSpace (e, 0.65f, 0.55f, 0.28f, 0.6f, 0.4f);
    e.spaceEngine = 1;
    e = withOutput (e, 0.0f, 0.0f, -0.3f);
    return row ("MULTI", "Wire Plucks", s, e, {{{"pan", kDice, 0.12f}, {"cutoff", kVelocity, 0.2f}}});
}
} // namespace

void addLayeredSounds (std::array<FactorySound, 25>& table)
{
    const FactorySound layered[]{
        shimmerBed(), swellStrings(),  diceRain(),    talkingPad(), dubBender(),    glitchHarp(), bassAndBells(),
        swellChoir(), scatterPlucks(), analogStack(), ironPlucks(), factoryFloor(), wirePlucks(),
    };
    std::size_t index = 12;
    for (const auto& sound : layered)
        table[index++] = sound;
}
} // namespace velmora::factory
