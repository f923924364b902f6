/*
 * Times EventScheduler::schedule, which fills a reused NoteEventList. Two benchmarks walk the
 * looping starting song in 512-sample windows, either plain or with a forward roll. A third makes
 * one call over a dense 32-beat stream.
 */
#include <benchmark/benchmark.h>

#include "processor/ChordVoicing.h"
#include "processor/EventScheduler.h"
#include "processor/StartingSong.h"

namespace
{
using namespace velmora;

constexpr double samplesPerBeat = 24000.0; // 120 bpm at 48 kHz
constexpr double sampleRate = 48000.0;

RollSettings forwardRoll()
{
    RollSettings roll;
    roll.on = true;
    roll.steps = {4, 8, 16, 1, 8, 16, 2, 16};
    roll.human = 4.0f;
    return roll;
}

// One 512-sample audio block after another through the looping starting song, as in play.
void scheduleTypicalWindow (benchmark::State& state, const RollSettings* roll)
{
    const auto song = startingSong();
    NoteEventList events;
    std::int64_t block = 0;
    for (auto _ : state)
    {
        // At block 0 the window runs from 0 to 512 / 24000 ≈ 0.0213 beats. 1500 blocks × 512 =
        // 768000 samples, which is 32 beats, before the count wraps.
        const double start = static_cast<double> (block * 512) / samplesPerBeat;
        const double end = static_cast<double> ((block + 1) * 512) / samplesPerBeat;
        EventScheduler::schedule (song, start, end, samplesPerBeat, sampleRate, 512, events, 0.2f, roll);
        benchmark::DoNotOptimize (events.count);
        block = (block + 1) % 1500; // 32 beats
    }
}

void scheduleTypicalWindowCells (benchmark::State& state)
{
    scheduleTypicalWindow (state, nullptr);
}

void scheduleTypicalWindowRoll (benchmark::State& state)
{
    const auto roll = forwardRoll();
    scheduleTypicalWindow (state, &roll);
}

// A window long enough that sixteenth strokes on six strings overflow the 512-event list.
void scheduleSaturatedWindow (benchmark::State& state)
{
    // Eight blocks of sixteenths with every cell a down stroke, each playing a six-string chord.
    Stream stream;
    for (int i = 0; i < 8; ++i)
    {
        Block block;
        block.chord.frets = {0, 2, 2, 1, 0, 0};
        block.div = 16;
        block.cells.fill (Block::downStroke);
        block.spread = 60.0f;
        block.human = 8.0f;
        stream.insertBlock (stream.count, block);
    }
    NoteEventList events;
    for (auto _ : state)
    {
        // One window covers the whole stream: 32 beats, passed as 32 × 24000 = 768000 samples.
        EventScheduler::schedule (stream, 0.0, 32.0, samplesPerBeat, sampleRate, 32 * 24000, events, 0.0f, nullptr);
        benchmark::DoNotOptimize (events.count);
    }
    // Reports the count left by the last call, which is the same for every call over this fixed
    // stream.
    state.counters["events"] = events.count;
}
} // namespace

BENCHMARK (scheduleTypicalWindowCells);
BENCHMARK (scheduleTypicalWindowRoll);
BENCHMARK (scheduleSaturatedWindow);
