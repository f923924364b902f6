#pragma once

#include "engine/dsp/Float4.h"
#include "engine/dsp/SampleConversion.h"

#include <bit>
#include <cstdint>

namespace velmora
{
/** The 8-bit mu-law code of a 16-bit sample (only the low 16 bits of the argument count, read as
    a signed value); magnitudes beyond the top segment give the full-scale code of their sign.
    Inline, as its expansion below: the tape unit makes a round trip on every sample. */
inline std::uint8_t encodeMuLaw (std::int32_t sample) noexcept
{
    // The compression works on a 14-bit magnitude with a bias of 33 and clips at 8159.
    const auto s = static_cast<std::int16_t> (static_cast<std::uint16_t> (sample & 0xFFFF));
    const int q = s >> 2; // arithmetic: rounds toward minus infinity, so -1..-4 give -1
    const int m = q < 0 ? -q : q;
    const int mask = q < 0 ? 0x7F : 0xFF;
    if (m >= 8159)
        return static_cast<std::uint8_t> (0x7F ^ mask);

    // The segment is where the biased magnitude's top bit sits: 33..63 is segment 0, 4096..8191
    // segment 7.
    const int v = m + 33;
    const int segment = std::bit_width (static_cast<unsigned> (v)) - 6;
    const int code = (segment << 4) | ((v >> (segment + 1)) & 0x0F);
    return static_cast<std::uint8_t> (code ^ mask);
}

/** The standard mu-law expansion of a code back to a 16-bit sample value. */
inline std::int16_t decodeMuLaw (std::uint8_t code) noexcept
{
    const int u = ~code & 0xFF;
    const int t = (((u & 0x0F) << 3) + 0x84) << ((u & 0x70) >> 4);
    return static_cast<std::int16_t> ((u & 0x80) != 0 ? 0x84 - t : t - 0x84);
}

/** A sample through the 16-bit mu-law coder and back: saturated to 16 bits, coded, expanded. */
inline float muLawRoundTrip (float x) noexcept
{
    return static_cast<float> (decodeMuLaw (encodeMuLaw (toInt16Saturating (x * 32768.0f)))) * (1.0f / 32768.0f);
}

/** muLawRoundTrip on four samples, each lane to the bit of the one-sample form: the saturating
    conversion, then the coder's segment and mantissa read from the float bits of the biased
    magnitude (exact below 2^24) and its expansion scaled by a power of two, in place of the bit
    count and the shifts by lane that SSE2 lacks. */
inline Float4 muLawRoundTrip4 (Float4 x) noexcept
{
    Float4 y = x * 32768.0f;
    y = select4 (y == y, y, splat4 (0.0f));
    y = select4 (y >= 32767.0f, splat4 (32767.0f), y);
    y = select4 (y <= -32768.0f, splat4 (-32768.0f), y);
    const Int4 q = __builtin_convertvector (y, Int4) >> 2;
    const Int4 negative = q < 0;
    Int4 m = negative ? -q : q;
    // Magnitudes from 8159 give the full-scale code, which is 8158's.
    m = m < 8158 ? m : 8158;
    const Uint4 bits = (Uint4) __builtin_convertvector (m + 33, Float4);
    const Uint4 segment = (bits >> 23) - (127u + 5u);
    const Int4 mantissa = (Int4) ((bits >> 19) & 0x0Fu);
    const Float4 scale = (Float4) ((segment + 127u) << 23);
    const Float4 t = __builtin_convertvector ((mantissa << 3) + 0x84, Float4) * scale;
    return select4 (negative, 132.0f - t, t - 132.0f) * (1.0f / 32768.0f);
}
} // namespace velmora
