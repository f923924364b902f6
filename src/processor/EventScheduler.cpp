/*
 * Turns a loop-able stream of blocks into sample-offset note events for one audio window, without
 * keeping state between calls. schedule validates the inputs, works out the beats to emit and a
 * wider range of nominal times whose shifted events could land in them, then walks each loop cycle
 * and block in that range. For each block it adds a boundary event and hands off to Pass, which
 * plays the block either as a strum pattern or as a finger-picking roll. Per-stroke hashes of
 * cycle, block and index drive every random timing and velocity draw, and a visit budget and the
 * list's capacity stop every walk.
 */
#include "processor/EventScheduler.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace velmora
{
namespace
{
// Larger counts cannot be stepped through exactly in double arithmetic.
constexpr double largestExactIndex = 4503599627370496.0; // 2^52

// Nominal times (cells, roll steps, block starts) visited in one call at most. A real window
// visits a few hundred; only absurd spreads, delays or lengths read from outside reach this,
// and then the call must still end promptly on the audio thread.
constexpr int maxVisits = 1 << 16;

// Time tolerance of the window edges: an event on a window's end belongs to the next window.
constexpr double edgeTolerance = 1e-9;
// A block-relative time within a millionth of a beat of a whole beat counts as on the beat for
// accents.
constexpr double onBeatTolerance = 1e-6;
constexpr double lengthTolerance = 1e-9;

// The usable block count: a count that goes negative as an int, or exceeds Stream::maxBlocks, is
// clamped into 0..maxBlocks before it indexes blocks.
int songLength (const Stream& stream)
{
    return std::clamp (static_cast<int> (stream.count), 0, Stream::maxBlocks);
}

bool isOnBeat (double beatsIntoBlock)
{
    return std::abs (beatsIntoBlock - std::round (beatsIntoBlock)) < onBeatTolerance;
}

// Keeps a velocity inside [lowest, 1]; a value that is not a number falls to the lowest.
float boundedVelocity (double velocity, double lowest)
{
    return static_cast<float> (velocity >= lowest ? std::min (velocity, 1.0) : lowest);
}

// The state one schedule call shares between its strum and roll walks.
struct Pass
{
    const Stream& stream;
    NoteEventList& events;
    double windowStart;
    double windowEnd;
    double samplesPerBeat;
    double beatsPerMs;
    double earlierBeatsPerMs; // the conversion of the block that ended at windowStart
    int blockLength;
    double emitStart; // g: the earliest time emitted
    // lo and hi bound the nominal times visited: the emitted span widened on both sides by the
    // largest shift an event can get, so events pushed into the window from outside it are still
    // found.
    double lo;
    double hi;
    // Every block and every cell or roll step visited costs one visit, shared by all cycles and
    // blocks of the call.
    int visitsLeft = maxVisits;

    // Once true, every loop of the call stops, leaving the events found so far.
    bool finished() const { return events.isFull() || visitsLeft <= 0; }

    bool emits (double t) const { return t >= emitStart - edgeTolerance && t < windowEnd - edgeTolerance; }

    // An event placed ms milliseconds off its nominal time: a block decides whether it is due by
    // the tempo that block runs at, so the block before this one, at another tempo, decided
    // with its own conversion. Judged by that one at the window's start and by this one at its
    // end, each event falls in exactly one of two adjacent windows. The time to place it at.
    std::optional<double> emitsShifted (double nominal, double ms, bool firstCycle) const
    {
        // t is the time by this block's tempo and decides the window's end; earlier, by the
        // preceding block's tempo, decides its start.
        double t = nominal + ms * beatsPerMs;
        double earlier = nominal + ms * earlierBeatsPerMs;
        // In the song's first cycle nothing is placed before beat 0, so early strings of a strum
        // on the very first beat are pulled onto it.
        if (firstCycle)
        {
            t = std::max (0.0, t);
            earlier = std::max (0.0, earlier);
        }
        if (earlier >= emitStart - edgeTolerance && t < windowEnd - edgeTolerance)
            return t;
        return std::nullopt;
    }

    // For example windowStart 10, t 10.5 and 22050 samples per beat give sample 11025.
    std::int32_t offsetOf (double t) const
    {
        // The same tolerance as the window edges: a time that rounding left a hair before a sample
        // lands on that sample, however the song is cut into blocks.
        const double sample = std::floor ((t - windowStart + edgeTolerance) * samplesPerBeat);
        // Times before windowStart (events replayed from emitFrom) and NaN land on sample 0; the
        // result is also capped at the last sample of the block.
        if (!(sample > 0.0))
            return 0;
        return static_cast<std::int32_t> (std::min (sample, static_cast<double> (blockLength - 1)));
    }

    void add (double t, NoteEvent::Type type, float velocity = 0.0f)
    {
        NoteEvent event;
        event.offset = offsetOf (t);
        event.type = type;
        event.velocity = velocity;
        events.add (event);
    }

    void addPluck (double t, int string, const Block& block, float velocity)
    {
        NoteEvent event;
        event.offset = offsetOf (t);
        event.type = NoteEvent::pluck;
        event.string = static_cast<std::uint8_t> (string);
        // The pitch is the open string's pitch raised by the chord's fret on that string.
        event.note = static_cast<std::uint8_t> (openStringPitch[static_cast<std::size_t> (string)] +
                                                block.chord.frets[static_cast<std::size_t> (string)]);
        event.velocity = velocity;
        event.life = block.life;
        events.add (event);
    }

    // The first index whose nominal time can reach lo, so long blocks are not walked from their
    // start; -1 when the index is too large to step through.
    static std::int64_t firstIndex (double lo, double blockStart, double interval, double swingShift)
    {
        // Stepping back by the swing shift and one extra index keeps a swung or earlier cell that
        // still reaches lo from being skipped. For example lo three beats into the block, interval
        // 0.5 and swingShift 0.25 give floor(6 - 0.25 - 1) = 4. A NaN also fails the next test and
        // gives -1; a negative result starts at 0.
        const double first = std::floor ((lo - blockStart) / interval - swingShift - 1.0);
        if (!(first < largestExactIndex))
            return -1;
        return first > 0.0 ? static_cast<std::int64_t> (first) : 0;
    }

    void scheduleCells (const Block& block, std::uint32_t cycle, std::uint32_t blockIndex, bool firstCycle,
                        double blockStart, float swing)
    {
        // A block divides into sixteenth cells only when div is 16; any other value means eighths.
        const bool sixteenths = block.div == 16;
        const double cellLength = sixteenths ? 0.25 : 0.5;
        const std::uint64_t patternLength = sixteenths ? 16 : 8;

        // The sounding strings, those with a fret of 0 or more, in ascending index; strums walk
        // this list forwards or backwards.
        std::array<int, numStrings> order{};
        int sounding = 0;
        for (int s = 0; s < numStrings; ++s)
            if (block.chord.frets[static_cast<std::size_t> (s)] >= 0)
                order[static_cast<std::size_t> (sounding++)] = s;

        // The most a swung cell can move, in cells, either way.
        const double swingShift = std::abs (static_cast<double> (swing)) * 0.5;
        const std::int64_t first = firstIndex (lo, blockStart, cellLength, swingShift);
        if (first < 0)
            return;

        for (std::int64_t n = first; !finished(); ++n)
        {
            const double intoBlock = static_cast<double> (n) * cellLength;
            // The walk ends at the block's length or once even the earliest swung time of the cell
            // is at or past hi.
            if (!(intoBlock < block.beats - lengthTolerance) || blockStart + intoBlock - swingShift * cellLength >= hi)
                break;
            --visitsLeft;

            const bool odd = (n & 1) != 0;
            // Only odd cells swing, by up to half a cell; a negative swing pulls them earlier.
            const double nominal = blockStart + intoBlock + (odd ? swing * cellLength * 0.5 : 0.0);
            if (nominal < lo || nominal >= hi)
                continue;

            // The pattern repeats every 16 or 8 cells through a block of any length.
            const auto cell = block.cells[static_cast<std::size_t> (static_cast<std::uint64_t> (n) % patternLength)];
            // A mute plays at its nominal time with no spread or random delay: it chokes every
            // string and adds a pick noise.
            if (cell == Block::mute)
            {
                if (emits (nominal))
                {
                    add (nominal, NoteEvent::chokeAll);
                    add (nominal, NoteEvent::pickNoise, 0.6f);
                }
                continue;
            }
            // Only down and up strokes pluck strings, and only when the chord sounds at least one
            // string.
            if ((cell != Block::downStroke && cell != Block::upStroke) || sounding == 0)
                continue;

            bool upward = false;
            double spread = block.spread;
            // hit sounds all strings together; up always strums from the last sounding string;
            // alternate and rake strum upward on up-stroke cells; rake caps the spread at 12 ms;
            // any other type strums downward with the block's spread.
            switch (block.stype)
            {
            case Block::hit:
                spread = 0.0;
                break;
            case Block::up:
                upward = true;
                break;
            case Block::alternate:
                upward = cell == Block::upStroke;
                break;
            case Block::rake:
                upward = cell == Block::upStroke;
                spread = std::min (spread, 12.0);
                break;
            default:
                break;
            }

            const double accent = block.accent;
            const double human = block.human;
            // On-beat strokes are raised and off-beat ones lowered by the accent: with accent 0.5
            // the base is 1.11 × 0.78 = 0.8658 on the beat and 0.89 × 0.78 = 0.6942 off it.
            double baseVelocity = (isOnBeat (intoBlock) ? 1.0 + 0.22 * accent : 1.0 - 0.22 * accent) * 0.78;
            if (block.stype == Block::alternate && cell == Block::upStroke)
                baseVelocity *= 0.88;

            // The same cycle, block and cell always give the same hash, so the draws below repeat
            // however the song is cut into windows.
            const auto hash = EventScheduler::mix (cycle, blockIndex, static_cast<std::uint32_t> (n));
            // The whole stroke varies by up to 0.8% per unit of human, drawn with purpose 99 so it
            // does not share a draw with the per-string ones.
            const double strokeVelocity =
                baseVelocity * (1.0 + human * 0.008 * (2.0 * EventScheduler::random (hash, 99) - 1.0));

            if (block.stype == Block::rake && emits (nominal))
                add (nominal, NoteEvent::pickNoise, 0.08f);

            // position runs 0 to 1 in the order the strings are struck, and the spread is centred
            // on the nominal time: four strings at 20 ms spread fall at -10, -3.33, +3.33 and +10
            // ms, each plus a random delay of up to human ms.
            for (int j = 0; j < sounding; ++j)
            {
                const int s = order[static_cast<std::size_t> (upward ? sounding - 1 - j : j)];
                const auto su = static_cast<std::uint32_t> (s);
                const double position = sounding >= 2 ? static_cast<double> (j) / (sounding - 1) : 0.0;
                const double spreadTerm = sounding >= 2 ? (position - 0.5) * spread : 0.0;

                const auto t = emitsShifted (nominal, EventScheduler::random (hash, su) * human + spreadTerm, firstCycle);
                if (!t)
                    continue;

                // Strings struck later in the stroke sound louder, from 0.9 to 1.1 of the stroke
                // velocity, with a further jitter of up to 0.3% per unit of human.
                const double growth = sounding >= 2 ? 0.9 + 0.2 * position : 0.9;
                const double jitter = 1.0 + (2.0 * EventScheduler::random (hash, su + 32) - 1.0) * human * 0.003;
                addPluck (*t, s, block, boundedVelocity (strokeVelocity * growth * jitter, 0.0));
            }
        }
    }

    void scheduleRoll (const Block& block, std::uint32_t cycle, std::uint32_t blockIndex, bool firstCycle,
                       double blockStart, const RollSettings& roll)
    {
        const double step = roll.step;
        // A roll pattern is 6 steps when len is 6 and 8 otherwise.
        const std::uint64_t rollLength = roll.len == 6 ? 6 : 8;
        const double swing = roll.swing;
        const double accent = roll.accent;
        const double human = roll.human;

        // The string each of the five fingers plays in this block, from its one-bit finger mask; a
        // negative result means the finger plays nothing.
        std::array<int, 5> fingerString{};
        for (std::size_t i = 0; i < fingerString.size(); ++i)
            fingerString[i] = block.stringForFinger (static_cast<std::uint8_t> (1u << i));

        const double swingShift = std::abs (swing) * 0.5;
        const std::int64_t first = firstIndex (lo, blockStart, step, swingShift);
        if (first < 0)
            return;

        // The same walk as the strum cells, stepping by roll steps and swinging odd steps by up to
        // half a step.
        for (std::int64_t k = first; !finished(); ++k)
        {
            const double intoBlock = static_cast<double> (k) * step;
            if (!(intoBlock < block.beats - lengthTolerance) || blockStart + intoBlock - swingShift * step >= hi)
                break;
            --visitsLeft;

            const bool odd = (k & 1) != 0;
            const double nominal = blockStart + intoBlock + (odd ? swing * step * 0.5 : 0.0);
            if (nominal < lo || nominal >= hi)
                continue;

            // Each step's mask has one bit per finger; an empty mask plays nothing.
            const unsigned mask = roll.steps[static_cast<std::size_t> (static_cast<std::uint64_t> (k) % rollLength)];
            if (mask == 0)
                continue;

            const double beatTerm = isOnBeat (intoBlock) ? 0.6 : -0.4;
            const auto hash = EventScheduler::mix (cycle, blockIndex, static_cast<std::uint32_t> (k));
            // Bits of strings already plucked in this step, so two fingers mapped to one string
            // pluck it once.
            unsigned taken = 0;

            for (std::size_t i = 0; i < fingerString.size(); ++i)
            {
                const int s = fingerString[i];
                if (((mask >> i) & 1u) == 0 || s < 0 || ((taken >> s) & 1u) != 0)
                    continue;
                taken |= 1u << s;

                const auto su = static_cast<std::uint32_t> (s);
                const double fingerTerm = i < 2 ? 1.0 : 0.0; // the two bass thumb positions
                // With accent 0.5 an on-beat thumb note is 1.16 × 0.74 = 0.8584 and an off-beat
                // finger note 0.96 × 0.74 = 0.7104, before a jitter of up to 0.6% per unit of
                // human; the result is kept at 0.05 or more.
                const double velocity = (1.0 + accent * 0.2 * (beatTerm + fingerTerm)) * 0.74 *
                                        (1.0 + (2.0 * EventScheduler::random (hash, su + 64) - 1.0) * human * 0.006);

                // Roll notes get only a random delay of up to human ms, no spread.
                if (const auto t = emitsShifted (nominal, EventScheduler::random (hash, su + 16) * human, firstCycle))
                    addPluck (*t, s, block, boundedVelocity (velocity, 0.05));
            }
        }
    }
};
} // namespace

// Applies the same hit and rake rules as scheduleCells, so the reach bounds every string's offset:
// a centred spread moves a string at most half the spread, and the random delay stays under human.
float maxStrumSpread (const Stream& stream)
{
    float widest = 0.0f;
    for (int i = 0; i < songLength (stream); ++i)
    {
        const auto& block = stream.blocks[static_cast<std::size_t> (i)];
        float spread = block.spread;
        if (block.stype == Block::hit)
            spread = 0.0f;
        else if (block.stype == Block::rake)
            spread = std::min (spread, 12.0f);

        // A value that is not a number places no string anywhere, so it widens nothing.
        if (const float reach = spread + block.human; reach > widest)
            widest = reach;
    }
    return widest;
}

void EventScheduler::schedule (const Stream& stream, double windowStart, double windowEnd, double samplesPerBeat,
                               double sampleRate, int blockLength, NoteEventList& events, float swing,
                               const RollSettings* roll, double emitFrom, double playedUntil,
                               double earlierSamplesPerBeat)
{
    // Cleared first, so every early return leaves an empty list.
    events.count = 0;

    const int count = songLength (stream);
    if (count == 0 || !(samplesPerBeat > 0.0) || blockLength < 1)
        return;

    const double cycleLength = stream.totalBeats();
    if (!(cycleLength > 0.0) || !std::isfinite (cycleLength))
        return;

    // For example 48 kHz at 24000 samples per beat gives 0.002 beats per millisecond.
    const double beatsPerMs = sampleRate / (samplesPerBeat * 1000.0);
    const double earlierBeatsPerMs =
        earlierSamplesPerBeat > 0.0 ? sampleRate / (earlierSamplesPerBeat * 1000.0) : beatsPerMs;
    // The margin uses the faster of the two conversions so it covers events judged by either
    // tempo.
    const double widerBeatsPerMs = std::max (beatsPerMs, earlierBeatsPerMs);
    // A step of 0.001 beats or less turns the roll off.
    const bool rollOn = roll != nullptr && roll->on && roll->step > 0.001f;

    // The strum reach in beats plus the largest swing move of an eighth cell, |swing| × 0.5 × 0.5
    // beats.
    double margin = maxStrumSpread (stream) * widerBeatsPerMs + std::abs (static_cast<double> (swing)) * 0.25 + 1e-6;
    if (rollOn)
    {
        const double rollMargin = std::abs (static_cast<double> (roll->swing)) * 0.5 * roll->step +
                                  static_cast<double> (roll->human) * widerBeatsPerMs + 1e-6;
        if (!std::isfinite (rollMargin))
            return;
        margin = std::max (margin, rollMargin);
    }

    // emitFrom counts only when it lies in [0, windowStart); a playedUntil past windowStart then
    // moves the start forward to it, never past windowEnd.
    double emitStart = emitFrom >= 0.0 && emitFrom < windowStart ? emitFrom : windowStart;
    if (playedUntil > windowStart)
        emitStart = std::min (playedUntil, windowEnd);
    // All of it played before: judged at the earlier tempo, an event could still look due.
    if (emitStart >= windowEnd - edgeTolerance)
        return;
    const double lo = emitStart - margin;
    const double hi = windowEnd + margin;
    if (!std::isfinite (margin) || !std::isfinite (lo) || !std::isfinite (hi) || !std::isfinite (windowStart))
        return;

    // The loop cycles whose span meets [lo, hi): with 16-beat cycles, lo 31.9 and hi 32.3 visit
    // cycles 1 and 2. A stream that does not loop visits only cycle 0.
    double firstCycle = std::max (0.0, std::floor (lo / cycleLength));
    double lastCycle = std::floor (hi / cycleLength);
    if (stream.loop == 0)
        lastCycle = std::min (lastCycle, 0.0);
    if (!(firstCycle <= lastCycle) || !(lastCycle < largestExactIndex))
        return;

    Pass pass{stream, events, windowStart, windowEnd, samplesPerBeat, beatsPerMs, earlierBeatsPerMs, blockLength, emitStart, lo, hi};

    const auto lastCycleIndex = static_cast<std::int64_t> (lastCycle);
    for (auto w = static_cast<std::int64_t> (firstCycle); w <= lastCycleIndex && !pass.finished(); ++w)
    {
        const auto cycle = static_cast<std::uint32_t> (w);
        // Each cycle's start is recomputed from its index, so rounding from summing block lengths
        // does not carry into the next cycle.
        double blockStart = static_cast<double> (w) * cycleLength;

        for (int c = 0; c < count && !pass.finished(); ++c)
        {
            const auto& block = stream.blocks[static_cast<std::size_t> (c)];
            const double blockEnd = blockStart + block.beats;
            --pass.visitsLeft;

            // Blocks that end before lo cost a visit but only advance the start; blocks are in
            // time order, so the first one starting at or after hi ends the cycle.
            if (blockEnd <= lo)
            {
                blockStart = blockEnd;
                continue;
            }
            if (blockStart >= hi)
                break;

            // Every block start except the song's very first marks a boundary: the preceding
            // block, wrapping to the last one at a cycle's start, either chokes all strings or
            // signals a chord change.
            const bool hasPrevious = c > 0 || w >= 1;
            if (hasPrevious && pass.emits (blockStart))
            {
                const auto& previous = stream.blocks[static_cast<std::size_t> (c > 0 ? c - 1 : count - 1)];
                pass.add (blockStart, previous.choke != 0 ? NoteEvent::chokeAll : NoteEvent::chordChange);
            }

            // A roll, when on, replaces the strum pattern for every block.
            if (rollOn)
                pass.scheduleRoll (block, cycle, static_cast<std::uint32_t> (c), w == 0, blockStart, *roll);
            else
                pass.scheduleCells (block, cycle, static_cast<std::uint32_t> (c), w == 0, blockStart, swing);

            blockStart = blockEnd;
        }
    }
}
} // namespace velmora
