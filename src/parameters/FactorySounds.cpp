/*
 * Assembles the table of factory sounds. Each function below builds one row from a synth patch, an
 * effects patch and up to four modulation routes, and factorySounds places these twelve rows in
 * the first slots. addLayeredSounds fills the remaining slots. The table is built once, on the
 * first call, inside a function-local static, and every later call returns the same array by
 * reference. The three keys rows also store a function that builds their FM voice on demand.
 */
#include "parameters/FactorySounds.h"

#include "parameters/FactoryFmVoices.h"
#include "parameters/FactorySoundBuilders.h"

namespace velmora
{
namespace
{
using namespace factory;

// PADS ---------------------------------------------------------------------------------------

FactorySound analogPad()
{
    // classicVoice supplies model 17 and filterType 3. Here the filter attack rises from the
    // shared 4 to 250, slower than the amplifier's own attack of 70.
    auto s = classicVoice ({0.55f, 0.45f, 0.4f, 1300.0f, 0.2f, 0.25f, 70.0f, 1500.0f, 0.85f, 1800.0f, 0.9f});
    s.filterAttack = 250.0f;
    s.drift = 0.5f;
    s.spread = 0.2f;
    s.lfo1Rate = 0.25f;
    s.lfo2Rate = 0.15f;
    s.level = -1.0f;
    FxPatch e;
    e = withEnsemble (e, 0.45f, 0.6f, 0.45f);
    e = withSpace (e, 0.65f, 0.45f, 0.28f, 0.65f, 0.3f);
    e = withOutput (e, 0.5f, -0.5f, -0.3f);
    // Each route gives a parameter name, a source and an amount. The two slots this row leaves out
    // stay default-constructed.
    return row ("PADS", "Analog Pad", s, e, {{{"mi_timbre", kLfo2, 0.1f}, {"cutoff", kLfo1, 0.05f}}});
}

FactorySound stringPad()
{
    // Model 9 is used for the voice and all six strings. Their harmonics step up by about 0.03 per
    // string as pan moves from -0.35 to 0.35.
    auto s = superVoice (9, {0.5f, 0.6f, 0.45f, 2400.0f, 0.15f, 0.2f, 60.0f, 1200.0f, 0.9f, 1600.0f, 0.85f});
    s = withStrings (s, {{{9, 0.45f, 0.6f, 0.45f, 1.0f, -0.35f},
                          {9, 0.48f, 0.6f, 0.45f, 1.0f, -0.2f},
                          {9, 0.5f, 0.6f, 0.45f, 1.0f, -0.08f},
                          {9, 0.52f, 0.6f, 0.45f, 1.0f, 0.08f},
                          {9, 0.55f, 0.6f, 0.45f, 1.0f, 0.2f},
                          {9, 0.58f, 0.6f, 0.45f, 1.0f, 0.35f}}});
    s.filterAttack = 200.0f;
    s.drift = 0.45f;
    s.lfo2Rate = 0.2f;
    s.level = -2.0f;
    FxPatch e;
    e = withEnsemble (e, 0.35f, 0.55f, 0.5f);
    e = withSpace (e, 0.7f, 0.5f, 0.3f, 0.7f, 0.35f);
    e = withOutput (e, 0.0f, -0.5f, -0.3f);
    return row ("PADS", "String Pad", s, e, {{{"cutoff", kTide, 0.08f}}});
}

FactorySound softPad()
{
    // The cutoff of 1000 is the lowest of the three pads, and the filter attack of 400 is the
    // slowest of them.
    auto s = superVoice (0, {0.3f, 0.35f, 0.5f, 1000.0f, 0.1f, 0.15f, 80.0f, 2000.0f, 0.9f, 2200.0f, 0.9f});
    s.filterAttack = 400.0f;
    s.dark = 0.2f;
    s.lfo1Rate = 0.2f;
    s.level = -1.0f;
    FxPatch e;
    e = withEnsemble (e, 0.3f, 0.5f, 0.4f);
    e = withSpace (e, 0.75f, 0.4f, 0.32f, 0.7f, 0.45f);
    // withSpace leaves spaceEngine untouched, so it has to be set after that call.
    e.spaceEngine = 1;
    e = withOutput (e, 1.0f, -1.0f, -0.3f);
    return row ("PADS", "Soft Pad", s, e, {{{"cutoff", kLfo1, 0.05f}}});
}

// KEYS ---------------------------------------------------------------------------------------

FactorySound stageTines()
{
    // fmVoice gives no filter envelope or saturation. The dx fields only tune the voice, which
    // makeStageFmVoice builds once row has stored that function in the sound.
    auto s = fmVoice (9000.0f);
    s.dxBright = -0.05f;
    s.dxEnvScale = 1.05f;
    s.lfo1Rate = 0.3f;
    s.lfo2Rate = 0.12f;
    s.attack = 2.0f;
    s.decay = 50.0f;
    s.release = 650.0f;
    s.width = 0.55f;
    s.level = 0.1f;
    s.dark = 0.3f;
    FxPatch e;
    e = withEnsemble (e, 0.5f, 0.35f, 0.4f);
    e = withSpace (e, 0.45f, 0.42f, 0.18f, 0.35f, 0.1f);
    // The drive of 0.12 switches dirt on as a plain drive, because no dirt was set earlier.
    e = withOutput (e, 0.5f, -1.0f, -0.3f, 0.12f);
    return row ("KEYS", "Stage Tines", s, e, {{{"dx_bright", kVelocity, 0.25f}, {"pan", kLfo2, 0.1f}}},
                makeStageFmVoice);
}

FactorySound eightiesPiano()
{
    // Unlike the other two keys rows, this one leaves dxEnvScale and dark at their defaults.
    auto s = fmVoice (12000.0f);
    s.dxBright = 0.05f;
    s.lfo1Rate = 0.3f;
    s.lfo2Rate = 0.12f;
    s.attack = 1.0f;
    s.decay = 80.0f;
    s.release = 500.0f;
    s.width = 0.6f;
    s.level = -2.0f;
    FxPatch e;
    e = withEnsemble (e, 0.35f, 0.3f, 0.35f);
    e = withEcho (e, kEchoEighth, 0.25f, 0.12f, 0.8f);
    e = withSpace (e, 0.45f, 0.5f, 0.16f, 0.4f, 0.2f);
    e = withOutput (e, 0.5f, 0.5f, -0.3f);
    return row ("KEYS", "Eighties Piano", s, e, {{{"dx_bright", kVelocity, 0.2f}}}, makePianoFmVoice);
}

FactorySound velvetTines()
{
    auto s = fmVoice (7000.0f);
    s.dxBright = -0.1f;
    s.dxEnvScale = 1.15f;
    s.lfo1Rate = 0.3f;
    s.lfo2Rate = 0.2f;
    s.attack = 3.0f;
    s.decay = 60.0f;
    s.release = 900.0f;
    s.width = 0.6f;
    s.dark = 0.35f;
    s.level = -1.5f;
    FxPatch e;
    e = withEnsemble (e, 0.4f, 0.45f, 0.45f);
    e = withSpace (e, 0.55f, 0.38f, 0.22f, 0.45f, 0.2f);
    // An outputHigh of -2 is the lowest of the three keys rows. The drive of 0.1 adds plain dirt.
    e = withOutput (e, 1.0f, -2.0f, -0.3f, 0.1f);
    return row ("KEYS", "Velvet Tines", s, e, {{{"dx_bright", kVelocity, 0.3f}, {"pan", kLfo2, 0.3f}}},
                makeVelvetFmVoice);
}

// PLUCKS -------------------------------------------------------------------------------------

FactorySound nylonStrings()
{
    auto s = superVoice (14, {0.45f, 0.4f, 0.72f, 4200.0f, 0.1f, 0.3f, 1.0f, 2000.0f, 0.8f, 700.0f, 0.7f});
    s.level = 6.0f;
    FxPatch e;
    // A struck string body around the plucks.
    e.bodyOn = true;
    // This row puts its body in the effects patch. harpAndBells puts its body in the synth patch,
    // and glitchHarp uses both.
    e.bodyModel = 1;
    e.bodyAmount = 0.3f;
    e = withEnsemble (e, 0.3f, 0.25f, 0.25f);
    e = withSpace (e, 0.35f, 0.55f, 0.15f, 0.3f, 0.25f);
    // An outputLow of 2.5 is the highest among these twelve rows. The drive of 0.3 turns dirt on
    // at full mix.
    e = withOutput (e, 2.5f, 1.0f, -0.3f, 0.3f);
    return row ("PLUCKS", "Nylon Strings", s, e, {{{"st_strike", kVelocity, 0.3f}, {"pan", kDice, 0.12f}}});
}

FactorySound harpAndBells()
{
    // The first three strings keep model 14 with default envelopes. The upper three switch to
    // model 15 with decay 2500 and sustain 0.6, and sit right of centre.
    auto s = superVoice (14, {0.5f, 0.55f, 0.5f, 4500.0f, 0.12f, 0.3f, 1.0f, 1400.0f, 0.2f, 1500.0f, 0.8f});
    // Harp strings below, bars ringing longer above.
    s = withStrings (s, {{{14, 0.5f, 0.55f, 0.5f, 1.0f, -0.3f},
                          {14, 0.5f, 0.55f, 0.5f, 1.0f, -0.15f},
                          {14, 0.5f, 0.55f, 0.5f, 1.0f, 0.0f},
                          {15, 0.65f, 0.6f, 0.4f, 0.8f, 0.15f, 1.0f, 2500.0f, 0.6f},
                          {15, 0.65f, 0.6f, 0.4f, 0.8f, 0.3f, 1.0f, 2500.0f, 0.6f},
                          {15, 0.65f, 0.6f, 0.4f, 0.8f, 0.45f, 1.0f, 2500.0f, 0.6f}}});
    s.bodyOn = true;
    s.bodyModel = 1;
    s.bodyAmount = 0.18f;
    // Its dice fall at random: from one starting word of the generator to another it plays at
    // -15.5 to -13.2 LUFS, which a lower level took to within half a LU of -17.
    s.level = 6.0f;
    FxPatch e;
    e = withEnsemble (e, 0.4f, 0.3f, 0.3f);
    e = withEcho (e, kEchoQuarterTriplet, 0.3f, 0.18f, 1.0f);
    e = withSpace (e, 0.7f, 0.55f, 0.3f, 0.65f, 0.4f);
    e.spaceEngine = 1;
    e = withOutput (e, 0.0f, 0.0f, -0.3f);
    return row ("PLUCKS", "Harp & Bells", s, e, {{{"pan", kDice, 0.15f}}});
}

FactorySound chipPluck()
{
    auto s = superVoice (10, {0.4f, 0.5f, 0.3f, 5000.0f, 0.15f, 0.35f, 1.0f, 250.0f, 0.2f, 300.0f, 0.6f});
    // Model 10 is on the outer four strings and model 7 on the middle pair, and each pair is
    // mirrored in pan.
    s = withStrings (s, {{{10, 0.4f, 0.5f, 0.3f, 1.0f, -0.2f},
                          {10, 0.4f, 0.5f, 0.3f, 1.0f, 0.2f},
                          {7, 0.55f, 0.45f, 0.3f, 0.9f, -0.45f},
                          {7, 0.55f, 0.45f, 0.3f, 0.9f, 0.45f},
                          {10, 0.4f, 0.55f, 0.3f, 1.0f, -0.1f},
                          {10, 0.4f, 0.55f, 0.3f, 1.0f, 0.1f}}});
    // A short ENV 1 for the crush that bites on every strum.
    s.modEnvAttack = 1.0f;
    s.modEnvDecay = 180.0f;
    FxPatch e;
    // The ENV 1 route adds 0.15 to the crush on top of the dirt crush of 0.3 set below.
    e.stringFmOn = true;
    e.stringFmMode = 1; // chew
    e.stringFmAmount = 0.2f;
    e = withEcho (e, kEchoEighth, 0.3f, 0.15f, 1.0f);
    e = withSpace (e, 0.4f, 0.6f, 0.14f, 0.35f, 0.2f);
    e.dirtOn = true;
    e.dirtCrush = 0.3f;
    e.dirtMix = 0.5f;
    e = withOutput (e, 0.0f, 0.0f, -0.3f);
    return row ("PLUCKS", "Chip Pluck", s, e, {{{"fx_cr_crush", kEnv1, 0.15f}}});
}

// SYNTH --------------------------------------------------------------------------------------

FactorySound polyBrass()
{
    auto s = classicVoice ({0.6f, 0.5f, 0.35f, 1300.0f, 0.15f, 0.55f, 25.0f, 800.0f, 0.8f, 350.0f, 0.75f});
    // A slower filter swell than the other sounds, opening more on high notes.
    s.keyTrack = 0.45f;
    s.filterAttack = 40.0f;
    s.filterDecay = 600.0f;
    s.filterSustain = 0.45f;
    s.filterRelease = 400.0f;
    // Oscillator B uses wave 0, detuned by -6 fine, at level 0.35. lfo1Rate 4.5 is the fastest LFO
    // 1 among these rows and drives the small cutoff wobble in the second route.
    s.oscBWave = 0;
    s.oscBFine = -6.0f;
    s.oscBLevel = 0.35f;
    s.lfo1Rate = 4.5f;
    s.level = -1.0f;
    FxPatch e;
    e = withEnsemble (e, 0.5f, 0.3f, 0.3f);
    e = withEcho (e, kEchoEighth, 0.2f, 0.1f, 0.7f);
    e = withSpace (e, 0.45f, 0.5f, 0.18f, 0.45f, 0.3f);
    e = withOutput (e, 0.5f, 0.0f, -0.3f, 0.15f);
    // Both routes target cutoff, so two slots can share a destination: velocity adds 0.25 and LFO
    // 1 adds 0.06.
    return row ("SYNTH", "Poly Brass", s, e, {{{"cutoff", kVelocity, 0.25f}, {"cutoff", kLfo1, 0.06f}}});
}

FactorySound crushedSaws()
{
    auto s = classicVoice ({0.0f, 0.4f, 0.35f, 2400.0f, 0.18f, 0.4f, 6.0f, 700.0f, 0.7f, 600.0f, 0.85f});
    s.keyTrack = 0.45f;
    s.filterAttack = 3.0f;
    s.filterDecay = 450.0f;
    s.curve = 0.6f;
    s.highPass = 0.12f;
    s.level = -2.5f;
    s.oscBOctave = 1;
    s.oscBFine = 7.0f;
    s.oscBLevel = 0.3f;
    // A stringsFraction of 0.2 sets subStrings to 2.
    s = withSub (s, 2, 0.3f, -12.0f, 0.2f, 0.2f);
    FxPatch e;
    e.swirlOn = true;
    e.swirlDepth = 0.0f;
    e.swirlMix = 0.3f;
    e.swirlSync = 2;
    e.swirlSweep = 0.5f;
    e.swirlColour = 0.35f;
    e = withSpace (e, 0.4f, 0.5f, 0.16f, 0.5f, 0.2f);
    e.wobbleOn = true;
    e.wobbleRate = 1;
    e.wobbleDepth = 0.55f;
    e.wobbleRes = 0.45f;
    e.wobbleShape = 0.2f;
    e.wobbleMix = 0.8f;
    // Dirt is set before withOutput, whose drive here is 0 in any case.
    e.dirtOn = true;
    e.dirtCrush = 0.65f;
    e.dirtTape = 0.3f;
    e.dirtMix = 0.45f;
    e = withOutput (e, 0.0f, 0.0f, -0.3f);
    return row ("SYNTH", "Crushed Saws", s, e, {{{"fx_cr_crush", kDice, 0.15f}}});
}

FactorySound jetStrums()
{
    auto s = superVoice (1, {0.5f, 0.55f, 0.4f, 3800.0f, 0.2f, 0.35f, 2.0f, 600.0f, 0.45f, 500.0f, 0.8f});
    // ENV 1 sweeps the flanger once per strum.
    s.modEnvAttack = 5.0f;
    s.modEnvDecay = 900.0f;
    s.level = -1.5f;
    FxPatch e;
    e.swirlOn = true;
    e.swirlVoicing = 1;
    e.swirlRate = 0.25f;
    e.swirlSweep = 0.2f;
    e.swirlColour = 0.6f;
    e = withEcho (e, kEchoEighth, 0.3f, 0.15f, 1.0f);
    e = withSpace (e, 0.45f, 0.5f, 0.2f, 0.45f, 0.3f);
    e = withOutput (e, 0.0f, 0.0f, -0.3f);
    // At 0.7 this is the largest route amount among these twelve rows; ENV 1 uses attack 5 and
    // decay 900.
    return row ("SYNTH", "Jet Strums", s, e, {{{"fx_ph_depth", kEnv1, 0.7f}}});
}
} // namespace

const std::array<FactorySound, kFactorySoundCount>& factorySounds()
{
    // The lambda runs only on the first call. C++ makes this static initialization thread-safe,
    // and the table lives until program exit.
    static const auto table = []
    {
        // The brace list fills slots 0 to 11, and the remaining slots are default-constructed
        // until the next call overwrites them.
        std::array<FactorySound, kFactorySoundCount> rows{
            analogPad(),    stringPad(),    softPad(),   stageTines(), eightiesPiano(), velvetTines(),
            nylonStrings(), harpAndBells(), chipPluck(), polyBrass(),  crushedSaws(),   jetStrums(),
        };
        // Writes slots 12 to 24 in place. It takes a 25-element array by reference, so this
        // compiles only while kFactorySoundCount is 25.
        addLayeredSounds (rows);
        return rows;
    }();
    return table;
}
} // namespace velmora
