#pragma once

#include "engine/EffectsChain.h"

namespace velmora::test
{
// Every stage of the effects chain in use, each set where it works hardest: the Space at its
// longest smear with the chord resonator tuned, Shift and Grains on, and the Duck following hits.
inline FxPatch everyEffectStageOn()
{
    FxPatch patch;
    patch.mouthOn = true;
    patch.mouthBreath = 0.4f;
    patch.swirlOn = true;
    patch.swirlVoicing = 1;
    patch.swirlSweep = 0.6f;
    patch.dirtOn = true;
    patch.dirtCrush = patch.dirtTape = patch.dirtDrive = 0.5f;
    patch.dirtShift = 0.5f;
    patch.shiftActive = true;
    patch.ensembleOn = true;
    patch.echoOn = true;
    patch.echoTape = 0.6f;
    patch.grainsOn = true;
    patch.spaceOn = true;
    patch.spaceEngine = 1;
    patch.spaceSmear = 1.0f;
    patch.spaceTune = 0.7f;
    patch.chordTones = { 40.0f, 47.0f, 52.0f, 56.0f, 59.0f, 64.0f };
    patch.wobbleOn = true;
    patch.duckOn = true;
    patch.duckFollow = 1;
    patch.playing = true;
    return patch;
}

// The stages one at a time, in the chain's order; the Space twice (with and without its chord
// resonator).
inline constexpr const char* kEffectStageNames[] = { "mouth", "swirl", "shift", "dirt", "ensemble", "echo",
                                                     "grains", "space-chord-resonator", "space-plain",
                                                     "wobble", "duck", "output" };
inline constexpr int kEffectStages = 12;

// Only the named stage on, set as everyEffectStageOn sets it; the output stage only when it is the
// one (with both shelves moved and a ceiling low enough to work).
inline FxPatch oneEffectStageOn (int stage)
{
    const auto all = everyEffectStageOn();
    FxPatch p;
    p.playing = true;
    p.bpm = 120.0;
    p.chordTones = all.chordTones;
    p.outputOn = false;
    switch (stage)
    {
        case 0: p.mouthOn = true; p.mouthBreath = all.mouthBreath; break;
        case 1: p.swirlOn = true; p.swirlVoicing = all.swirlVoicing; p.swirlSweep = all.swirlSweep; break;
        case 2: p.shiftActive = true; p.dirtShift = all.dirtShift; p.shiftDrive = 0.15f; break;
        case 3: p.dirtOn = true; p.dirtCrush = all.dirtCrush; p.dirtTape = all.dirtTape; p.dirtDrive = all.dirtDrive; break;
        case 4: p.ensembleOn = true; break;
        case 5: p.echoOn = true; p.echoTape = all.echoTape; break;
        case 6: p.grainsOn = true; break;
        case 7: p.spaceOn = true; p.spaceEngine = all.spaceEngine; p.spaceSmear = all.spaceSmear; p.spaceTune = all.spaceTune; break;
        case 8: p.spaceOn = true; break;
        case 9: p.wobbleOn = true; break;
        case 10: p.duckOn = true; p.duckFollow = all.duckFollow; break;
        default: p.outputOn = true; p.outputLow = 3.0f; p.outputHigh = -2.0f; p.outputCeiling = -6.0f; break;
    }
    return p;
}
} // namespace velmora::test
