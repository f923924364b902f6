#pragma once

#include <cstdint>

namespace velmora
{
/** One voice of the FM bank as the six-op engine plays it: the single-voice parameter order,
    every value within its field's range. Operator 6 comes first, 21 bytes per operator. */
struct SixOpPatch
{
    static constexpr int kSize = 156;
    static constexpr int kOperatorBytes = 21;

    // Inside one operator record.
    static constexpr int kEnvelopeRates = 0;
    static constexpr int kEnvelopeLevels = 4;
    static constexpr int kBreakPoint = 8;
    static constexpr int kLeftDepth = 9;
    static constexpr int kRightDepth = 10;
    static constexpr int kLeftCurve = 11;
    static constexpr int kRightCurve = 12;
    static constexpr int kRateScaling = 13;
    static constexpr int kAmpModSensitivity = 14;
    static constexpr int kVelocitySensitivity = 15;
    static constexpr int kOutputLevel = 16;
    static constexpr int kMode = 17;
    static constexpr int kCoarse = 18;
    static constexpr int kFine = 19;
    static constexpr int kDetune = 20;

    // Voice-wide.
    static constexpr int kPitchRates = 126;
    static constexpr int kPitchLevels = 130;
    static constexpr int kAlgorithm = 134;
    static constexpr int kFeedback = 135;
    static constexpr int kOscillatorKeySync = 136;
    static constexpr int kLfoSpeed = 137;
    static constexpr int kLfoDelay = 138;
    static constexpr int kLfoPitchDepth = 139;
    static constexpr int kLfoAmpDepth = 140;
    static constexpr int kLfoKeySync = 141;
    static constexpr int kLfoWaveform = 142;
    static constexpr int kPitchModSensitivity = 143;
    static constexpr int kTranspose = 144;
    static constexpr int kName = 145;
    static constexpr int kLast = 155; // always 63

    // Record i is operator 6 - i.
    const std::uint8_t* op (int i) const { return bytes + i * kOperatorBytes; }

    std::uint8_t bytes[kSize] {};
};

inline constexpr int kPackedSixOpVoiceBytes = 128;
inline constexpr int kSixOpBankVoices = 32;

/** A packed bank voice (128 bytes) to a patch: every field masked to its bit width and limited to
    its range, so any bytes at all give a playable patch. */
void unpackSixOpPatch (const std::uint8_t* packed, SixOpPatch& patch) noexcept;
} // namespace velmora
