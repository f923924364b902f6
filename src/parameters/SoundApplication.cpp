/*
 * Turns a sound's two plain-unit records into parameter writes, with each applied sound forming
 * one undo step. applySound opens an undo batch and installs any FM voice. It then runs the write
 * groups through a Writer, which scales fractions and clamps choices on top of setParameterPlain,
 * clears the modulation routes, and finally places the macros from the values just written.
 * applyFactorySound wraps applySound in its own batch and supplies a copied FM voice. Afterwards
 * it adds the row's routes, places the macros again once the voice's parameters are synced, and
 * names the sound.
 */
#include "parameters/SoundApplication.h"

#include "parameters/MacroDef.h"
#include "parameters/ModulationState.h"
#include "parameters/ParameterWrites.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace velmora
{
namespace
{
// Echo divisions in beats, in the order of the "fx_dl_sync" choices after "Free".
constexpr std::array<double, 8> kEchoDivisionBeats{2.0, 1.0, 1.5, 2.0 / 3.0, 0.5, 0.75, 1.0 / 3.0, 0.25};

// Ties beginUndoBatch and endUndoBatch to a scope, so the batch closes on every return path and on
// an exception. Copying is deleted so that no two objects end the same batch.
class UndoBatch
{
public:
    explicit UndoBatch (SoundTarget& t) : target (t) { target.beginUndoBatch(); }
    ~UndoBatch() { target.endUndoBatch(); }
    UndoBatch (const UndoBatch&) = delete;
    UndoBatch& operator= (const UndoBatch&) = delete;

private:
    SoundTarget& target;
};

// Writes in the units of the records: fractions become the 0..100 the parameters show.
class Writer
{
public:
    explicit Writer (juce::AudioProcessorValueTreeState& s) : state (s) {}

    void plain (const juce::String& id, float value) { setParameterPlain (state, id, value); }
    // For example, a resonance of 0.25 is written as 25, and setParameterPlain then clamps and
    // snaps it like any plain value.
    void fraction (const juce::String& id, float value) { plain (id, value * 100.0f); }
    void toggle (const juce::String& id, bool on) { plain (id, on ? 1.0f : 0.0f); }
    // The index is written as a plain value, so it still passes through setParameterPlain's clamp
    // to the parameter's range.
    void choice (const juce::String& id, int index) { plain (id, static_cast<float> (index)); }
    void choice (const juce::String& id, int index, int lowest, int highest)
    {
        // The given bounds apply before writing, so a duck rate of 9 with bounds 0..7 is written
        // as 7.
        choice (id, std::clamp (index, lowest, highest));
    }

private:
    // Held by reference, so a Writer must not outlive the state it was built on.
    juce::AudioProcessorValueTreeState& state;
};

void writeModulators (Writer& w, const SoundPatch& s)
{
    w.plain ("lfo1_rate", s.lfo1Rate);
    w.choice ("lfo1_shape", s.lfo1Shape);
    // The records carry no LFO sync, so both sync choices go back to index 0 and the rates written
    // here apply as given.
    w.choice ("lfo1_sync", 0);
    w.plain ("lfo2_rate", s.lfo2Rate);
    w.choice ("lfo2_shape", s.lfo2Shape);
    w.choice ("lfo2_sync", 0);
    w.plain ("menv_a", s.modEnvAttack);
    w.plain ("menv_d", s.modEnvDecay);
    // The second mod envelope, pitch and pan have no field in the record, so every sound sets them
    // to these fixed values.
    w.plain ("menv2_a", 200.0f);
    w.plain ("menv2_d", 1200.0f);
    w.plain ("pitch", 0.0f);
    w.plain ("pan", 0.0f);
}

void writeModelsAndStrings (Writer& w, const SoundPatch& s)
{
    w.choice ("mi_model", s.model);
    w.fraction ("mi_harm", s.harmonics);
    w.fraction ("mi_timbre", s.timbre);
    w.fraction ("mi_morph", s.morph);
    for (std::size_t i = 0; i < 6; ++i)
        w.choice ("mi_model_s" + juce::String (i + 1), s.stringModel[i] + 1);
    for (std::size_t i = 0; i < 6; ++i)
    {
        // The suffixes run _s1 to _s6, matching the order of the record's arrays, where string 1
        // comes first.
        const auto suffix = "_s" + juce::String (i + 1);
        w.fraction ("mi_harm" + suffix, s.stringHarmonics[i]);
        w.fraction ("mi_timbre" + suffix, s.stringTimbre[i]);
        w.fraction ("mi_morph" + suffix, s.stringMorph[i]);
        w.fraction ("osc_a_level" + suffix, s.stringLevel[i]);
        w.fraction ("pan" + suffix, s.stringPan[i]);
        w.plain ("osc_a_attack" + suffix, s.stringAttack[i]);
        w.plain ("osc_a_decay" + suffix, s.stringDecay[i]);
        w.fraction ("osc_a_sustain" + suffix, s.stringSustain[i]);
        w.plain ("osc_a_release" + suffix, s.stringRelease[i]);
    }
}

void writeOscillators (Writer& w, const SoundPatch& s)
{
    w.fraction ("drift", s.drift);
    w.fraction ("osc_a_level", s.oscALevel);
    w.plain ("osc_a_attack", s.oscAAttack);
    w.plain ("osc_a_decay", s.oscADecay);
    w.fraction ("osc_a_sustain", s.oscASustain);
    w.plain ("osc_a_release", s.oscARelease);
    w.plain ("osc_b_attack", s.oscBAttack);
    w.plain ("osc_b_decay", s.oscBDecay);
    w.fraction ("osc_b_sustain", s.oscBSustain);
    w.plain ("osc_b_release", s.oscBRelease);
    w.choice ("osc_b_wave", s.oscBWave);
    // The octave range -2..2 is shifted to choice index 0..4, so an octave of -1 writes 1.
    w.choice ("osc_b_oct", s.oscBOctave + 2);
    // Semitones are an integer in the record and are written as the same whole number in plain
    // units.
    w.plain ("osc_b_semi", static_cast<float> (s.oscBSemi));
    w.plain ("osc_b_fine", s.oscBFine);
    w.fraction ("osc_b_level", s.oscBLevel);
    w.fraction ("osc_b_pw", s.oscBWidth);
}

// The string resonator takes the stronger of the two bodies; a struck body comes from the
// effects record, the FM or chew insert from its string-FM setting.
void writeResonator (Writer& w, const SoundPatch& s, const FxPatch& e)
{
    // Example: an effects body at 0.3 and a synth body at 0.5, both on, give a body of 0.5
    // (written as 50) and a strike of 0.5.
    const float body = std::max (e.bodyOn ? e.bodyAmount : 0.0f, s.bodyOn ? s.bodyAmount : 0.0f);
    const float strike = e.bodyOn ? 0.5f : 0.0f;
    const float fm = e.stringFmOn && e.stringFmMode == 2 ? e.stringFmAmount : 0.0f;
    const float chew = e.stringFmOn && e.stringFmMode != 2 ? e.stringFmAmount : 0.0f;
    // Only models 0 and 3 arise here. When the synth body is on, its models 0 and 2 give 0 and the
    // rest give 3. Otherwise an effects body with a non-zero model gives 3, and anything else
    // gives 0.
    int model = 0;
    if (s.bodyOn)
        model = (s.bodyModel == 0 || s.bodyModel == 2) ? 0 : 3;
    else if (e.bodyOn && e.bodyModel != 0)
        model = 3;

    // The resonator is switched on whenever any of the four amounts is positive. For example,
    // string FM in mode 2 at 0.5 alone gives st_fm 50, st_chew 0 and reso_on set, with no body at
    // all.
    w.toggle ("reso_on", body > 0.0f || strike > 0.0f || fm > 0.0f || chew > 0.0f);
    w.choice ("reso_model", model);
    w.fraction ("st_body", body);
    w.fraction ("st_strike", strike);
    w.fraction ("st_fm", fm);
    w.fraction ("st_chew", chew);
}

void writeVoice (Writer& w, const SoundPatch& s)
{
    w.plain ("cutoff", s.cutoff);
    w.fraction ("res", s.resonance);
    w.fraction ("env_amt", s.envAmount);
    w.plain ("attack", s.attack);
    w.plain ("decay", s.decay);
    w.fraction ("sustain", s.sustain);
    w.plain ("release", s.release);
    w.fraction ("width", s.width);
    w.fraction ("chop", s.chop);
    w.plain ("level", s.level);
    w.choice ("filter_type", s.filterType);
    w.fraction ("key_track", s.keyTrack);
    w.fraction ("env_vel", s.envVelocity);
    w.plain ("f_attack", s.filterAttack);
    w.plain ("f_decay", s.filterDecay);
    w.fraction ("f_sustain", s.filterSustain);
    w.plain ("f_release", s.filterRelease);
    w.fraction ("curve", s.curve);
    w.fraction ("sat", s.saturation);
    w.fraction ("glue", s.glue);
    w.fraction ("dark", s.dark);
    w.fraction ("spread", s.spread);
    w.choice ("attack_shape", s.attackShape);
}

void writeEffects (Writer& w, const SoundPatch& s, const FxPatch& e)
{
    w.toggle ("fx_ch_on", e.swirlOn);
    w.choice ("fx_sw_voicing", e.swirlVoicing, 0, 1);
    w.toggle ("fx_mo_on", e.mouthOn);
    w.choice ("fx_mo_mode", e.mouthMode, 0, 1);
    w.fraction ("fx_mo_vowel", e.mouthVowel);
    w.fraction ("fx_mo_open", e.mouthOpen);
    w.fraction ("fx_mo_breath", e.mouthBreath);
    w.fraction ("fx_mo_talk", e.mouthTalk);
    w.fraction ("fx_mo_mix", e.mouthMix);
    w.fraction ("fx_ch_depth", e.swirlDepth);
    // The high-pass comes from the synth record, although it is written among the effects.
    w.fraction ("hpf", s.highPass);
    w.fraction ("fx_ch_mix", e.swirlMix);
    w.toggle ("fx_en_on", e.ensembleOn);
    w.plain ("fx_en_rate", e.ensembleRate);
    w.fraction ("fx_en_depth", e.ensembleDepth);
    w.fraction ("fx_en_mix", e.ensembleMix);
    w.toggle ("fx_dl_on", e.echoOn);
    // The sync choice is picked from the unclamped echo time, before the free time below is
    // limited.
    w.choice ("fx_dl_sync", echoSyncForTime (e.echoTime));
    // The free time is held to 0.01..2 seconds, so 0.005 is written as 0.01 and 3.0 as 2.0.
    w.plain ("fx_dl_time", e.echoTime < 0.01f ? 0.01f : std::min (e.echoTime, 2.0f));
    w.fraction ("fx_dl_fb", e.echoRepeats);
    w.fraction ("fx_dl_width", e.echoWidth);
    w.fraction ("fx_dl_mix", e.echoMix);
    w.toggle ("fx_rv_on", e.spaceOn);
    w.fraction ("fx_rv_decay", e.spaceDecay);
    w.fraction ("fx_rv_tone", e.spaceTone);
    w.fraction ("fx_rv_mix", e.spaceMix);
    w.fraction ("fx_rv_smear", e.spaceSmear);
    w.fraction ("fx_rv_size", e.spaceSize);
    w.fraction ("fx_rv_tune", e.spaceTune);
    w.choice ("fx_ph_sync", e.swirlSync);
    w.plain ("fx_ph_rate", e.swirlRate);
    w.fraction ("fx_ph_depth", e.swirlSweep);
    w.fraction ("fx_ph_fb", e.swirlColour);
    w.toggle ("fx_wb_on", e.wobbleOn);
    w.choice ("fx_wb_div", e.wobbleRate);
    w.fraction ("fx_wb_depth", e.wobbleDepth);
    w.fraction ("fx_wb_res", e.wobbleRes);
    w.fraction ("fx_wb_shape", e.wobbleShape);
    w.fraction ("fx_wb_mix", e.wobbleMix);
    w.choice ("fx_rv_mode", e.spaceEngine, 0, 1);
    w.toggle ("fx_du_on", e.duckOn);
    w.choice ("fx_du_follow", e.duckFollow, 0, 1);
    w.choice ("fx_du_div", e.duckRate, 0, 7);
    w.fraction ("fx_dl_wow", e.echoTape);
    w.fraction ("fx_pu_depth", e.duckDepth);
    w.plain ("fx_pu_release", e.duckRelease);
    w.fraction ("fx_pu_curve", e.duckCurve);
    w.toggle ("out_on", e.outputOn);
    w.plain ("out_low", e.outputLow);
    w.plain ("out_high", e.outputHigh);
    w.plain ("out_ceiling", e.outputCeiling);
    w.toggle ("fx_cr_on", e.dirtOn);
    w.fraction ("fx_cr_crush", e.dirtCrush);
    w.fraction ("fx_cr_tape", e.dirtTape);
    w.fraction ("fx_cr_drive", e.dirtDrive);
    w.fraction ("fx_cr_mix", e.dirtMix);
}

void writeSubNoiseAndTexture (Writer& w, const SoundPatch& s, const FxPatch& e)
{
    w.toggle ("sub_on", s.subOn);
    w.choice ("sub_wave", s.subWave);
    w.fraction ("sub_level", s.subLevel);
    w.plain ("sub_pitch", s.subPitch);
    w.fraction ("sub_drive", s.subDrive);
    // The record counts strings 1..6, while the choice indexes them 0..5, so 0 writes 0 and 7
    // writes 5.
    w.choice ("sub_strings", s.subStrings - 1, 0, 5);
    w.choice ("noise_type", s.noiseType);
    w.fraction ("noise_level", s.noiseLevel);
    w.plain ("noise_tone", s.noiseTone);
    w.fraction ("noise_focus", s.noiseFocus);
    w.plain ("noise_decay", s.noiseDecay);
    // Noise is switched on only when its level is above zero, so a sound cannot hold a level while
    // its noise is off.
    w.toggle ("noise_on", s.noiseLevel > 0.0f);
    w.plain ("fx_wp_tune", e.stringPitch);
    w.toggle ("fx_tx_on", e.grainsOn);
    w.choice ("fx_tx_mode", e.grainsMemory);
    w.fraction ("fx_tx_pos", e.grainsTime);
    w.fraction ("fx_tx_size", e.grainsSize);
    w.plain ("fx_tx_pitch", e.grainsPitch);
    w.fraction ("fx_tx_density", e.grainsDensity);
    w.fraction ("fx_tx_texture", e.grainsShape);
    w.fraction ("fx_tx_spread", e.grainsChance);
    w.fraction ("fx_tx_mix", e.grainsMix);
    w.toggle ("fx_tx_freeze", e.grainsFreeze);
    w.choice ("fx_tx_seed", e.grainsSeed);
    w.choice ("fx_tx_div", e.grainsClock);
    w.fraction ("fx_sh_amt", e.dirtShift);
}

// A sound brings no DICE settings of its own, so every sound starts from the same dice.
void writeDiceDefaults (Writer& w)
{
    w.choice ("dice_sync", 3);
    w.plain ("dice_rate", 1.0f);
    w.plain ("dice_spread", 50.0f);
    w.plain ("dice_bias", 0.0f);
    w.plain ("dice_smooth", 30.0f);
}
} // namespace

int echoSyncForTime (float seconds)
{
    // Times are measured at a fixed 120 BPM, which is two beats per second. For example, 0.375
    // seconds is 0.75 beats, which matches table index 5 exactly, so the result is 6.
    const double beats = static_cast<double> (seconds) * 120.0 / 60.0;
    std::size_t best = 0;
    // A tie keeps the earlier, longer division.
    for (std::size_t i = 1; i < kEchoDivisionBeats.size(); ++i)
        if (std::abs (beats - kEchoDivisionBeats[i]) < std::abs (beats - kEchoDivisionBeats[best]))
            best = i;
    // Table index 0 maps to choice 1, so the result is never 0.
    return static_cast<int> (best) + 1;
}

void writeMacroPositions (juce::AudioProcessorValueTreeState& state, int engine)
{
    for (int i = 0; i < macros::kMacroCount; ++i)
    {
        // Only the first target of each macro decides where the macro is placed.
        const auto& target = macros::macroDef (engine, i).targets[0];
        float position = 50.0f;
        // A missing id or an empty range leaves the macro at the midpoint of 50, which also keeps
        // the division below from using a zero span.
        if (target.parameterId != nullptr && target.lo != target.hi)
        {
            const float value = currentPlainValue (state, target.parameterId, 0.0f);
            // Example: with lo 20, hi 120 and a value of 70, the position is (70 - 20) * 100 / 100
            // = 50. A value past hi clamps to 100, and when hi is below lo the position runs
            // backwards.
            position = std::clamp ((value - target.lo) * 100.0f / (target.hi - target.lo), 0.0f, 100.0f);
        }
        setParameterPlain (state, "macro" + juce::String (i + 1), position);
    }
}

void applySound (SoundTarget& target, const SoundPatch& synth, const FxPatch& effects)
{
    // The batch ends when this function returns, after the macros are resynced, so every write
    // below lands in the same undo step.
    UndoBatch batch (target);
    auto& state = target.parameterState();
    Writer w (state);

    w.choice ("engine", synth.engine);
    w.fraction ("dx_bright", synth.dxBright);
    w.fraction ("dx_lfo_depth", synth.dxLfoDepth);
    w.plain ("dx_env_scale", synth.dxEnvScale);
    w.toggle ("dx_mk1", synth.dxMk1);
    // With no voice pointer, the FM voice already installed stays in place.
    if (synth.fmVoice != nullptr)
        target.setFmVoice (*synth.fmVoice);

    writeModulators (w, synth);
    writeModelsAndStrings (w, synth);
    writeOscillators (w, synth);
    writeResonator (w, synth, effects);

    auto& modulation = target.modulationState();
    // Existing routes are dropped and the empty set is published before the remaining writes.
    // applyFactorySound adds its routes only after this call returns.
    modulation.clearRoutes();
    modulation.publishRoutes();

    writeVoice (w, synth);
    writeEffects (w, synth, effects);
    writeSubNoiseAndTexture (w, synth, effects);
    writeDiceDefaults (w);

    // The macros are placed last so each one reads the value its target has just been given.
    // resyncMacros must follow these writes.
    writeMacroPositions (state, synth.engine);
    target.resyncMacros();
}

void applyFactorySound (SoundTarget& target, const FactorySound& row)
{
    UndoBatch batch (target);

    // The row is constant table data, so the synth record is copied before its voice pointer is
    // set.
    auto synth = row.synth;
    FmVoiceData buffer;
    FmVoiceData voice;
    // makeFmVoice gets the buffer to build into. Its result is copied into voice, so synth.fmVoice
    // points at a local that lives through applySound and the sync below.
    const FmVoiceData* made = row.makeFmVoice != nullptr ? row.makeFmVoice (buffer) : nullptr;
    const bool hasVoice = made != nullptr;
    if (hasVoice)
    {
        voice = *made;
        synth.fmVoice = &voice;
    }

    applySound (target, synth, row.effects);

    auto& modulation = target.modulationState();
    // Routes go in after applySound has cleared them, and slots with a null id are skipped.
    for (const auto& route : row.routes)
        if (route.parameterId != nullptr)
            modulation.setRoute (route.parameterId, route.source, route.depth);

    if (hasVoice)
    {
        // The voice's algorithm, feedback and operator levels reach the parameters only here,
        // after applySound has already placed the macros.
        target.syncFmParameters (voice);
        // The macros were placed before the voice's feedback and levels arrived; place them
        // again so that they show this sound, not the one before it.
        writeMacroPositions (target.parameterState(), synth.engine);
        target.resyncMacros();
    }

    // The sound is named last, after every write, and false marks it as not being a user sound.
    target.setCurrentSound (row.name, false);
}
} // namespace velmora
