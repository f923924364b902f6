/*
 * Expands a packed bank voice into the patch's one-byte-per-field layout. Each of the six operator
 * records is read from its packed offset and written to its unpacked offset, and the voice-wide
 * fields follow. Every field passes through limited() or a bit mask, so out-of-range input comes
 * out clipped to a value the engine can play.
 */
#include "engine/models/SixOpPatch.h"

#include <algorithm>

namespace velmora
{
namespace
{
using V = FmVoiceData;
using Packed = PackedFmVoice;

// Keeps only the bits in mask, then clips the result to highest. For example, 0xFF with mask 0x7F
// and highest 99 gives min(127, 99) = 99.
std::uint8_t limited (std::uint8_t byte, int mask, int highest)
{
    return static_cast<std::uint8_t> (std::min (byte & mask, highest));
}
} // namespace

void unpackSixOpPatch (const std::uint8_t* packed, SixOpPatch& patch) noexcept
{
    for (int i = 0; i < 6; ++i)
    {
        const std::uint8_t* p = packed + i * Packed::kOperatorBytes;
        std::uint8_t* o = patch.bytes + i * V::kOperatorBytes;
        // Rates, levels, break point and depths.
        for (int k = 0; k < 11; ++k)
            o[k] = limited (p[k], 0x7F, 99);
        o[V::kOpLeftCurve] = p[11] & 3;
        o[V::kOpRightCurve] = (p[11] >> 2) & 3;
        o[V::kOpRateScaling] = p[12] & 7;
        // Detune sits in the top bits of the byte it shares with rate scaling. It is masked to
        // four bits, so 15 becomes the highest allowed value, 14.
        o[V::kOpDetune] = limited (static_cast<std::uint8_t> (p[12] >> 3), 15, 14);
        o[V::kOpAmpModSensitivity] = p[13] & 3;
        o[V::kOpKeyVelocity] = (p[13] >> 2) & 7;
        o[V::kOpOutputLevel] = limited (p[14], 0x7F, 99);
        o[V::kOpMode] = p[15] & 1;
        o[V::kOpCoarse] = (p[15] >> 1) & 31;
        o[V::kOpFine] = limited (p[16], 0x7F, 99);
    }
    for (int k = 0; k < 8; ++k)
        patch.bytes[V::kPitchEgRates + k] = limited (packed[Packed::kPitchEg + k], 0x7F, 99);
    patch.bytes[V::kAlgorithm] = packed[Packed::kAlgorithm] & 31;
    // Feedback and oscillator key sync share one byte: feedback is the low three bits and key sync
    // is bit 3.
    patch.bytes[V::kFeedback] = packed[Packed::kFeedbackSync] & 7;
    patch.bytes[V::kOscillatorKeySync] = (packed[Packed::kFeedbackSync] >> 3) & 1;
    for (int k = 0; k < 4; ++k)
        patch.bytes[V::kLfoSpeed + k] = limited (packed[Packed::kLfo + k], 0x7F, 99);
    const std::uint8_t syncWave = packed[Packed::kLfoSyncWavePms];
    patch.bytes[V::kLfoKeySync] = syncWave & 1;
    // The wave takes bits 1 to 3, limited to 5, the held-random case in SixOpLfo::step.
    patch.bytes[V::kLfoWave] = limited (static_cast<std::uint8_t> (syncWave >> 1), 7, 5);
    // Masked as well as shifted: the sensitivity indexes an 8-entry table, and a damaged byte may
    // have its top bit set.
    patch.bytes[V::kPitchModSensitivity] = (syncWave >> 4) & 7;
    patch.bytes[V::kTranspose] = limited (packed[Packed::kTranspose], 0x7F, 48);
    for (int k = 0; k < 10; ++k)
        patch.bytes[V::kName + k] = packed[Packed::kName + k] & 0x7F;
    // The final byte is set to 63 whatever the input holds.
    patch.bytes[SixOpPatch::kLast] = 63;
}
} // namespace velmora
