#pragma once

#include "platform/RealtimeThread.h"

#include <juce_core/juce_core.h>

namespace velmora
{
// Holds a framework spin lock for a scope, taken the way its blocking enter takes it: one
// attempt, 20 more back to back, then a yield of the time slice between attempts. Written out
// here rather than calling the framework's enter, so that the waiting side is compiled with the
// rest of our code and a thread sanitizer sees the lock being taken.
class ScopedSpinLock
{
public:
    explicit ScopedSpinLock (const juce::SpinLock& l) noexcept : lock (l)
    {
        if (lock.tryEnter())
            return;
        for (int attempt = 0; attempt < 20; ++attempt)
            if (lock.tryEnter())
                return;
        while (!lock.tryEnter())
            platform::yieldProcessor();
    }

    ~ScopedSpinLock() { lock.exit(); }

    ScopedSpinLock (const ScopedSpinLock&) = delete;
    ScopedSpinLock& operator= (const ScopedSpinLock&) = delete;

private:
    const juce::SpinLock& lock;
};
} // namespace velmora
