/*
 * Derives the effects chain's inputs from the song and the block's note events: the tones of the
 * chord sounding at a looping beat, and the onsets to follow.
 */
#include "processor/InstrumentFxInputs.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
namespace
{
constexpr std::array<int, 6> openStrings{40, 45, 50, 55, 59, 64};
} // namespace

void chordTonesAt (const Stream& stream, double beat, int transpose, std::array<float, 6>& tones) noexcept
{
    const double length = stream.totalBeats();
    const int count = std::clamp ((int)stream.count, 0, Stream::maxBlocks);
    if (count == 0 || !(length > 0.0) || !std::isfinite (beat))
        return;
    // Wraps the beat into one loop: with a length of 8, beat 9 gives 1 and beat -1 gives 7.
    double p = beat - length * std::floor (beat / length);
    for (int b = 0; b < count; ++b)
    {
        const auto& block = stream.blocks[(size_t)b];
        // Block lengths are subtracted in turn until the remaining position falls inside a block;
        // if it never does, the tones stay as they were.
        if (block.beats > p)
        {
            for (size_t s = 0; s < 6; ++s)
            {
                const int fret = block.chord.frets[s];
                tones[s] = fret < 0 ? -1.0f : (float)(openStrings[s] + fret + transpose);
            }
            return;
        }
        p -= block.beats;
    }
}

void pickOnsets (const NoteEvent* events, int eventCount, std::int64_t blockStart, std::int64_t minGap,
                 std::int64_t& lastOnset, BlockOnsets& out) noexcept
{
    out.count = 0;
    // Note-ons as (offset, list position), sorted: equal offsets keep their list order.
    std::array<std::pair<std::int32_t, std::int32_t>, NoteEventList::capacity> plucks;
    int n = 0;
    for (int e = 0; e < std::min (eventCount, NoteEventList::capacity); ++e)
        if (events[e].type == NoteEvent::pluck)
            plucks[(size_t)n++] = {events[e].offset, e};
    std::sort (plucks.begin(), plucks.begin() + n);

    for (int i = 0; i < n && out.count < BlockOnsets::capacity; ++i)
    {
        const std::int64_t at = blockStart + plucks[(size_t)i].first;
        // With minGap 100 and lastOnset 1000, offsets 50 and 120 in a block starting at 1024 land
        // at 1074 (too close, dropped) and 1144 (kept).
        if (at - lastOnset > minGap)
        {
            lastOnset = at;
            out.offsets[(size_t)out.count++] = plucks[(size_t)i].first;
        }
    }
}
} // namespace velmora
