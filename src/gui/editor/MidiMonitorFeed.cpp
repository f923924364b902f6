/*
 * Gives each monitor callback a lambda that holds only a pointer to the processor, so every call
 * reads the atomic per-string values as they are at that moment rather than a copy; the string
 * index is checked before any array is read.
 */
#include "gui/editor/MidiMonitorFeed.h"

#include "gui/look/MidiMonitor.h"
#include "processor/VelmoraProcessor.h"

namespace
{
bool isString (int s)
{
    return s >= 0 && s < MidiMonitor::kStrings;
}
} // namespace

void connectMidiMonitor (MidiMonitor& monitor, const VelmoraProcessor& processor)
{
    const auto* p = &processor;
    monitor.noteOf = [p] (int s) { return isString (s) ? (int) p->monitorNote[(size_t) s].load (std::memory_order_relaxed) : -1; };
    monitor.velocityOf = [p] (int s) { return isString (s) ? (int) p->monitorVelocity[(size_t) s].load (std::memory_order_relaxed) : 0; };
    monitor.channelOf = [p] (int s) { return isString (s) ? (int) p->monitorChannel[(size_t) s].load (std::memory_order_relaxed) : 0; };
    monitor.ageOf = [p] (int s)
    {
        if (!isString (s))
            return -1.0f;
        const auto started = p->lastNoteSample[(size_t) s].load (std::memory_order_relaxed);
        const double rate = p->getSampleRate();
        // No note on this string yet (negative start) or no sample rate yet gives -1, which also
        // avoids dividing by zero; otherwise the age is elapsed samples over the rate, e.g. 24000
        // samples at 48000 Hz is 0.5 s.
        if (started < 0 || rate <= 0.0)
            return -1.0f;
        return (float) ((double) (p->sampleCounter.load (std::memory_order_relaxed) - started) / rate);
    };
}
