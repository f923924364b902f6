#include "parameters/SoundPatch.h"

#include <gtest/gtest.h>

namespace
{
// The defaults are what a sound that does not set a field applies; spot-check the ones that map
// onto parameters with a conversion or that factory sounds rely on.
TEST (SoundPatch, DefaultsOfTheVoiceRecord)
{
    const velmora::SoundPatch s;
    EXPECT_EQ (s.engine, 1);
    EXPECT_FLOAT_EQ (s.grit, 0.2f);
    EXPECT_EQ (s.fmVoice, nullptr);
    EXPECT_FLOAT_EQ (s.dxLfoDepth, 1.0f);
    EXPECT_FLOAT_EQ (s.dxEnvScale, 1.0f);
    EXPECT_FLOAT_EQ (s.modEnvAttack, 10.0f);
    EXPECT_FLOAT_EQ (s.modEnvDecay, 400.0f);
    EXPECT_FLOAT_EQ (s.cutoff, 1800.0f);
    EXPECT_FLOAT_EQ (s.resonance, 0.25f);
    EXPECT_FLOAT_EQ (s.sustain, 0.55f);
    EXPECT_FLOAT_EQ (s.release, 700.0f);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (s.stringModel[static_cast<std::size_t> (i)], -1);
        EXPECT_FLOAT_EQ (s.stringRelease[static_cast<std::size_t> (i)], 8000.0f);
        EXPECT_FLOAT_EQ (s.stringPan[static_cast<std::size_t> (i)], 0.0f);
    }
    EXPECT_FLOAT_EQ (s.bodyAmount, 0.5f);
    EXPECT_EQ (s.noiseType, 1);
    EXPECT_FLOAT_EQ (s.noiseTone, 6000.0f);
    EXPECT_FLOAT_EQ (s.subPitch, -12.0f);
    EXPECT_EQ (s.subStrings, 1);
    EXPECT_FLOAT_EQ (s.drift, 0.4f);
    EXPECT_FLOAT_EQ (s.glue, 0.3f);
}

TEST (SoundPatch, DefaultsOfTheEffectsRecord)
{
    const velmora::FxPatch f;
    EXPECT_EQ (f.stringFmMode, 2);
    EXPECT_FLOAT_EQ (f.stringFmAmount, 0.5f);
    EXPECT_FLOAT_EQ (f.dirtMix, 1.0f);
    EXPECT_FLOAT_EQ (f.bodyAmount, 0.3f);
    EXPECT_EQ (f.grainsClock, 4);
    EXPECT_FLOAT_EQ (f.echoTime, 0.375f);
    EXPECT_FLOAT_EQ (f.echoRepeats, 0.35f);
    EXPECT_FLOAT_EQ (f.spaceSmear, 0.35f);
    EXPECT_FLOAT_EQ (f.spaceTune, 0.0f);
    EXPECT_FLOAT_EQ (f.swirlColour, 0.45f);
    EXPECT_EQ (f.wobbleRate, 3);
    EXPECT_EQ (f.duckRate, 2);
    EXPECT_FLOAT_EQ (f.duckRelease, 150.0f);
    EXPECT_TRUE (f.outputOn);
    EXPECT_FLOAT_EQ (f.outputCeiling, -0.3f);
    EXPECT_DOUBLE_EQ (f.bpm, 120.0);
    EXPECT_FLOAT_EQ (f.chordTones[0], -1.0f);

    const velmora::FactorySound row;
    EXPECT_EQ (row.makeFmVoice, nullptr);
    EXPECT_EQ (row.routes[3].parameterId, nullptr);
}
} // namespace
