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
} // namespace velmora::test
