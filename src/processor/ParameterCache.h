#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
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

    // One cached parameter: its raw plain value and the limits the audio path needs to read it
    // safely. Converts to the raw pointer, so it is used like one.
    struct Parameter
    {
        Raw* raw = nullptr;
        float minimum = 0.0f;
        float maximum = 0.0f;
        float defaultValue = 0.0f;

        operator Raw*() const noexcept { return raw; }
        Raw* operator->() const noexcept { return raw; }

        // The plain value clamped to the range; the default for a value that is no finite number
        // (broken automation, a damaged state), and 0 when the layout has no such parameter.
        float plain() const noexcept
        {
            if (raw == nullptr)
                return 0.0f;
            const float value = raw->load (std::memory_order_relaxed);
            if (!std::isfinite (value))
                return defaultValue;
            return std::clamp (value, minimum, maximum);
        }
    };

    // Transport, sequencer and output; the last eight exist only in the MIDI edition.
    Parameter bpm, play, stop, sync, clkOffset, clkLead, swing, transpose, master, scrOn, scrRate, scrAccent, scrHuman, scrSwing, midiMode, midiChannel, hostMode, midiOctave, midiVelCurve, midiRing, midiBendRange, midiLife;
    // Voice and filter.
    Parameter engine, grit, cutoff, res, envAmt, attack, decay, sustain, release, width, level, chop, filterType, keyTrack, envVel, fAttack, fDecay, fSustain, fRelease, curve, sat, glue, dark, spread, attackShape, pitch, pan, drift;
    // Six-op FM.
    Parameter dxPatch, dxAlgo, dxFb, dxBright, dxLfoDepth, dxEnvScale, dxMk1, dxOp1, dxOp2, dxOp3, dxOp4, dxOp5, dxOp6;
    // Modulation sources.
    Parameter lfo1Rate, lfo1Shape, lfo1Sync, lfo2Rate, lfo2Shape, lfo2Sync, menvA, menvD, menv2A, menv2D, tideRate, tideSync, tideShape, tideSlope, tideSmooth, diceSync, diceRate, diceSpread, diceBias, diceSmooth;
    // Macro-oscillator and oscillators.
    Parameter miModel, miHarm, miTimbre, miMorph, oscALevel, oscAAttack, oscADecay, oscASustain, oscARelease, oscBAttack, oscBDecay, oscBSustain, oscBRelease, oscBWave, oscBOct, oscBSemi, oscBFine, oscBLevel, oscBPw, resoOn, resoModel, stStrike, stBody, stFm, stChew;
    // Effects chain.
    Parameter fxChOn, fxChDepth, fxChMix, hpf, fxEnOn, fxEnRate, fxEnDepth, fxEnMix, fxDlOn, fxDlTime, fxDlSync, fxDlFb, fxDlWidth, fxDlMix, fxDlWow, fxRvOn, fxRvDecay, fxRvTone, fxRvMix, fxRvSmear, fxRvSize, fxRvTune, fxRvMode, fxSwVoicing, fxMoOn, fxMoMode, fxMoVowel, fxMoOpen, fxMoBreath, fxMoTalk, fxMoMix, fxDuOn, fxDuFollow, fxDuDiv, fxWpTune, fxTxOn, fxTxMode, fxTxPos, fxTxSize, fxTxPitch, fxTxDensity, fxTxTexture, fxTxSpread, fxTxMix, fxTxFreeze, fxTxSeed, fxTxDiv, fxShAmt, fxPhSync, fxPhRate, fxPhDepth, fxPhFb, fxWbOn, fxWbDiv, fxWbDepth, fxWbRes, fxWbShape, fxWbMix, fxPuDepth, fxPuRelease, fxPuCurve, fxCrOn, fxCrMix, fxCrCrush, fxCrTape, fxCrDrive, outOn, outLow, outHigh, outCeiling;
    // Noise and sub.
    Parameter noiseType, noiseLevel, noiseTone, noiseFocus, noiseDecay, noiseOn, subOn, subWave, subLevel, subPitch, subDrive, subStrings;

    // Per string; the ids carry the suffixes "_s1" .. "_s6".
    struct StringParameters
    {
        Parameter miModel, miHarm, miTimbre, miMorph, oscALevel, pan, oscAAttack, oscADecay, oscASustain, oscARelease;
    };
    std::array<StringParameters, 6> strings{};

    void fill (juce::AudioProcessorValueTreeState&);

    // Calls the visitor with every cached id and its pointer, in table order.
    void forEach (const std::function<void (const juce::String& id, const Raw*)>& visitor) const;
};
} // namespace velmora
