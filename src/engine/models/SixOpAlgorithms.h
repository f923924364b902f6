#pragma once

#include <array>
#include <cstdint>

namespace velmora
{
// Opcode byte of one operator in an algorithm: where its output goes, whether it adds there, and
// what modulates it.
inline constexpr int kOpcodeDestinationMask = 0x03; // 0 the output bus, 1 or 2 a modulation bus
inline constexpr int kOpcodeAdditive = 0x04;
inline constexpr int kOpcodeSourceShift = 4;         // 0 none, 1 bus 1, 2 bus 2, 3 feedback
inline constexpr int kOpcodeFeedbackSource = 0x40;   // this operator's output is fed back
inline constexpr int kSourceFeedback = 3;

inline constexpr int opcodeDestination (std::uint8_t op) { return op & kOpcodeDestinationMask; }
inline constexpr bool opcodeAdditive (std::uint8_t op) { return (op & kOpcodeAdditive) != 0; }
inline constexpr int opcodeSource (std::uint8_t op) { return (op >> kOpcodeSourceShift) & 3; }
inline constexpr bool opcodeFeedbackSource (std::uint8_t op) { return (op & kOpcodeFeedbackSource) != 0; }

inline constexpr int kSixOpOperators = 6;
inline constexpr int kSixOpAlgorithmCount = 32;

// Row a - 1 is algorithm a; columns are operators 6 to 1, the order in which they run.
inline constexpr std::array<std::array<std::uint8_t, kSixOpOperators>, kSixOpAlgorithmCount> kSixOpAlgorithms { {
    { 0x71, 0x11, 0x11, 0x14, 0x01, 0x14 }, // 1
    { 0x01, 0x11, 0x11, 0x14, 0x71, 0x14 }, // 2
    { 0x71, 0x11, 0x14, 0x01, 0x11, 0x14 }, // 3
    { 0x31, 0x11, 0x54, 0x01, 0x11, 0x14 }, // 4
    { 0x71, 0x14, 0x01, 0x14, 0x01, 0x14 }, // 5
    { 0x31, 0x54, 0x01, 0x14, 0x01, 0x14 }, // 6
    { 0x71, 0x11, 0x05, 0x14, 0x01, 0x14 }, // 7
    { 0x01, 0x11, 0x75, 0x14, 0x01, 0x14 }, // 8
    { 0x01, 0x11, 0x05, 0x14, 0x71, 0x14 }, // 9
    { 0x01, 0x05, 0x14, 0x71, 0x11, 0x14 }, // 10
    { 0x71, 0x05, 0x14, 0x01, 0x11, 0x14 }, // 11
    { 0x01, 0x05, 0x05, 0x14, 0x71, 0x14 }, // 12
    { 0x71, 0x05, 0x05, 0x14, 0x01, 0x14 }, // 13
    { 0x71, 0x05, 0x11, 0x14, 0x01, 0x14 }, // 14
    { 0x01, 0x05, 0x11, 0x14, 0x71, 0x14 }, // 15
    { 0x71, 0x11, 0x02, 0x25, 0x05, 0x14 }, // 16
    { 0x01, 0x11, 0x02, 0x25, 0x75, 0x14 }, // 17
    { 0x01, 0x11, 0x11, 0x75, 0x05, 0x14 }, // 18
    { 0x71, 0x14, 0x14, 0x01, 0x11, 0x14 }, // 19
    { 0x01, 0x05, 0x14, 0x71, 0x14, 0x14 }, // 20
    { 0x01, 0x14, 0x14, 0x71, 0x14, 0x14 }, // 21
    { 0x71, 0x14, 0x14, 0x14, 0x01, 0x14 }, // 22
    { 0x71, 0x14, 0x14, 0x01, 0x14, 0x04 }, // 23
    { 0x71, 0x14, 0x14, 0x14, 0x04, 0x04 }, // 24
    { 0x71, 0x14, 0x14, 0x04, 0x04, 0x04 }, // 25
    { 0x71, 0x05, 0x14, 0x01, 0x14, 0x04 }, // 26
    { 0x01, 0x05, 0x14, 0x71, 0x14, 0x04 }, // 27
    { 0x04, 0x71, 0x11, 0x14, 0x01, 0x14 }, // 28
    { 0x71, 0x14, 0x01, 0x14, 0x04, 0x04 }, // 29
    { 0x04, 0x71, 0x11, 0x14, 0x04, 0x04 }, // 30
    { 0x71, 0x14, 0x04, 0x04, 0x04, 0x04 }, // 31
    { 0x74, 0x04, 0x04, 0x04, 0x04, 0x04 }, // 32
} };

/** One operator's running state: its 32-bit phase and the amplitude its last render ended on. */
struct FmOperator
{
    std::uint32_t phase = 0;
    float amplitude = 0.0f;
};

/** The voice's feedback memory: the latest and the previous output of the feedback source. */
struct FmFeedback
{
    float latest = 0.0f;
    float previous = 0.0f;
};

/** Renders one operator, or a chain of two or three, over n samples. Frequencies are in cycles
    per sample and constant over the call; amplitude targets are linear and reached by a ramp. */
using FmOperatorRenderer = void (*) (FmOperator* operators, const float* frequencies, const float* amplitudeTargets,
                                     FmFeedback& feedback, int feedbackAmount, const float* input, float* output, int n);

// Modulation-source codes of the renderer map: a bus, none, or the chain position of the operator
// whose output is fed back.
inline constexpr int kRendererSourceBus = -2;
inline constexpr int kRendererSourceNone = -1;

struct OperatorRendererEntry
{
    int operators;    // 0 ends the map
    int sourceCode;
    bool additive;
    FmOperatorRenderer render;
};

// Searched in order; ended by a row of 0 operators.
extern const OperatorRendererEntry kOperatorRenderers[9];

/** One step of a compiled algorithm, stored at the index of the first operator it runs. */
struct FmRenderCall
{
    FmOperatorRenderer render = nullptr;
    int operators = 0;  // 1, 2 or 3; 0 leaves the operator silent
    int inputBus = 0;   // the first operator's modulation source, 0..3
    int outputBus = 0;  // the destination of the call's last operator
};

using CompiledFmAlgorithms = std::array<std::array<FmRenderCall, kSixOpOperators>, kSixOpAlgorithmCount>;

/** The calls of every algorithm: chains with feedback grouped into one call where a renderer for
    them exists, every other operator on its own. */
void compileFmAlgorithms (CompiledFmAlgorithms& compiled);

/** The renderers, by operator count, modulation-source code and whether they add to the output. */
template <int Operators, int SourceCode, bool Additive>
void renderFmOperators (FmOperator* operators, const float* frequencies, const float* amplitudeTargets, FmFeedback& feedback,
                        int feedbackAmount, const float* input, float* output, int n);
} // namespace velmora
