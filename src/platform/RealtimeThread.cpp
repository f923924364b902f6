/*
 * Thread helpers for the audio-side workers: SCHED_FIFO scheduling through pthreads, a time-slice
 * yield, and a processor pause hint for spin-wait loops.
 */
#include "platform/RealtimeThread.h"

#include <pthread.h>
#include <sched.h>
#include <thread>

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
#include <emmintrin.h>
#endif

namespace velmora::platform
{
bool requestRealtimeScheduling()
{
    // A middle real-time priority: above ordinary threads, below the audio server's own.
    sched_param param {};
    const int low = sched_get_priority_min (SCHED_FIFO);
    const int high = sched_get_priority_max (SCHED_FIFO);
    if (low < 0 || high < 0)
        return false;
    // Midway between the bounds: with Linux's range of 1..99 this gives 1 + 98 / 2 = 50.
    param.sched_priority = low + (high - low) / 2;
    return pthread_setschedparam (pthread_self(), SCHED_FIFO, &param) == 0;
}

void yieldProcessor()
{
    std::this_thread::yield();
}

void spinPause()
{
#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
    // The x86 PAUSE instruction, or the AArch64 yield hint; on other architectures the call does
    // nothing.
    _mm_pause();
#elif defined(__aarch64__)
    asm volatile ("yield");
#endif
}
} // namespace velmora::platform
