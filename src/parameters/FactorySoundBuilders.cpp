/*
 * Builds the synth and effects patches the factory rows are written with. superVoice and fmVoice
 * fill a SoundPatch from scratch, and classicVoice adjusts superVoice's result. Each with… helper
 * takes a patch by value, switches one stage on, sets that stage's fields and returns the copy, so
 * rows chain them as e = withSpace (e, ...).
 */
#include "parameters/FactorySoundBuilders.h"

#include <algorithm>
#include <cmath>

namespace velmora::factory
{
namespace
{
void setShape (SoundPatch& patch, const VoiceShape& shape)
{
    patch.harmonics = shape.harmonics;
    patch.timbre = shape.timbre;
    patch.morph = shape.morph;
    patch.cutoff = shape.cutoff;
    patch.resonance = shape.resonance;
    patch.envAmount = shape.envAmount;
    patch.attack = shape.attack;
    patch.decay = shape.decay;
    patch.sustain = shape.sustain;
    patch.release = shape.release;
    patch.width = shape.width;
}
} // namespace

SoundPatch superVoice (int model, const VoiceShape& shape)
{
    SoundPatch patch;
    // filterType is not set here, so it keeps SoundPatch's default.
    patch.engine = 1;
    patch.model = model;
    setShape (patch, shape);
    patch.grit = 0.12f;
    patch.keyTrack = 0.35f;
    patch.filterAttack = 4.0f;
    patch.filterDecay = 400.0f;
    patch.filterSustain = 0.3f;
    patch.filterRelease = 500.0f;
    patch.curve = 0.5f;
    patch.saturation = 0.22f;
    patch.glue = 0.32f;
    return patch;
}

SoundPatch classicVoice (const VoiceShape& shape)
{
    // Model 17 goes through superVoice, then filterType becomes 3, grit drops from 0.12 to 0.1 and
    // saturation from 0.22 to 0.18.
    auto patch = superVoice (17, shape);
    patch.filterType = 3;
    patch.grit = 0.1f;
    patch.saturation = 0.18f;
    return patch;
}

SoundPatch fmVoice (float cutoff)
{
    SoundPatch patch;
    // Starts from a default patch rather than from superVoice, so none of the shared filter
    // envelope, grit or glue values is set.
    patch.engine = 0;
    patch.filterType = 2;
    patch.cutoff = cutoff;
    patch.envAmount = 0.0f;
    patch.saturation = 0.0f;
    patch.sustain = 1.0f;
    return patch;
}

SoundPatch withSub (SoundPatch patch, int wave, float level, float pitch, float drive, float stringsFraction)
{
    patch.subOn = true;
    patch.subWave = wave;
    patch.subLevel = level;
    patch.subPitch = pitch;
    patch.subDrive = drive;
    // The fraction is clamped to 0..1, scaled by 5, rounded and offset by one, so the count runs
    // from 1 to 6: 0.2 gives round(1.0) + 1 = 2, and 0 gives 1.
    patch.subStrings = static_cast<int> (std::round (std::clamp (stringsFraction, 0.0f, 1.0f) * 5.0f)) + 1;
    return patch;
}

SoundPatch withStrings (SoundPatch patch, const std::array<StringShape, 6>& strings)
{
    // All six slots of every per-string array are replaced. Entries that stop after pan take the
    // defaults: attack 1, decay 300, sustain 1 and release 8000.
    for (std::size_t i = 0; i < strings.size(); ++i)
    {
        const auto& s = strings[i];
        patch.stringModel[i] = s.model;
        patch.stringHarmonics[i] = s.harmonics;
        patch.stringTimbre[i] = s.timbre;
        patch.stringMorph[i] = s.morph;
        patch.stringLevel[i] = s.level;
        patch.stringPan[i] = s.pan;
        patch.stringAttack[i] = s.attack;
        patch.stringDecay[i] = s.decay;
        patch.stringSustain[i] = s.sustain;
        patch.stringRelease[i] = s.release;
    }
    return patch;
}

FxPatch withOutput (FxPatch effects, float low, float high, float ceiling, float drive)
{
    effects.outputOn = true;
    effects.outputLow = low;
    effects.outputHigh = high;
    effects.outputCeiling = ceiling;
    // If the row has already switched dirt on, drive is dropped and the row's own dirt settings
    // stand. Otherwise a positive drive turns dirt on at full mix.
    if (drive > 0.0f && !effects.dirtOn)
    {
        effects.dirtOn = true;
        effects.dirtDrive = drive;
        effects.dirtMix = 1.0f;
    }
    return effects;
}

FxPatch withSpace (FxPatch effects, float decay, float tone, float mix, float size, float smear)
{
    effects.spaceOn = true;
    effects.spaceDecay = decay;
    effects.spaceTone = tone;
    effects.spaceMix = mix;
    effects.spaceSize = size;
    effects.spaceSmear = smear;
    // The tuning is fixed for every caller; a row that wants another value must set it after this
    // call.
    effects.spaceTune = 0.7f;
    return effects;
}

FxPatch withEnsemble (FxPatch effects, float rate, float depth, float mix)
{
    effects.ensembleOn = true;
    effects.ensembleRate = rate;
    effects.ensembleDepth = depth;
    effects.ensembleMix = mix;
    return effects;
}

FxPatch withEcho (FxPatch effects, float time, float repeats, float mix, float width)
{
    effects.echoOn = true;
    effects.echoTime = time;
    effects.echoRepeats = repeats;
    effects.echoMix = mix;
    effects.echoWidth = width;
    return effects;
}
} // namespace velmora::factory
