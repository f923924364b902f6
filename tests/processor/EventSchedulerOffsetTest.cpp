#include "processor/EventScheduler.h"

#include <gtest/gtest.h>

namespace velmora
{
namespace
{
// A block boundary falls on a whole sample. Where a block starts depends on how the host cuts
// the audio, and (beat - start) * samples per beat then lands a rounding error below the whole
// number for many starts: the mark must still land on its own sample.
TEST (EventSchedulerOffsets, AMarkOnAWholeSampleStaysThereWhereverTheWindowStarts)
{
    Stream stream;
    stream.insertBlock (0, Block{});
    stream.insertBlock (1, Block{});
    constexpr double samplesPerBeat = 24000.0;
    const std::int64_t boundary = 4 * 24000;
    for (std::int64_t start = boundary - 511; start <= boundary; ++start)
    {
        NoteEventList events;
        const double windowStart = (double)start / samplesPerBeat;
        EventScheduler::schedule (stream, windowStart, windowStart + 512.0 / samplesPerBeat, samplesPerBeat, 48000.0,
                                  512, events, 0.0f, nullptr);
        int marks = 0;
        for (const auto& e : events)
        {
            if (e.type != NoteEvent::chordChange)
                continue;
            ++marks;
            EXPECT_EQ (e.offset, boundary - start) << "window from sample " << start;
        }
        EXPECT_EQ (marks, 1) << "window from sample " << start;
    }
}
} // namespace
} // namespace velmora
