#pragma once

#include "parameters/SoundPatch.h"

#include <array>

// The small builders the factory rows are written with; only the factory table uses them.
namespace velmora::factory
{
// Modulation sources a factory route may use.
static constexpr int kLfo1 = 0;
static constexpr int kLfo2 = 1;
static constexpr int kEnv1 = 2;
static constexpr int kTide = 4;
static constexpr int kDice = 5;
static constexpr int kVelocity = 8;

// Echo times whose nearest division is the one named.
static constexpr float kEchoQuarter = 0.5f;
static constexpr float kEchoQuarterTriplet = 1.0f / 3.0f;
static constexpr float kEchoEighth = 0.25f;
static constexpr float kEchoDottedEighth = 0.375f;
static constexpr float kEchoEighthTriplet = 1.0f / 6.0f;
static constexpr float kEchoSixteenth = 0.125f;

// The shape of a voice's model and amplifier, the arguments both templates take.
struct VoiceShape
{
    float harmonics, timbre, morph;
    float cutoff, resonance, envAmount;
    float attack, decay, sustain, release;
    float width;
};

// The macro-oscillator voice most rows start from: "SUPER" with the given model, a ladder filter
// following the keys, and the shared filter envelope, saturation and glue.
SoundPatch superVoice (int model, const VoiceShape& shape);
// The "Classic" model behind an OTA filter, a little less saturated.
SoundPatch classicVoice (const VoiceShape& shape);
// An FM keys voice: clean filter wide open, no filter envelope or saturation, full sustain.
SoundPatch fmVoice (float cutoff);

// The sub oscillator on; stringsFraction 0..1 picks how many of the lowest strings it follows.
SoundPatch withSub (SoundPatch patch, int wave, float level, float pitch, float drive, float stringsFraction);

// One string's own model and voice.
struct StringShape
{
    int model;
    float harmonics, timbre, morph, level, pan;
    float attack = 1.0f, decay = 300.0f, sustain = 1.0f, release = 8000.0f;
};
SoundPatch withStrings (SoundPatch patch, const std::array<StringShape, 6>& strings);

// The output stage; a drive above 0 also turns the dirt stage on as a plain drive.
FxPatch withOutput (FxPatch effects, float low, float high, float ceiling, float drive = 0.0f);

// The Space reverb every factory sound uses, tuned to the chord.
FxPatch withSpace (FxPatch effects, float decay, float tone, float mix, float size, float smear);
FxPatch withEnsemble (FxPatch effects, float rate, float depth, float mix);
FxPatch withEcho (FxPatch effects, float time, float repeats, float mix, float width);
} // namespace velmora::factory

namespace velmora::factory
{
inline FactorySound row (const char* category, const char* name, const SoundPatch& synth, const FxPatch& effects,
                         const std::array<FactoryRoute, 4>& routes,
                         FmVoiceData* (*makeFmVoice) (FmVoiceData&) = nullptr)
{
    FactorySound sound;
    sound.category = category;
    sound.name = name;
    sound.synth = synth;
    sound.effects = effects;
    sound.makeFmVoice = makeFmVoice;
    sound.routes = routes;
    return sound;
}

// Rows 13..25 of the table: the beds, the trippy sounds and the multi-timbral ones.
void addLayeredSounds (std::array<FactorySound, 25>& table);
} // namespace velmora::factory
