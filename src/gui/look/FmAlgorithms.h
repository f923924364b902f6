#pragma once

#include <array>
#include <cstdint>

namespace velmora
{
// The wiring of the 32 six-op FM algorithms as the views draw it, one row of eight bytes per
// algorithm: bytes 0..5 the operators that modulate operator 1..6 (bit i = operator i + 1),
// byte 6 the carriers (bit i = operator i + 1), byte 7 the operator (1..6) with the feedback
// mark. The rows are read from the FM voice's own routing table, so the picture and the sound
// can never disagree.
struct FmAlgorithms
{
    static constexpr int kCount = 32;
    using Row = std::array<std::uint8_t, 8>;

    // Row of algorithm index 0..31; an index outside is clamped.
    static Row row (int algorithm);
    static std::uint8_t carrierMask (int algorithm) { return row (algorithm)[6]; }
};
} // namespace velmora
