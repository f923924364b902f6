#include "platform/RealtimeThread.h"

#include <pthread.h>
#include <sched.h>
#include <thread>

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
    param.sched_priority = low + (high - low) / 2;
    return pthread_setschedparam (pthread_self(), SCHED_FIFO, &param) == 0;
}

void yieldProcessor()
{
    std::this_thread::yield();
}
} // namespace velmora::platform
