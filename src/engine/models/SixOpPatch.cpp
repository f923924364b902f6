#include "engine/models/SixOpPatch.h"

#include <algorithm>

namespace velmora
{
namespace
{
using P = SixOpPatch;

// Offsets in a packed voice: 17 bytes per operator, operator 6 first, then the voice-wide fields.
constexpr int kPackedOperatorBytes = 17;
constexpr int kPackedPitchEnvelope = 102;
constexpr int kPackedAlgorithm = 110;
constexpr int kPackedFeedbackSync = 111;
constexpr int kPackedLfo = 112;
constexpr int kPackedLfoSyncWaveSensitivity = 116;
constexpr int kPackedTranspose = 117;
constexpr int kPackedName = 118;

std::uint8_t limited (std::uint8_t byte, int mask, int highest)
{
    return static_cast<std::uint8_t> (std::min (byte & mask, highest));
}
} // namespace

void unpackSixOpPatch (const std::uint8_t* packed, SixOpPatch& patch) noexcept
{
    for (int i = 0; i < 6; ++i)
    {
        const std::uint8_t* p = packed + i * kPackedOperatorBytes;
        std::uint8_t* o = patch.bytes + i * P::kOperatorBytes;
        // Rates, levels, break point and depths.
        for (int k = 0; k < 11; ++k)
            o[k] = limited (p[k], 0x7F, 99);
        o[P::kLeftCurve] = p[11] & 3;
        o[P::kRightCurve] = (p[11] >> 2) & 3;
        o[P::kRateScaling] = p[12] & 7;
        o[P::kDetune] = limited (static_cast<std::uint8_t> (p[12] >> 3), 15, 14);
        o[P::kAmpModSensitivity] = p[13] & 3;
        o[P::kVelocitySensitivity] = (p[13] >> 2) & 7;
        o[P::kOutputLevel] = limited (p[14], 0x7F, 99);
        o[P::kMode] = p[15] & 1;
        o[P::kCoarse] = (p[15] >> 1) & 31;
        o[P::kFine] = limited (p[16], 0x7F, 99);
    }
    for (int k = 0; k < 8; ++k)
        patch.bytes[P::kPitchRates + k] = limited (packed[kPackedPitchEnvelope + k], 0x7F, 99);
    patch.bytes[P::kAlgorithm] = packed[kPackedAlgorithm] & 31;
    patch.bytes[P::kFeedback] = packed[kPackedFeedbackSync] & 7;
    patch.bytes[P::kOscillatorKeySync] = (packed[kPackedFeedbackSync] >> 3) & 1;
    for (int k = 0; k < 4; ++k)
        patch.bytes[P::kLfoSpeed + k] = limited (packed[kPackedLfo + k], 0x7F, 99);
    const std::uint8_t syncWave = packed[kPackedLfoSyncWaveSensitivity];
    patch.bytes[P::kLfoKeySync] = syncWave & 1;
    patch.bytes[P::kLfoWaveform] = limited (static_cast<std::uint8_t> (syncWave >> 1), 7, 5);
    // Masked as well as shifted: the sensitivity indexes an 8-entry table, and a damaged byte may
    // have its top bit set.
    patch.bytes[P::kPitchModSensitivity] = (syncWave >> 4) & 7;
    patch.bytes[P::kTranspose] = limited (packed[kPackedTranspose], 0x7F, 48);
    for (int k = 0; k < 10; ++k)
        patch.bytes[P::kName + k] = packed[kPackedName + k] & 0x7F;
    patch.bytes[P::kLast] = 63;
}
} // namespace velmora
