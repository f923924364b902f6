#pragma once

#include "processor/ChordVoicing.h"
#include "processor/EventScheduler.h"
#include "processor/StartingSong.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace velmora::test
{
using velmora::startingSong;

// The first factory roll at the roll parameters' defaults (1/16 steps, 50 % accent, 4 ms).
inline RollSettings forwardRoll()
{
    RollSettings roll;
    roll.on = true;
    roll.steps = {4, 8, 16, 1, 8, 16, 2, 16};
    roll.len = 8;
    roll.step = 0.25f;
    roll.accent = 0.5f;
    roll.human = 4.0f;
    roll.swing = 0.0f;
    return roll;
}

// An event placed on the absolute sample timeline (its own offset cleared), so events of
// different windows compare.
struct PlacedEvent
{
    std::int64_t sample;
    NoteEvent event;

    bool operator== (const PlacedEvent&) const = default;
    bool operator<(const PlacedEvent& other) const
    {
        if (sample != other.sample)
            return sample < other.sample;
        if (event.type != other.event.type)
            return event.type < other.event.type;
        if (event.string != other.event.string)
            return event.string < other.event.string;
        if (event.note != other.event.note)
            return event.note < other.event.note;
        if (event.velocity != other.event.velocity)
            return event.velocity < other.event.velocity;
        return event.life < other.event.life;
    }
};

struct Timeline
{
    double samplesPerBeat;
    double sampleRate;

    double beatAt (std::int64_t sample) const { return static_cast<double> (sample) / samplesPerBeat; }

    // Schedules the samples [start, start + length) as one audio block and places its events.
    std::vector<PlacedEvent> schedule (const Stream& stream, std::int64_t start, int length, float swing,
                                       const RollSettings* roll, double emitFrom = -1.0) const
    {
        NoteEventList list;
        EventScheduler::schedule (stream, beatAt (start), beatAt (start + length), samplesPerBeat, sampleRate, length,
                                  list, swing, roll, emitFrom);
        std::vector<PlacedEvent> placed;
        for (auto event : list)
        {
            const std::int64_t sample = start + event.offset;
            event.offset = 0;
            placed.push_back ({sample, event});
        }
        return placed;
    }
};
} // namespace velmora::test
