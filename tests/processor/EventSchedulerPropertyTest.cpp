/*
 * A scheduling window must yield the same events whether it is scheduled in one call or split into
 * arbitrary consecutive pieces. randomScenario builds a random stream, optional roll, swing and
 * timeline; randomCuts splits the window length into sorted, distinct pieces; the test schedules
 * both ways, sorts both event lists and compares them. The generator has a fixed seed, so a
 * failure reproduces with the same trial number.
 */
#include "processor/EventScheduler.h"

#include "SchedulerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace velmora
{
namespace
{
// One generated case: the stream and roll to schedule, the timeline that maps samples to beats,
// and the window as a start sample and a length.
struct Scenario
{
    Stream stream;
    bool rollOn = false;
    RollSettings roll;
    float swing = 0.0f;
    test::Timeline timeline{0.0, 0.0};
    std::int64_t start = 0;
    int length = 0;
    // Negative means no emitFrom beat is given; otherwise only the first piece receives it,
    // matching the single whole call.
    double emitFrom = -1.0;
};

Scenario randomScenario (std::mt19937& random)
{
    const auto uniform = [&] (double lo, double hi)
    { return std::uniform_real_distribution<double> (lo, hi) (random); };
    const auto integer = [&] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (random); };
    const auto chance = [&] (double p) { return uniform (0.0, 1.0) < p; };

    Scenario s;
    const int blocks = integer (1, 6);
    for (int b = 0; b < blocks; ++b)
    {
        Block block;
        // About 70% of blocks are voiced from a root, colour and form; the rest get random frets
        // from -1 (muted) to 12, which need not form any known chord.
        if (chance (0.7))
        {
            block.chord.root = static_cast<std::int8_t> (integer (0, 11));
            block.chord.colour = static_cast<std::int8_t> (integer (0, 34));
            block.chord.shape = static_cast<std::int8_t> (integer (0, 5));
            // The result is ignored: a refused voicing leaves the block unchanged, so it keeps its
            // default frets.
            voiceBlock (block);
        }
        else
        {
            for (auto& fret : block.chord.frets)
                fret = static_cast<std::int8_t> (integer (-1, 12));
        }
        // Values run to 5, which strumTypeName gives no name, so an unnamed strum type is
        // scheduled too.
        block.stype = static_cast<std::uint8_t> (integer (0, 5));
        block.spread = static_cast<float> (chance (0.2) ? 0.0 : uniform (0.0, 500.0));
        block.human = static_cast<float> (chance (0.2) ? 0.0 : uniform (0.0, 30.0));
        block.accent = static_cast<float> (uniform (0.0, 1.0));
        block.life = static_cast<float> (uniform (0.0, 1.0));
        block.div = chance (0.5) ? 16 : 8;
        for (auto& cell : block.cells)
            cell = static_cast<std::uint8_t> (integer (0, 3));
        static constexpr float lengths[]{0.5f, 1.0f, 1.5f, 2.0f, 3.0f, 4.0f, 6.0f};
        block.beats = lengths[integer (0, 6)];
        block.choke = chance (0.3) ? 1 : 0;
        s.stream.insertBlock (s.stream.count, block);
    }
    s.stream.loop = chance (0.7) ? 1 : 0;
    s.swing = static_cast<float> (chance (0.4) ? 0.0 : uniform (-1.0, 1.0));

    s.rollOn = chance (0.5);
    if (s.rollOn)
    {
        s.roll.on = true;
        for (auto& step : s.roll.steps)
            step = static_cast<std::uint8_t> (integer (0, 31));
        s.roll.len = chance (0.5) ? 6 : 8;
        static constexpr float stepLengths[]{0.5f, 0.25f, 1.0f / 3.0f, 1.0f / 6.0f};
        s.roll.step = stepLengths[integer (0, 3)];
        s.roll.accent = static_cast<float> (uniform (0.0, 1.0));
        s.roll.human = static_cast<float> (uniform (0.0, 30.0));
        s.roll.swing = static_cast<float> (chance (0.4) ? 0.0 : uniform (-1.0, 1.0));
    }

    // Samples per beat a power of two keeps every sample boundary an exact beat position, so
    // the pieces and the whole window see the very same window edges.
    static constexpr double samplesPerBeat[]{8192.0, 16384.0, 32768.0};
    static constexpr double sampleRates[]{44100.0, 48000.0, 96000.0};
    // The three samples-per-beat values and three rates combine independently, giving nine
    // timelines.
    s.timeline = {samplesPerBeat[integer (0, 2)], sampleRates[integer (0, 2)]};

    const double totalBeats = s.stream.totalBeats();
    // The start may lie up to 2.5 stream lengths in, so looping streams are scheduled past their
    // end and non-looping ones past their last block.
    const double startBeat = uniform (0.0, totalBeats * 2.5);
    s.start = static_cast<std::int64_t> (startBeat * s.timeline.samplesPerBeat);
    // Length runs from 64 samples up to two beats' worth.
    s.length = integer (64, static_cast<int> (s.timeline.samplesPerBeat * 2));
    if (chance (0.3))
        s.emitFrom = std::max (0.0, s.timeline.beatAt (s.start) - uniform (0.0, 1.0));
    return s;
}

std::vector<int> randomCuts (std::mt19937& random, int length)
{
    const int pieces = std::uniform_int_distribution<int> (1, 12) (random);
    // 0 and the length are always edges; up to 11 inner cuts are drawn between them, then sorted
    // and de-duplicated so no piece is empty.
    std::vector<int> cuts{0, length};
    for (int i = 1; i < pieces; ++i)
        cuts.push_back (std::uniform_int_distribution<int> (1, length - 1) (random));
    std::sort (cuts.begin(), cuts.end());
    cuts.erase (std::unique (cuts.begin(), cuts.end()), cuts.end());
    return cuts;
}
} // namespace

TEST (EventSchedulerProperty, CuttingAWindowIntoBlocksNeitherLosesNorRepeatsEvents)
{
    std::mt19937 random (20261213);
    // checked counts the trials actually compared; withEvents counts those whose whole window held
    // at least one event.
    int checked = 0;
    int withEvents = 0;

    for (int trial = 0; trial < 3000; ++trial)
    {
        const auto s = randomScenario (random);
        const RollSettings* roll = s.rollOn ? &s.roll : nullptr;

        auto whole = s.timeline.schedule (s.stream, s.start, s.length, s.swing, roll, s.emitFrom);
        // A whole window that reaches the list's capacity may have lost events, so it cannot be
        // compared with the pieces and is skipped.
        if (whole.size() >= static_cast<std::size_t> (NoteEventList::capacity))
            continue;

        const auto cuts = randomCuts (random, s.length);
        std::vector<test::PlacedEvent> pieces;
        for (std::size_t i = 0; i + 1 < cuts.size(); ++i)
        {
            // Each piece starts at s.start plus its cut, so the pieces together cover exactly the
            // whole window.
            const auto part = s.timeline.schedule (s.stream, s.start + cuts[i], cuts[i + 1] - cuts[i], s.swing, roll,
                                                   i == 0 ? s.emitFrom : -1.0);
            pieces.insert (pieces.end(), part.begin(), part.end());
        }

        // Sorting makes the comparison ignore the order the calls produced events in, so only the
        // set of events with their repeats is compared.
        std::sort (whole.begin(), whole.end());
        std::sort (pieces.begin(), pieces.end());
        ASSERT_EQ (pieces, whole) << "trial " << trial << ": " << cuts.size() - 1 << " pieces, roll " << s.rollOn
                                  << ", loop " << int (s.stream.loop) << ", start " << s.start << ", length "
                                  << s.length << ", emitFrom " << s.emitFrom;
        ++checked;
        withEvents += whole.empty() ? 0 : 1;
    }

    // The scenarios must exercise something: most windows hold events.
    EXPECT_GT (checked, 2500);
    EXPECT_GT (withEvents, checked / 2);
}
} // namespace velmora
