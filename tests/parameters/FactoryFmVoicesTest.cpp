/*
 * Checks the factory FM voice makers against fixed byte tables. For each of the Piano, Stage and
 * Velvet voices, every operator's bytes are compared at that operator's offset. The globals from
 * the pitch EG rates through transpose are compared too, along with both name fields and the
 * voice's last byte. A final test checks that a made voice comes back unchanged through the base64
 * text used for saved state. Each check builds a fresh FmVoiceData and passes it to a maker
 * through the `Maker` pointer type.
 */
#include "parameters/FactoryFmVoices.h"
#include "parameters/FmBank.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace
{
using velmora::FmVoiceData;
using V = velmora::FmVoiceData;
using Maker = FmVoiceData* (*)(FmVoiceData&);

struct OperatorCase
{
    // Voice label used only in failure messages.
    const char* voice;
    // Fills the voice it is given and returns a pointer that must be that same voice.
    Maker maker;
    int op; // 1..6
    // EG rates 1..4, EG levels 1..4, break point, left and right depth, left and right curve,
    // rate scaling, amp mod sensitivity, key velocity, output level, mode, coarse, fine, detune.
    std::array<int, V::kOperatorBytes> bytes;
};

// Each row's bytes follow the order given in the comment inside OperatorCase. Operators are listed
// from 6 down to 1.
const OperatorCase kOperatorCases[]{
    {"PIANO", velmora::makePianoFmVoice, 6, {99, 72, 48, 60, 99, 44, 0, 0, 39, 10, 66, 2, 0, 5, 0, 7, 47, 0, 1, 0, 7}},
    {"PIANO", velmora::makePianoFmVoice, 5, {99, 44, 30, 54, 99, 82, 0, 0, 39, 0, 26, 0, 0, 3, 0, 4, 70, 0, 1, 0, 9}},
    {"PIANO", velmora::makePianoFmVoice, 4, {99, 75, 50, 62, 99, 38, 0, 0, 39, 0, 72, 0, 1, 5, 0, 7, 53, 0, 3, 0, 7}},
    {"PIANO", velmora::makePianoFmVoice, 3, {99, 46, 30, 54, 99, 84, 0, 0, 39, 0, 30, 0, 0, 3, 0, 4, 90, 0, 2, 0, 5}},
    {"PIANO", velmora::makePianoFmVoice, 2, {99, 70, 45, 60, 99, 48, 0, 0, 39, 10, 60, 2, 0, 5, 0, 7, 67, 0, 1, 0, 7}},
    {"PIANO", velmora::makePianoFmVoice, 1, {99, 42, 28, 52, 99, 86, 0, 0, 39, 0, 22, 0, 0, 3, 0, 3, 99, 0, 1, 0, 7}},
    {"STAGE", velmora::makeStageFmVoice, 6, {99, 66, 42, 60, 99, 60, 0, 0, 39, 0, 60, 0, 0, 4, 0, 6, 29, 0, 1, 0, 7}},
    {"STAGE", velmora::makeStageFmVoice, 5, {99, 50, 32, 58, 99, 80, 0, 0, 39, 0, 35, 0, 0, 3, 0, 4, 62, 0, 2, 0, 9}},
    {"STAGE", velmora::makeStageFmVoice, 4, {99, 80, 60, 70, 99, 40, 0, 0, 39, 0, 76, 0, 1, 6, 0, 7, 35, 0, 14, 0, 7}},
    {"STAGE", velmora::makeStageFmVoice, 3, {99, 45, 28, 55, 99, 85, 0, 0, 39, 0, 20, 0, 0, 3, 0, 3, 84, 0, 1, 0, 4}},
    {"STAGE", velmora::makeStageFmVoice, 2, {99, 60, 38, 60, 99, 66, 0, 0, 39, 0, 60, 0, 0, 4, 0, 7, 51, 0, 1, 0, 10}},
    {"STAGE", velmora::makeStageFmVoice, 1, {99, 48, 30, 55, 99, 88, 0, 0, 39, 0, 18, 0, 0, 3, 0, 2, 99, 0, 1, 0, 10}},
    {"VELVET", velmora::makeVelvetFmVoice, 6, {99, 75, 45, 65, 99, 90, 55, 0, 39, 0, 0, 0, 0, 2, 0, 5, 45, 0, 1, 0, 7}},
    {"VELVET", velmora::makeVelvetFmVoice, 5, {99, 75, 45, 65, 99, 90, 55, 0, 39, 0, 0, 0, 0, 2, 0, 5, 85, 0, 1, 0, 7}},
    {"VELVET", velmora::makeVelvetFmVoice, 4, {99, 75, 45, 65, 99, 90, 55, 0, 39, 0, 0, 0, 0, 2, 0, 5, 55, 0, 1, 0, 7}},
    {"VELVET", velmora::makeVelvetFmVoice, 3, {99, 75, 45, 65, 99, 90, 55, 0, 39, 0, 0, 0, 0, 2, 0, 5, 92, 0, 1, 0, 7}},
    {"VELVET", velmora::makeVelvetFmVoice, 2, {99, 48, 45, 65, 99, 60, 55, 0,  39, 0, 0,
                                               0,  0,  2,  0,  5,  50, 0,  14, 0,  7}},
    {"VELVET", velmora::makeVelvetFmVoice, 1, {99, 75, 45, 65, 99, 90, 55, 0, 39, 0, 0, 0, 0, 2, 0, 5, 99, 0, 1, 0, 7}},
};

TEST (FactoryFmVoices, EveryOperatorHoldsItsBytes)
{
    for (const auto& c : kOperatorCases)
    {
        FmVoiceData voice;
        // ASSERT ends the test on the first maker that returns some other pointer.
        ASSERT_EQ (c.maker (voice), &voice);
        // `op` counts from 1, while `operatorOffset` takes a 0-based index.
        const int offset = V::operatorOffset (c.op - 1);
        for (int i = 0; i < V::kOperatorBytes; ++i)
            EXPECT_EQ (voice[static_cast<std::size_t> (offset + i)], c.bytes[static_cast<std::size_t> (i)])
                << c.voice << " OP" << c.op << " byte " << i;
    }
}

struct GlobalCase
{
    Maker maker;
    int feedback;
    int lfoSpeed;
    const char* name;
};

TEST (FactoryFmVoices, GlobalsKeepTheInitVoiceButFeedbackSpeedAndName)
{
    const GlobalCase cases[]{
        {velmora::makeStageFmVoice, 3, 30, "VL STAGE  "},
        {velmora::makePianoFmVoice, 6, 30, "VL PIANO  "},
        {velmora::makeVelvetFmVoice, 4, 35, "VL VELVET "},
    };
    for (const auto& c : cases)
    {
        FmVoiceData voice;
        // Any byte the maker leaves unwritten keeps 0xAA and fails its comparison.
        voice.bytes.fill (0xAA); // whatever the buffer held before must not show through
        c.maker (voice);
        // Pitch EG rates and levels, algorithm 5, feedback, key sync, LFO speed, delay, depths,
        // key sync and wave, pitch mod sensitivity, transpose.
        const std::array<int, 19> globals{99, 99,         99, 99, 50, 50, 50, 50, 4, c.feedback,
                                          1,  c.lfoSpeed, 0,  0,  0,  1,  0,  3,  24};
        // Nineteen consecutive bytes are compared, starting at `kPitchEgRates`. Only the feedback
        // and LFO speed bytes differ between the voices.
        for (int i = 0; i < 19; ++i)
            EXPECT_EQ (voice[static_cast<std::size_t> (V::kPitchEgRates + i)], globals[static_cast<std::size_t> (i)])
                << c.name << " byte " << V::kPitchEgRates + i;
        // Both names are compared as raw `kNameLength` bytes, so the padding spaces are part of
        // the match. Each expected string is 10 characters long.
        const std::string name (reinterpret_cast<const char*> (&voice[V::kName]), V::kNameLength);
        const std::string display (reinterpret_cast<const char*> (&voice[V::kDisplayName]), V::kNameLength);
        EXPECT_EQ (name, c.name);
        EXPECT_EQ (display, c.name);
        // The voice's last byte must be 0 even though the buffer started as 0xAA.
        EXPECT_EQ (voice[V::kSize - 1], 0);
    }
}

TEST (FactoryFmVoices, AVoiceKeepsItsNameThroughTheSavedStateText)
{
    FmVoiceData voice;
    velmora::makeVelvetFmVoice (voice);
    FmVoiceData reloaded;
    // ASSERT stops here if the text does not decode, so the comparisons below never run on an
    // unfilled voice.
    ASSERT_TRUE (velmora::fmVoiceFromBase64 (velmora::fmVoiceToBase64 (voice), reloaded));
    // The whole voice must match, not only the name checked next.
    EXPECT_EQ (reloaded, voice);
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (&reloaded[V::kDisplayName]), V::kNameLength), "VL VELVET ");
}
} // namespace
