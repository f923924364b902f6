/*
 * Builds factory FM voices by resetting a caller's voice to INIT and overwriting chosen bytes. The
 * two keys voices go through makeShapedVoice, which copies one shape row onto each operator block
 * and then sets feedback, LFO speed and name. The velvet voice edits a few operator bytes
 * directly. Each builder returns the address of the voice it was given.
 */
#include "parameters/FactoryFmVoices.h"

#include <array>
#include <cstring>

namespace velmora
{
namespace
{
using V = FmVoiceData;

// What a keys voice changes in one operator of the INIT voice; EG rate 1 and level 1 stay 99,
// level 4 stays 0, and the break point, amplitude sensitivity, mode and fine stay as they are.
struct OperatorShape
{
    // Fields follow the column order of the tables below: rate2, rate3, rate4, level2, level3,
    // then scaling depths and curves, rate scaling, key velocity, output level, coarse and detune.
    std::uint8_t rate2, rate3, rate4;
    std::uint8_t level2, level3;
    std::uint8_t leftDepth, rightDepth, leftCurve, rightCurve;
    std::uint8_t rateScaling, keyVelocity, outputLevel, coarse, detune;
};

// Operator 6 first, as the voice stores them.
using VoiceShape = std::array<OperatorShape, V::kOperators>;

// Row i fills operator block i, so the last row, with output level 99, is operator 1.
constexpr VoiceShape kPianoShape{{
    {72, 48, 60, 44, 0, 10, 66, 2, 0, 5, 7, 47, 1, 7},
    {44, 30, 54, 82, 0, 0, 26, 0, 0, 3, 4, 70, 1, 9},
    {75, 50, 62, 38, 0, 0, 72, 0, 1, 5, 7, 53, 3, 7},
    {46, 30, 54, 84, 0, 0, 30, 0, 0, 3, 4, 90, 2, 5},
    {70, 45, 60, 48, 0, 10, 60, 2, 0, 5, 7, 67, 1, 7},
    {42, 28, 52, 86, 0, 0, 22, 0, 0, 3, 3, 99, 1, 7},
}};

constexpr VoiceShape kStageShape{{
    {66, 42, 60, 60, 0, 0, 60, 0, 0, 4, 6, 29, 1, 7},
    {50, 32, 58, 80, 0, 0, 35, 0, 0, 3, 4, 62, 2, 9},
    {80, 60, 70, 40, 0, 0, 76, 0, 1, 6, 7, 35, 14, 7},
    {45, 28, 55, 85, 0, 0, 20, 0, 0, 3, 3, 84, 1, 4},
    {60, 38, 60, 66, 0, 0, 60, 0, 0, 4, 7, 51, 1, 10},
    {48, 30, 55, 88, 0, 0, 18, 0, 0, 3, 2, 99, 1, 10},
}};

// The array type demands exactly kNameLength characters plus a terminator, which is not copied.
// The same name goes into both name fields.
void setName (FmVoiceData& voice, const char (&name)[V::kNameLength + 1])
{
    std::memcpy (voice.bytes.data() + V::kName, name, V::kNameLength);
    std::memcpy (voice.bytes.data() + V::kDisplayName, name, V::kNameLength);
}

FmVoiceData* makeShapedVoice (FmVoiceData& voice, const VoiceShape& shape, std::uint8_t feedback,
                              const char (&name)[V::kNameLength + 1])
{
    // Starting from INIT leaves every byte the shape does not list at its INIT value.
    makeInitFmVoice (voice);
    for (int block = 0; block < V::kOperators; ++block)
    {
        const auto& s = shape[static_cast<std::size_t> (block)];
        // Operator blocks lie kOperatorBytes apart from offset 0.
        auto* b = voice.bytes.data() + block * V::kOperatorBytes;
        b[V::kOpEgRates + 1] = s.rate2;
        b[V::kOpEgRates + 2] = s.rate3;
        b[V::kOpEgRates + 3] = s.rate4;
        b[V::kOpEgLevels + 1] = s.level2;
        b[V::kOpEgLevels + 2] = s.level3;
        b[V::kOpLeftDepth] = s.leftDepth;
        b[V::kOpRightDepth] = s.rightDepth;
        b[V::kOpLeftCurve] = s.leftCurve;
        b[V::kOpRightCurve] = s.rightCurve;
        b[V::kOpRateScaling] = s.rateScaling;
        b[V::kOpKeyVelocity] = s.keyVelocity;
        b[V::kOpOutputLevel] = s.outputLevel;
        b[V::kOpCoarse] = s.coarse;
        b[V::kOpDetune] = s.detune;
    }
    // Voice-wide bytes are set after the operator loop.
    voice[V::kFeedback] = feedback;
    voice[V::kLfoSpeed] = 30;
    setName (voice, name);
    return &voice;
}
} // namespace

FmVoiceData* makeStageFmVoice (FmVoiceData& voice)
{
    return makeShapedVoice (voice, kStageShape, 3, "VL STAGE  ");
}

FmVoiceData* makePianoFmVoice (FmVoiceData& voice)
{
    return makeShapedVoice (voice, kPianoShape, 6, "VL PIANO  ");
}

FmVoiceData* makeVelvetFmVoice (FmVoiceData& voice)
{
    makeInitFmVoice (voice);
    // OP1..OP6.
    constexpr std::uint8_t outputLevels[V::kOperators] = {99, 50, 92, 55, 85, 45};
    // Every operator gets the same rate 3, rate 4, level 3 and key velocity; only the output level
    // differs, taken from outputLevels.
    for (int op = 0; op < V::kOperators; ++op)
    {
        auto* b = voice.bytes.data() + V::operatorOffset (op);
        b[V::kOpEgRates + 2] = 45;
        b[V::kOpEgRates + 3] = 65;
        b[V::kOpEgLevels + 2] = 55;
        b[V::kOpKeyVelocity] = 5;
        b[V::kOpOutputLevel] = outputLevels[op];
    }
    // After the shared settings, one operator's coarse and another's rate 2 and level 2 move away
    // from INIT.
    voice[V::operatorOffset (5) + V::kOpCoarse] = 1;
    voice[V::operatorOffset (1) + V::kOpEgRates + 1] = 48;
    voice[V::operatorOffset (1) + V::kOpEgLevels + 1] = 60;
    voice[V::kFeedback] = 4;
    setName (voice, "VL VELVET ");
    return &voice;
}
} // namespace velmora
