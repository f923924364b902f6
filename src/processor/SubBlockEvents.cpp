/*
 * Filters a host block's scheduled events down to one sub-block window, summarising them for the
 * modulation sources and copying up to capacity of them, rebased, for the voices.
 */
#include "processor/SubBlockEvents.h"

#include <algorithm>

namespace velmora
{
void extractSubBlockEvents (const NoteEvent* events, int eventCount, int start, int length, int transpose,
                            bool oversampled, SubBlockEvents& out)
{
    out.count = 0;
    out.noteOn = false;
    out.release = false;
    out.highestVelocity = -1.0f;
    out.noteStart.fill (-1);
    for (int e = 0; e < eventCount; ++e)
    {
        auto event = events[e];
        if (event.offset < start || event.offset >= start + length)
            continue;
        event.note = (std::uint8_t) std::clamp ((int) event.note + transpose, 0, 127);
        if (event.type == NoteEvent::chokeAll)
            out.release = true;
        if (event.type == NoteEvent::pluck)
        {
            out.noteOn = true;
            out.highestVelocity = std::max (out.highestVelocity, event.velocity);
            if (event.string < SubBlockEvents::numStrings)
                out.noteStart[event.string] = event.offset;
        }
        if (out.count < SubBlockEvents::capacity)
        {
            // With oversampling, offset 37 in a sub-block starting at 32 becomes (37 - 32) * 2 =
            // 10.
            event.offset = oversampled ? (event.offset - start) * 2 : event.offset - start;
            out.events[(size_t) out.count++] = event;
        }
    }
}
} // namespace velmora
