#pragma once

#include "parameters/FmVoiceData.h"

#include <cstdint>

namespace velmora
{
/** One voice of the FM bank as the six-op engine plays it: bytes 0..154 in the single-voice
    parameter order at the offsets of FmVoiceData, every value within its field's range. */
struct SixOpPatch
{
    static constexpr int kSize = 156;
    static constexpr int kLast = 155; // always 63

    // Record i is operator 6 - i.
    const std::uint8_t* op (int i) const { return bytes + i * FmVoiceData::kOperatorBytes; }

    std::uint8_t bytes[kSize] {};
};

/** A packed bank voice (kPackedFmVoiceBytes) to a patch: every field masked to its bit width and limited to
    its range, so any bytes at all give a playable patch. */
void unpackSixOpPatch (const std::uint8_t* packed, SixOpPatch& patch) noexcept;
} // namespace velmora
