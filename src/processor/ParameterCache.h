#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>

namespace velmora
{
// Pointers to the raw plain values of the parameters that the audio path reads, taken once when
// the processor is built, so the audio thread reads parameters without a lookup or a lock. A
// pointer stays null when the layout has no parameter of that id (the MIDI and hosting ids in
// the instrument edition).
struct ParameterCache
{
    using Raw = std::atomic<float>;

    // Transport, sequencer and output; the last eight exist only in the MIDI edition.
    Raw *bpm = nullptr, *play = nullptr, *stop = nullptr, *sync = nullptr, *clkOffset = nullptr, *clkLead = nullptr,
        *swing = nullptr, *transpose = nullptr, *master = nullptr, *scrOn = nullptr, *scrRate = nullptr,
        *scrAccent = nullptr, *scrHuman = nullptr, *scrSwing = nullptr, *midiMode = nullptr, *midiChannel = nullptr,
        *hostMode = nullptr, *midiOctave = nullptr, *midiVelCurve = nullptr, *midiRing = nullptr,
        *midiBendRange = nullptr, *midiLife = nullptr;
    // Voice and filter.
    Raw *engine = nullptr, *grit = nullptr, *cutoff = nullptr, *res = nullptr, *envAmt = nullptr, *attack = nullptr,
        *decay = nullptr, *sustain = nullptr, *release = nullptr, *width = nullptr, *level = nullptr, *chop = nullptr,
        *filterType = nullptr, *keyTrack = nullptr, *envVel = nullptr, *fAttack = nullptr, *fDecay = nullptr,
        *fSustain = nullptr, *fRelease = nullptr, *curve = nullptr, *sat = nullptr, *glue = nullptr, *dark = nullptr,
        *spread = nullptr, *attackShape = nullptr, *pitch = nullptr, *pan = nullptr, *drift = nullptr;
    // Six-op FM.
    Raw *dxPatch = nullptr, *dxAlgo = nullptr, *dxFb = nullptr, *dxBright = nullptr, *dxLfoDepth = nullptr,
        *dxEnvScale = nullptr, *dxMk1 = nullptr, *dxOp1 = nullptr, *dxOp2 = nullptr, *dxOp3 = nullptr, *dxOp4 = nullptr,
        *dxOp5 = nullptr, *dxOp6 = nullptr;
    // Modulation sources.
    Raw *lfo1Rate = nullptr, *lfo1Shape = nullptr, *lfo1Sync = nullptr, *lfo2Rate = nullptr, *lfo2Shape = nullptr,
        *lfo2Sync = nullptr, *menvA = nullptr, *menvD = nullptr, *menv2A = nullptr, *menv2D = nullptr,
        *tideRate = nullptr, *tideSync = nullptr, *tideShape = nullptr, *tideSlope = nullptr, *tideSmooth = nullptr,
        *diceSync = nullptr, *diceRate = nullptr, *diceSpread = nullptr, *diceBias = nullptr, *diceSmooth = nullptr;
    // Macro-oscillator and oscillators.
    Raw *miModel = nullptr, *miHarm = nullptr, *miTimbre = nullptr, *miMorph = nullptr, *oscALevel = nullptr,
        *oscAAttack = nullptr, *oscADecay = nullptr, *oscASustain = nullptr, *oscARelease = nullptr,
        *oscBAttack = nullptr, *oscBDecay = nullptr, *oscBSustain = nullptr, *oscBRelease = nullptr,
        *oscBWave = nullptr, *oscBOct = nullptr, *oscBSemi = nullptr, *oscBFine = nullptr, *oscBLevel = nullptr,
        *oscBPw = nullptr, *resoOn = nullptr, *resoModel = nullptr, *stStrike = nullptr, *stBody = nullptr,
        *stFm = nullptr, *stChew = nullptr;
    // Effects chain.
    Raw *fxChOn = nullptr, *fxChDepth = nullptr, *fxChMix = nullptr, *hpf = nullptr, *fxEnOn = nullptr,
        *fxEnRate = nullptr, *fxEnDepth = nullptr, *fxEnMix = nullptr, *fxDlOn = nullptr, *fxDlTime = nullptr,
        *fxDlSync = nullptr, *fxDlFb = nullptr, *fxDlWidth = nullptr, *fxDlMix = nullptr, *fxDlWow = nullptr,
        *fxRvOn = nullptr, *fxRvDecay = nullptr, *fxRvTone = nullptr, *fxRvMix = nullptr, *fxRvSmear = nullptr,
        *fxRvSize = nullptr, *fxRvTune = nullptr, *fxRvMode = nullptr, *fxSwVoicing = nullptr, *fxMoOn = nullptr,
        *fxMoMode = nullptr, *fxMoVowel = nullptr, *fxMoOpen = nullptr, *fxMoBreath = nullptr, *fxMoTalk = nullptr,
        *fxMoMix = nullptr, *fxDuOn = nullptr, *fxDuFollow = nullptr, *fxDuDiv = nullptr, *fxWpTune = nullptr,
        *fxTxOn = nullptr, *fxTxMode = nullptr, *fxTxPos = nullptr, *fxTxSize = nullptr, *fxTxPitch = nullptr,
        *fxTxDensity = nullptr, *fxTxTexture = nullptr, *fxTxSpread = nullptr, *fxTxMix = nullptr,
        *fxTxFreeze = nullptr, *fxTxSeed = nullptr, *fxTxDiv = nullptr, *fxShAmt = nullptr, *fxPhSync = nullptr,
        *fxPhRate = nullptr, *fxPhDepth = nullptr, *fxPhFb = nullptr, *fxWbOn = nullptr, *fxWbDiv = nullptr,
        *fxWbDepth = nullptr, *fxWbRes = nullptr, *fxWbShape = nullptr, *fxWbMix = nullptr, *fxPuDepth = nullptr,
        *fxPuRelease = nullptr, *fxPuCurve = nullptr, *fxCrOn = nullptr, *fxCrMix = nullptr, *fxCrCrush = nullptr,
        *fxCrTape = nullptr, *fxCrDrive = nullptr, *outOn = nullptr, *outLow = nullptr, *outHigh = nullptr,
        *outCeiling = nullptr;
    // Noise and sub.
    Raw *noiseType = nullptr, *noiseLevel = nullptr, *noiseTone = nullptr, *noiseFocus = nullptr, *noiseDecay = nullptr,
        *noiseOn = nullptr, *subOn = nullptr, *subWave = nullptr, *subLevel = nullptr, *subPitch = nullptr,
        *subDrive = nullptr, *subStrings = nullptr;

    // Per string; the ids carry the suffixes "_s1" .. "_s6".
    struct StringParameters
    {
        Raw *miModel = nullptr, *miHarm = nullptr, *miTimbre = nullptr, *miMorph = nullptr, *oscALevel = nullptr,
            *pan = nullptr, *oscAAttack = nullptr, *oscADecay = nullptr, *oscASustain = nullptr, *oscARelease = nullptr;
    };
    std::array<StringParameters, 6> strings{};

    void fill (juce::AudioProcessorValueTreeState&);

    // Calls the visitor with every cached id and its pointer, in table order.
    void forEach (const std::function<void (const juce::String& id, const Raw*)>& visitor) const;
};
} // namespace velmora
