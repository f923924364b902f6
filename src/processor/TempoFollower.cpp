/*
 * Turns timestamped MIDI clock messages into a tick period and a phase anchor from which beatAt
 * predicts the beat at any time. handleClockMessage keeps the song position and start and stop
 * state, and hands each tick to onTick. onTick keeps a ring of tick times, fits the period by
 * least squares, measures each tick's phase error and moves the anchor. A run of consistently late
 * ticks is read as dropped ticks and added back to the tick count. Song position, start, or a long
 * gap between ticks sets resync, which restarts the history and snaps the anchor on the next tick.
 */
#include "processor/TempoFollower.h"

#include <cmath>

namespace
{
// A fitted period outside this range (about 12.5 to 5000 beats per minute) is noise.
constexpr double minPeriodMs = 0.5;
constexpr double maxPeriodMs = 200.0;

constexpr bool isPlausiblePeriod (double p)
{
    return p > minPeriodMs && p < maxPeriodMs;
}
} // namespace

void TempoFollower::handleClockMessage (std::uint8_t status, int songPosition, double timeMs)
{
    switch (status)
    {
    case songPositionStatus:
        resync = true;
        // Song position arrives in sixteenth notes, so a value of 16 becomes 4 beats.
        songPositionBeats = songPosition * 0.25;
        // Ticks after a song position count from it: a host that locates while stopped and then
        // sends continue would otherwise play from the new position plus the ticks of the old run.
        tickCount = -1;
        break;
    case tickStatus:
        onTick (timeMs);
        break;
    case startStatus:
        ++startCount;
        startBeat = songPositionBeats;
        running = true;
        resync = true;
        lostTicks = 0;
        leadPending = true;
        // With tickCount at -1 the next tick becomes tick 0, placed at the song position, and
        // leadPending delays that first anchor by leadMs.
        tickCount = -1;
        break;
    case continueStatus:
        running = true;
        break;
    case stopStatus:
        running = false;
        lostTicks = 0;
        break;
    default:
        break;
    }
}

void TempoFollower::reset()
{
    // startCount, lostTicks, resync and leadMs keep their values.
    leadPending = false;
    anchored = false;
    locked = false;
    running = false;
    historyCount = 0;
    historyIndex = 0;
    errorCount = 0;
    errorIndex = 0;
    suspect = 0;
    suspectCount = 0;
    suspectSum = 0.0;
    suspectFirst = 0.0;
    periodMs = 0.0;
    anchorBeat = 0.0;
    anchorTime = 0.0;
    lastTickTime = 0.0;
    songPositionBeats = 0.0;
    startBeat = 0.0;
    jumpCount = 0;
    tickCount = -1;
}

double TempoFollower::beatAt (double timeMs) const
{
    if (!anchored || periodMs <= 0.0)
        return anchorBeat;
    // Example: at 120 beats per minute periodMs is about 20.83, so 250 ms after the anchor the
    // beat is anchorBeat + 250 / (20.83 * 24), about half a beat on.
    return anchorBeat + (timeMs - anchorTime) / (periodMs * ticksPerBeat);
}

double TempoFollower::fitPeriod (int n) const
{
    if (n < 2)
        return 0.0;
    if (n > historyCount)
        n = historyCount;
    // historyIndex points past the newest entry, so counting n back gives the oldest of the last
    // n; offsets from it keep the sums small.
    const int first = (historyIndex - n + historySize) % historySize;
    const double firstTime = times[first];
    const auto firstTick = ticks[first];
    double sx = 0.0, sy = 0.0, sxy = 0.0, sxx = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const int at = (first + i) % historySize;
        const double x = (double)(ticks[at] - firstTick);
        const double y = times[at] - firstTime;
        sx += x;
        sy += y;
        sxy += x * y;
        sxx += x * x;
    }
    const double denominator = n * sxx - sx * sx;
    // Equal tick indices leave no slope, and the negated test also rejects a NaN.
    if (!(denominator > 0.0))
        return 0.0;
    return (n * sxy - sx * sy) / denominator;
}

double TempoFollower::meanOfRecent() const
{
    if (errorCount == 0)
        return 0.0;
    double sum = 0.0;
    for (int i = 0; i < errorCount; ++i)
        sum += errors[i];
    return sum / errorCount;
}

void TempoFollower::storeError (double e)
{
    errors[errorIndex] = e;
    errorIndex = (errorIndex + 1) % errorSize;
    if (errorCount < errorSize)
        ++errorCount;
}

void TempoFollower::clearErrors()
{
    errorCount = 0;
    errorIndex = 0;
    suspect = 0;
    suspectCount = 0;
}

void TempoFollower::onTick (double t)
{
    const bool wasAnchored = anchored;

    if (anchored && !resync)
    {
        const double sinceLast = t - lastTickTime;
        // Time running backwards, or a gap of more than three periods, means the clock stopped or
        // jumped.
        if (sinceLast < 0.0 || (periodMs > 0.0 && sinceLast > 3.0 * periodMs))
            resync = true;
    }

    if (resync)
    {
        historyCount = 0;
        historyIndex = 0;
        clearErrors();
    }

    ++tickCount;

    if (locked && wasAnchored && !resync && periodMs > 0.0)
    {
        // Positive when the tick comes earlier than the anchor predicts.
        double e = ((double)tickCount / ticksPerBeat + songPositionBeats - beatAt (t)) * ticksPerBeat;
        if (suspect == 0)
        {
            // Example: with recent errors averaging 0.1, a tick at -0.7 differs by -0.8 and opens
            // a suspect run instead of entering the mean.
            if (errorCount >= 3 && e - meanOfRecent() < -0.65)
            {
                // A late tick may mean lost ticks: watch the next few before deciding.
                suspect = 1;
                suspectCount = 1;
                suspectSum = e;
                suspectFirst = e;
            }
            else
            {
                storeError (e);
            }
        }
        else
        {
            ++suspectCount;
            suspectSum += e;
            if (suspectCount >= 4)
            {
                // d is how many ticks later the run sits than the recent mean: mean 0 and errors
                // -2.1, -2.0, -1.9, -2.0 give d = 2, so k = 2 ticks are added back.
                const double d = meanOfRecent() - suspectSum / suspectCount;
                if (std::abs (e - suspectFirst) < 0.5 && d > 0.65 && d < 12.0)
                {
                    // The late ticks agree with each other: whole ticks went missing.
                    const auto k = (std::int64_t)std::llround (d);
                    tickCount += k;
                    lostTicks += (int)k;
                    e += (double)k;
                    // The earlier suspect ticks' history entries shift by k too, so the fit sees
                    // one consistent count; the current tick is stored below with the corrected
                    // count.
                    for (int i = 1; i < suspectCount && i <= historyCount; ++i)
                        ticks[(historyIndex - i + historySize) % historySize] += k;
                }
                suspect = 0;
                suspectCount = 0;
                // The error ring restarts from this tick alone, with or without a correction, so
                // later errors are not compared with a mean from the old count.
                errors[0] = e;
                errorIndex = 1;
                errorCount = 1;
            }
        }
    }
    else
    {
        clearErrors();
    }

    times[historyIndex] = t;
    ticks[historyIndex] = tickCount;
    historyIndex = (historyIndex + 1) % historySize;
    if (historyCount < historySize)
        ++historyCount;

    if (historyCount >= 2)
    {
        const double p = fitPeriod (historyCount);
        if (isPlausiblePeriod (p))
        {
            if (!locked)
            {
                periodMs = p;
            }
            else
            {
                const double recent = historyCount >= 48 ? fitPeriod (48) : 0.0;
                if (historyCount >= 48 && isPlausiblePeriod (recent) && std::abs (recent - periodMs) > 0.015 * periodMs)
                {
                    // A tempo change: follow it at once and forget the ticks of the old tempo.
                    periodMs = recent;
                    // Lowering historyCount drops the older entries from later fits, because
                    // fitPeriod counts back from historyIndex.
                    historyCount = 48;
                }
                else
                {
                    periodMs += (p - periodMs) * 0.03;
                }
            }
            if (historyCount >= 6)
                locked = true;
        }
    }

    const double b = (double)tickCount / ticksPerBeat + songPositionBeats;
    if (anchored && !resync && locked)
    {
        const double q = beatAt (t);
        // More than two ticks off counts as a jump: the anchor snaps to the tick count and
        // jumpCount rises so Transport treats it as a new position.
        if (std::abs (b - q) * ticksPerBeat > 2.0 && suspect == 0)
        {
            anchorBeat = b;
            ++jumpCount;
        }
        else if (suspect == 0)
        {
            anchorBeat = q + (b - q) * 0.15;
        }
        else
        {
            // While a suspect run is open the late ticks leave the phase where the prediction puts
            // it.
            anchorBeat = q;
        }
        anchorTime = t;
    }
    else
    {
        anchorBeat = b;
        // After a start the first anchor is set leadMs later, so the predicted beat trails the
        // ticks by that lead, once per start.
        anchorTime = t + (leadPending ? leadMs : 0.0);
        leadPending = false;
        if (resync)
        {
            ++jumpCount;
            resync = false;
        }
    }

    anchored = true;
    lastTickTime = t;
}
