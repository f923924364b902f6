/*
 * Turns the cached effect parameters into the FxPatch record the effects play from. readFxSwitches
 * runs once per host block and sets the on/off flags, choices and a few fixed values, and hands
 * the Echo sync choice back through its int. readFxParams then runs for each chunk and reads the
 * continuous values through ChunkReader at that chunk's modulation. readFxParams reads grainsSeed
 * and dirtOn from the record, so readFxSwitches must run first in each block for those fields to
 * be current.
 */
#include "engine/FxParameters.h"

#include "engine/ModulationSources.h"
#include "engine/dsp/Nearest.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
namespace
{
using Parameter = ParameterCache::Parameter;

// Rounds the plain value to the nearest integer.
int choice (const Parameter& p) noexcept { return nearest (p.plain()); }
bool isOn (const Parameter& p) noexcept { return p.plain() > 0.5f; }

// Binds the modulation state and a chunk index, so each read in readFxParams is a single call.
struct ChunkReader
{
    const ModulationState& modulation;
    int chunk;

    float value (const Parameter& p) const noexcept
    {
        // A parameter with no raw pointer reads 0, not its default.
        if (p.raw == nullptr)
            return 0.0f;
        const float v = modulatedValueAt (modulation, p.raw, chunk);
        return std::isfinite (v) ? std::clamp (v, p.minimum, p.maximum) : p.defaultValue;
    }
    // Scales a 0..100 value to 0..1; for example, 50 reads as 0.5.
    float fraction (const Parameter& p) const noexcept { return value (p) * 0.01f; }
};
} // namespace

void readFxSwitches (const ParameterCache& c, const ModulationState& modulation, FxPatch& p, int& echoSync) noexcept
{
    // Missing parameters read as off. Otherwise the block's modulated value, not a per-chunk one,
    // must be above 0.5.
    const auto modulatedOn = [&modulation] (const Parameter& parameter)
    { return parameter.raw != nullptr && modulation.modulatedValue (parameter.raw) > 0.5f; };

    p.swirlOn = modulatedOn (c.fxChOn);
    p.swirlVoicing = std::clamp (choice (c.fxSwVoicing), 0, 1);
    p.ensembleOn = modulatedOn (c.fxEnOn);
    p.mouthOn = isOn (c.fxMoOn);
    p.mouthMode = std::clamp (choice (c.fxMoMode), 0, 1);
    p.echoOn = modulatedOn (c.fxDlOn);
    // 0 means free; 1..8 index kEchoDivisionBeats at sync - 1 in readFxParams.
    echoSync = std::clamp (choice (c.fxDlSync), 0, 8);
    p.spaceOn = modulatedOn (c.fxRvOn);
    p.swirlSync = choice (c.fxPhSync);
    p.wobbleOn = isOn (c.fxWbOn);
    p.wobbleRate = choice (c.fxWbDiv);
    p.spaceEngine = std::clamp (choice (c.fxRvMode), 0, 1);
    p.duckOn = isOn (c.fxDuOn);
    p.duckRate = std::clamp (choice (c.fxDuDiv), 0, 7);
    p.duckFollow = std::clamp (choice (c.fxDuFollow), 0, 1);
    p.outputOn = isOn (c.outOn);
    p.dirtOn = isOn (c.fxCrOn);
    p.grainsOn = isOn (c.fxTxOn);
    // "Vintage" plays as the first mode and "Cassette" as the third.
    const int mode = std::clamp (choice (c.fxTxMode), 0, 3);
    // Traced: choice 1 gives 0 and choice 3 gives 2, while 0 and 2 pass through unchanged.
    p.grainsMemory = mode == 1 ? 0 : (mode == 3 ? 2 : mode);
    p.grainsFreeze = isOn (c.fxTxFreeze);
    p.grainsSeed = std::clamp (choice (c.fxTxSeed), 0, 2);
    p.grainsClock = std::clamp (choice (c.fxTxDiv), 0, 7);
    // The clamp to 0..7 keeps the index inside the table's eight entries.
    p.grainsClockBeats = kEchoDivisionBeats[(std::size_t) p.grainsClock];
    // readFxParams never writes these four fields, so these fixed values hold for the whole block.
    p.shiftDrive = 0.15f;
    p.echoDamping = 0.3f;
    p.grainsAmountA = p.grainsAmountB = 0.0f;
    p.outputDrive = 0.0f;
}

void readFxParams (const FxReadContext& context, int chunk) noexcept
{
    // With no record to fill, nothing is read.
    if (context.patch == nullptr)
        return;
    const auto& c = context.cache;
    auto& p = *context.patch;
    const ChunkReader r { context.modulation, chunk };

    p.swirlDepth = r.fraction (c.fxChDepth);
    p.swirlMix = r.fraction (c.fxChMix);
    p.ensembleRate = r.value (c.fxEnRate);
    p.ensembleDepth = r.fraction (c.fxEnDepth);
    p.ensembleMix = r.fraction (c.fxEnMix);
    p.mouthVowel = r.fraction (c.fxMoVowel);
    p.mouthOpen = r.fraction (c.fxMoOpen);
    p.mouthBreath = r.fraction (c.fxMoBreath);
    p.mouthTalk = r.fraction (c.fxMoTalk);
    p.mouthMix = r.fraction (c.fxMoMix);
    p.echoRepeats = r.fraction (c.fxDlFb);
    p.echoWidth = r.fraction (c.fxDlWidth);
    p.echoMix = r.fraction (c.fxDlMix);
    p.echoTape = r.fraction (c.fxDlWow);
    // A missing sync pointer counts as free time.
    const int sync = context.echoSync != nullptr ? std::clamp (*context.echoSync, 0, 8) : 0;
    // With no tempo, or a tempo of 1 or less, 120 is used.
    const double bpm = context.bpm != nullptr && *context.bpm > 1.0 ? *context.bpm : 120.0;
    // For example, sync 2 reads kEchoDivisionBeats[1] = 1 beat, and at 120 bpm that is 1 × 60 /
    // 120 = 0.5 s. With sync 0 the Echo time parameter is used as it stands.
    p.echoTime = sync > 0 ? (float) (kEchoDivisionBeats[(std::size_t) (sync - 1)] * 60.0 / bpm) : r.value (c.fxDlTime);
    p.spaceDecay = r.fraction (c.fxRvDecay);
    p.spaceTone = r.fraction (c.fxRvTone);
    p.spaceMix = r.fraction (c.fxRvMix);
    p.spaceSmear = r.fraction (c.fxRvSmear);
    p.spaceSize = r.fraction (c.fxRvSize);
    p.spaceTune = r.fraction (c.fxRvTune);
    p.swirlRate = r.value (c.fxPhRate);
    p.swirlSweep = r.fraction (c.fxPhDepth);
    p.swirlColour = r.fraction (c.fxPhFb);
    p.wobbleDepth = r.fraction (c.fxWbDepth);
    p.wobbleRes = r.fraction (c.fxWbRes);
    p.wobbleShape = r.fraction (c.fxWbShape);
    p.wobbleMix = r.fraction (c.fxWbMix);
    p.duckDepth = r.fraction (c.fxPuDepth);
    p.duckCurve = r.fraction (c.fxPuCurve);
    p.duckRelease = r.value (c.fxPuRelease);
    p.outputLow = r.value (c.outLow);
    p.outputHigh = r.value (c.outHigh);
    p.outputCeiling = r.value (c.outCeiling);
    p.dirtCrush = r.fraction (c.fxCrCrush);
    p.dirtTape = r.fraction (c.fxCrTape);
    p.dirtDrive = r.fraction (c.fxCrDrive);
    p.dirtMix = r.fraction (c.fxCrMix);
    p.grainsTime = r.fraction (c.fxTxPos);
    p.grainsSize = r.fraction (c.fxTxSize);
    p.grainsPitch = r.value (c.fxTxPitch);
    // Seed choice 2 forces full density and ignores the density parameter.
    p.grainsDensity = p.grainsSeed == 2 ? 1.0f : r.fraction (c.fxTxDensity);
    p.grainsShape = r.fraction (c.fxTxTexture);
    p.grainsChance = r.fraction (c.fxTxSpread);
    p.grainsMix = r.fraction (c.fxTxMix);
    p.dirtShift = r.fraction (c.fxShAmt);
    // The shift has no mix of its own and follows the Dirt mix.
    p.shiftMix = p.dirtMix;
    // Uses the absolute value, so both signs of shift count. Amounts within ±0.002 of zero leave
    // it off, as does Dirt being off.
    p.shiftActive = p.dirtOn && std::abs (p.dirtShift) > 0.002f;
}
} // namespace velmora
