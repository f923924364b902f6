#pragma once

#include <cstdint>

namespace velmora
{
/** The 8-bit mu-law code of a 16-bit sample (only the low 16 bits of the argument count, read as
    a signed value); magnitudes beyond the top segment give the full-scale code of their sign. */
std::uint8_t encodeMuLaw (std::int32_t sample) noexcept;

/** The standard mu-law expansion of a code back to a 16-bit sample value. */
std::int16_t decodeMuLaw (std::uint8_t code) noexcept;
} // namespace velmora
