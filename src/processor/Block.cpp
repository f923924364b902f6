/*
 * Works out which string each roll finger plays on a block's chord, names strum types, and copies
 * factory pattern rows into blocks. Finger lookups read only the chord's frets, where a negative
 * fret marks a muted string.
 */
#include "processor/Block.h"

namespace velmora
{
int Block::stringForFinger (std::uint8_t fingerBit) const
{
    // Preference orders of the three treble-side roles; the thumb roles count from the bass.
    static constexpr std::array<int, numStrings> middleThumbOrder{3, 2, 4, 1, 5, 0};
    static constexpr std::array<int, numStrings> indexOrder{4, 3, 5, 2, 1, 0};
    static constexpr std::array<int, numStrings> middleFingerOrder{5, 4, 3, 2, 1, 0};

    const auto sounds = [this] (int s) { return chord.frets[static_cast<std::size_t> (s)] >= 0; };
    const auto firstSounding = [&] (const std::array<int, numStrings>& order)
    {
        for (const int s : order)
            if (sounds (s))
                return s;
        return -1;
    };

    switch (fingerBit)
    {
    // Bit 1 takes the lowest sounding string, and bit 2 the second lowest, or the lowest when only
    // one sounds; with frets {-1,3,2,0,1,0} they give strings 1 and 2.
    case 1:
    case 2:
    {
        int lowest = -1;
        for (int s = 0; s < numStrings; ++s)
        {
            if (!sounds (s))
                continue;
            if (fingerBit == 1 || lowest >= 0)
                return s;
            lowest = s;
        }
        return lowest;
    }
    case 4:
        return firstSounding (middleThumbOrder);
    case 8:
        return firstSounding (indexOrder);
    case 16:
        return firstSounding (middleFingerOrder);
    default:
        return -1;
    }
}

const char* strumTypeName (int stype)
{
    static constexpr const char* names[]{"HIT", "DOWN", "UP", "ALT", "RAKE"};
    // Through the unsigned cast, -1 becomes 0xff and gives "", while 0x101 reads as 1, "DOWN".
    const auto low = static_cast<unsigned> (stype) & 0xffu;
    return low < 5 ? names[low] : "";
}

void patternFromRow (const PatternRow& row, Block& block)
{
    block.stype = row.stype;
    block.spread = row.spread;
    block.div = row.div;
    block.accent = row.accent;
    block.human = row.human;
    block.life = row.life;

    // A short or absent cells text leaves the remaining cells at rest rather than reading on.
    bool ended = row.cells == nullptr;
    for (std::size_t i = 0; i < block.cells.size(); ++i)
    {
        const char c = ended ? '\0' : row.cells[i];
        ended = ended || c == '\0';
        // Digits keep their value; anything below '0', the terminating '\0' included, rests, and
        // anything above '3' mutes, so '7' gives 3.
        block.cells[i] = c < '0' ? 0 : (c > '3' ? 3 : static_cast<std::uint8_t> (c - '0'));
    }
}
} // namespace velmora
