#pragma once

#include "parameters/FmVoiceData.h"

#include <array>
#include <cstdint>

namespace velmora
{
// The settings of one cross-modulation pass over a string's signal.
struct StringFmSettings
{
    bool on = false;
    std::int32_t algorithm = 2; // 0 crossfade, 1 fold, 2 ring, 3 digital ring, 4 XOR, 5 compare
    std::int32_t shape = 0;     // carrier: 0 sine, 1 triangle, 2 saw, 3 square
    std::int32_t ratio = 1;     // carrier ratio index: 0.5, 1, 1.5, 2, 3
    float tune = 0.0f;          // semitones
    float amount = 0.5f;        // 0..1
    float drive = 0.3f;         // 0..1
    float mix = 0.25f;          // 0..1
};

// The voice half of a sound in plain units: times in ms, frequencies in Hz, levels in dB, and
// fractions 0..1 (or -1..1) where the parameter shows 0..100. The instrument engine uses the same
// record as its per-block snapshot; the fields marked engine-side are only filled there and a
// stored sound keeps their defaults.
struct SoundPatch
{
    std::uint8_t engine = 1; // 0 "FM", 1 "SUPER"
    float grit = 0.2f;
    // The FM voice to install with the sound; only set while a factory sound is being applied.
    const FmVoiceData* fmVoice = nullptr;
    float dxBright = 0.0f;
    float dxLfoDepth = 1.0f;
    float dxEnvScale = 1.0f;
    bool dxMk1 = false;
    float lfo1Rate = 1.0f;
    std::uint8_t lfo1Shape = 0;
    float lfo2Rate = 1.0f;
    std::uint8_t lfo2Shape = 0;
    float modEnvAttack = 10.0f;
    float modEnvDecay = 400.0f;
    std::uint8_t filterType = 0;
    float cutoff = 1800.0f;
    float resonance = 0.25f;
    float highPass = 0.0f;
    float keyTrack = 0.3f;
    float envAmount = 0.45f;
    float envVelocity = 0.5f;
    float filterAttack = 4.0f;
    float filterDecay = 300.0f;
    float filterSustain = 0.3f;
    float filterRelease = 400.0f;
    float attack = 8.0f;
    float decay = 400.0f;
    float sustain = 0.55f;
    float release = 700.0f;
    float curve = 0.5f;
    std::int32_t attackShape = 0;
    float saturation = 0.15f;
    float dark = 0.0f;
    float width = 0.7f;
    float spread = 0.0f;
    float pitch = 0.0f;     // engine-side
    std::int32_t model = 0; // 0..17
    // Per string, string 1 first: -1 follows model, else 0..17.
    std::array<std::int32_t, 6> stringModel{-1, -1, -1, -1, -1, -1};
    float harmonics = 0.5f;
    float timbre = 0.5f;
    float morph = 0.5f;
    std::array<float, 6> stringHarmonics{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    std::array<float, 6> stringTimbre{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    std::array<float, 6> stringMorph{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    std::array<float, 6> stringLevel{1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    std::array<float, 6> stringAttack{1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    std::array<float, 6> stringDecay{300.0f, 300.0f, 300.0f, 300.0f, 300.0f, 300.0f};
    std::array<float, 6> stringSustain{1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    std::array<float, 6> stringRelease{8000.0f, 8000.0f, 8000.0f, 8000.0f, 8000.0f, 8000.0f};
    std::array<float, 6> stringPan{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    // The body resonator: switch, model 0..4, the engine's derived settings, amount.
    bool bodyOn = false;
    std::int32_t bodyModel = 0;
    float bodyStructure = 0.25f; // engine-side
    float bodyBrightness = 0.5f; // engine-side
    float bodyDamping = 0.5f;    // engine-side
    float bodyPosition = 0.3f;   // engine-side
    float bodyAmount = 0.5f;
    bool resonatorOn = false; // engine-side
    float strike = 0.0f;      // engine-side
    float chew = 0.0f;        // engine-side
    std::int32_t oscBWave = 0;
    std::int32_t oscBOctave = 0; // -2..2
    std::int32_t oscBSemi = 0;
    float oscBFine = 0.0f; // cents
    float oscBLevel = 0.0f;
    float oscBWidth = 0.5f;
    float oscALevel = 1.0f;
    float oscAAttack = 1.0f;
    float oscADecay = 300.0f;
    float oscASustain = 1.0f;
    float oscARelease = 8000.0f;
    float oscBAttack = 1.0f;
    float oscBDecay = 300.0f;
    float oscBSustain = 1.0f;
    float oscBRelease = 8000.0f;
    std::int32_t noiseType = 1;
    float noiseLevel = 0.0f;
    float noiseTone = 6000.0f;
    float noiseFocus = 0.0f;
    float noiseDecay = 5000.0f;
    bool subOn = false;
    std::int32_t subWave = 0;
    float subLevel = 0.5f;
    float subPitch = -12.0f; // semitones
    float subDrive = 0.0f;
    std::int32_t subStrings = 1; // 1..6
    // The engine's string cross-modulation pass.
    StringFmSettings stringFm; // engine-side
    float drift = 0.4f;
    float level = 0.0f; // dB
    float chop = 1.0f;
    float glue = 0.3f;
};

// The effects-chain and string-resonator half of a sound, in the same units. The engine-side
// fields are what the effects chain fills per block and per chunk.
struct FxPatch
{
    bool stringFmOn = false;
    std::int32_t stringFmMode = 2; // 2 = FM, anything else = chew
    float stringPitch = 0.0f;      // semitones
    float stringFmAmount = 0.5f;
    bool dirtOn = false;
    float dirtCrush = 0.0f;
    float dirtTape = 0.0f;
    float dirtDrive = 0.0f;
    float dirtMix = 1.0f;
    bool shiftActive = false; // engine-side
    float dirtShift = 0.0f;   // -1..1
    float shiftDrive = 0.0f;  // engine-side
    float shiftMix = 0.25f;   // engine-side
    bool bodyOn = false;
    std::int32_t bodyModel = 0; // 0 modal body, other string body
    float bodyAmount = 0.3f;
    bool grainsOn = false;
    std::int32_t grainsMemory = 0;
    float grainsTime = 0.5f;
    float grainsSize = 0.5f;
    float grainsPitch = 0.0f; // semitones
    float grainsDensity = 0.5f;
    float grainsShape = 0.5f;
    float grainsChance = 0.5f;
    float grainsAmountA = 0.0f; // engine-side
    float grainsAmountB = 0.0f; // engine-side
    bool grainsFreeze = false;
    std::int32_t grainsSeed = 0;
    std::int32_t grainsClock = 4;
    float grainsClockBeats = 0.5f; // engine-side
    float grainsMix = 0.5f;
    bool swirlOn = false;
    float swirlDepth = 0.5f;
    float swirlMix = 0.5f;
    bool ensembleOn = false;
    float ensembleRate = 0.4f; // Hz
    float ensembleDepth = 0.5f;
    float ensembleMix = 0.5f;
    bool echoOn = false;
    float echoTime = 0.375f; // seconds
    float echoRepeats = 0.35f;
    float echoDamping = 0.3f; // engine-side
    float echoMix = 0.3f;
    float echoWidth = 1.0f;
    bool spaceOn = false;
    float spaceDecay = 0.5f;
    float spaceTone = 0.5f;
    float spaceMix = 0.3f;
    float spaceSize = 0.5f;
    float spaceSmear = 0.35f;
    float spaceTune = 0.0f;
    // engine-side: MIDI notes of the chord under the play head, -1 = muted string.
    std::array<float, 6> chordTones{-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
    std::int32_t swirlVoicing = 0; // 0 phaser, 1 flanger
    std::int32_t swirlSync = 0;
    float swirlRate = 0.3f; // Hz
    float swirlSweep = 0.0f;
    float swirlColour = 0.45f;
    bool mouthOn = false;
    std::int32_t mouthMode = 0; // 0 vowel, 1 filter
    float mouthVowel = 0.5f;
    float mouthOpen = 0.5f;
    float mouthBreath = 0.0f;
    float mouthTalk = 0.0f;
    float mouthMix = 1.0f;
    bool wobbleOn = false;
    std::int32_t wobbleRate = 3;
    float wobbleDepth = 0.5f;
    float wobbleRes = 0.3f;
    float wobbleShape = 0.0f;
    float wobbleMix = 1.0f;
    std::int32_t spaceEngine = 0;
    float echoTape = 0.0f;
    bool duckOn = false;
    std::int32_t duckRate = 2;
    float duckDepth = 0.5f;
    float duckRelease = 150.0f; // ms
    float duckCurve = 0.5f;
    std::int32_t duckFollow = 0;           // 0 beat, 1 hits
    std::array<std::int32_t, 16> onsets{}; // engine-side: note-on offsets in the chunk
    std::int32_t onsetCount = 0;           // engine-side
    bool outputOn = true;
    float outputLow = 0.0f;      // dB
    float outputHigh = 0.0f;     // dB
    float outputDrive = 0.0f;    // engine-side
    float outputCeiling = -0.3f; // dB
    double ppq = 0.0;            // engine-side: beat position of the chunk
    double bpm = 120.0;          // engine-side
    bool playing = false;        // engine-side
};

// One modulation route of a factory sound; a null parameter id means no route.
struct FactoryRoute
{
    const char* parameterId = nullptr;
    std::int32_t source = 0; // 0..8
    float depth = 0.0f;      // -1..1
};

// One row of the factory sound table: static data, never changed after start-up.
struct FactorySound
{
    const char* category = nullptr;
    const char* name = nullptr;
    SoundPatch synth;
    FxPatch effects;
    // Builds the sound's FM voice into the buffer and returns it; null for sounds without one.
    FmVoiceData* (*makeFmVoice) (FmVoiceData&) = nullptr;
    std::array<FactoryRoute, 4> routes{};
};
} // namespace velmora
