#pragma once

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
} // namespace velmora
