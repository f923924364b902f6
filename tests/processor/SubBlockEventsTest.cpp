/*
 * Tests for extractSubBlockEvents, which takes a list of NoteEvents and fills a SubBlockEvents
 * with those whose offset falls in a window given by a start and a length. It makes offsets
 * relative to the window start, doubles them when oversampled, and transposes notes with a clamp
 * to 0..127. It also sets summary fields: whether a note starts, whether a release happens, the
 * highest pluck velocity and each string's absolute start offset. Each call clears the output
 * before filling it. Events beyond the capacity are not stored but still feed the summary.
 */
#include "processor/SubBlockEvents.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using velmora::NoteEvent;
using velmora::SubBlockEvents;

NoteEvent event (int offset, std::uint8_t type, std::uint8_t string, int note, float velocity)
{
    NoteEvent e;
    e.offset = offset;
    e.type = type;
    e.string = string;
    e.note = (std::uint8_t) note;
    e.velocity = velocity;
    // life is fixed so that a whole expected event can be compared field by field with the event
    // handed on.
    e.life = 0.25f;
    return e;
}

// One event against the sub-block [64, 128).
struct OneEventCase
{
    const char* what;
    NoteEvent in;
    int transpose;
    bool oversampled;
    int count;        // events handed to the voices
    int note;         // their note and offset, when handed on
    int offset;
    bool noteOn;
    bool release;
    float highest;
    int stringStart;  // noteStart of the event's string (-1 also for strings 6 and up)
};

TEST (SubBlockEvents, EachEventKindAgainstTheWindow)
{
    // Traced for the first case: 70 - 64 = 6, doubled to 12 when oversampled and left at 6 when
    // not, while noteStart keeps the absolute 70. 127 gives (127 - 64) * 2 = 126, and 63 and 128
    // fall outside the window. Only plucks set noteOn, the highest velocity and noteStart.
    // chokeAll sets only release. pickNoise and chordChange are handed on but set none of these,
    // even with a string and a velocity.
    const OneEventCase cases[] = {
        { "pluck, doubled offset", event (70, NoteEvent::pluck, 2, 60, 0.5f), 0, true, 1, 60, 12, true, false, 0.5f, 70 },
        { "pluck, host-rate offset", event (70, NoteEvent::pluck, 2, 60, 0.5f), 0, false, 1, 60, 6, true, false, 0.5f, 70 },
        { "first sample", event (64, NoteEvent::pluck, 0, 40, 0.3f), 0, true, 1, 40, 0, true, false, 0.3f, 64 },
        { "last sample", event (127, NoteEvent::pluck, 0, 40, 0.3f), 0, true, 1, 40, 126, true, false, 0.3f, 127 },
        { "before the window", event (63, NoteEvent::pluck, 0, 40, 0.3f), 0, true, 0, 0, 0, false, false, -1.0f, -1 },
        { "after the window", event (128, NoteEvent::pluck, 0, 40, 0.3f), 0, true, 0, 0, 0, false, false, -1.0f, -1 },
        { "transposed up", event (80, NoteEvent::pluck, 1, 60, 0.5f), 12, true, 1, 72, 32, true, false, 0.5f, 80 },
        { "clamped at 127", event (80, NoteEvent::pluck, 1, 125, 0.5f), 12, true, 1, 127, 32, true, false, 0.5f, 80 },
        { "clamped at 0", event (80, NoteEvent::pluck, 1, 3, 0.5f), -12, true, 1, 0, 32, true, false, 0.5f, 80 },
        { "string past the sixth", event (80, NoteEvent::pluck, 6, 60, 0.5f), 0, true, 1, 60, 32, true, false, 0.5f, -1 },
        { "choke", event (90, NoteEvent::chokeAll, 0, 0, 0.0f), 0, true, 1, 0, 52, false, true, -1.0f, -1 },
        { "pick noise", event (90, NoteEvent::pickNoise, 0, 0, 0.8f), 0, true, 1, 0, 52, false, false, -1.0f, -1 },
        { "chord change", event (90, NoteEvent::chordChange, 3, 50, 0.8f), 0, true, 1, 50, 52, false, false, -1.0f, -1 },
    };
    // A single output is reused by every case, which relies on each call clearing it first.
    SubBlockEvents out;
    for (const auto& c : cases)
    {
        velmora::extractSubBlockEvents (&c.in, 1, 64, 64, c.transpose, c.oversampled, out);
        SCOPED_TRACE (c.what);
        ASSERT_EQ (out.count, c.count);
        EXPECT_EQ (out.noteOn, c.noteOn);
        EXPECT_EQ (out.release, c.release);
        EXPECT_EQ (out.highestVelocity, c.highest);
        for (int s = 0; s < SubBlockEvents::numStrings; ++s)
            EXPECT_EQ (out.noteStart[(size_t) s], s == c.in.string ? c.stringStart : -1) << s;
        if (c.count == 1)
        {
            auto expected = c.in;
            expected.note = (std::uint8_t) c.note;
            expected.offset = c.offset;
            EXPECT_EQ (out.events[0], expected);
        }
    }
}

TEST (SubBlockEvents, KeepsListOrderAndTheLastStrikeOfAString)
{
    const std::vector<NoteEvent> in { event (40, NoteEvent::pluck, 4, 59, 0.4f), event (10, NoteEvent::pluck, 4, 64, 0.9f),
                                      event (20, NoteEvent::chokeAll, 0, 0, 0.0f), event (30, NoteEvent::pluck, 5, 64, 0.6f) };
    SubBlockEvents out;
    // The window [0, 64) at host rate holds all four events, so offsets pass through unchanged and
    // in list order rather than sorted by time.
    velmora::extractSubBlockEvents (in.data(), (int) in.size(), 0, 64, 0, false, out);
    ASSERT_EQ (out.count, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (out.events[(size_t) i].offset, in[(size_t) i].offset);
    EXPECT_EQ (out.noteStart[4], 10); // the later one in the list, though earlier in time
    EXPECT_EQ (out.noteStart[5], 30);
    EXPECT_FLOAT_EQ (out.highestVelocity, 0.9f);
    EXPECT_TRUE (out.release);

    // The next call starts afresh.
    velmora::extractSubBlockEvents (in.data(), (int) in.size(), 64, 64, 0, false, out);
    EXPECT_EQ (out.count, 0);
    EXPECT_FALSE (out.noteOn || out.release);
    EXPECT_EQ (out.highestVelocity, -1.0f);
    EXPECT_EQ (out.noteStart[4], -1);
}

TEST (SubBlockEvents, EventsPastTheCapacityAreNotRenderedButStillCount)
{
    // The buffer is filled to capacity with pick noise, so the pluck and the choke that follow do
    // not fit.
    std::vector<NoteEvent> in ((size_t) SubBlockEvents::capacity, event (5, NoteEvent::pickNoise, 0, 0, 0.1f));
    in.push_back (event (7, NoteEvent::pluck, 3, 55, 0.95f));
    in.push_back (event (8, NoteEvent::chokeAll, 0, 0, 0.0f));
    SubBlockEvents out;
    velmora::extractSubBlockEvents (in.data(), (int) in.size(), 0, 64, 0, true, out);
    // The stored events stop at capacity, yet the pluck and choke past it still set noteOn,
    // release, the 0.95 velocity and string 3's start at 7.
    EXPECT_EQ (out.count, SubBlockEvents::capacity);
    EXPECT_EQ (out.events[(size_t) SubBlockEvents::capacity - 1].type, NoteEvent::pickNoise);
    EXPECT_TRUE (out.noteOn);
    EXPECT_TRUE (out.release);
    EXPECT_FLOAT_EQ (out.highestVelocity, 0.95f);
    EXPECT_EQ (out.noteStart[3], 7);
}
} // namespace
