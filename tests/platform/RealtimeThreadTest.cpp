#include "platform/RealtimeThread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <thread>

namespace
{
// Whether or not the OS grants real-time scheduling, the thread must end up either SCHED_FIFO
// (granted) or with the policy it had (refused) - never in a half-changed state.
TEST (RealtimeThread, EitherGrantsFifoOrLeavesThePolicyAlone)
{
    std::thread worker ([] {
        int before = 0;
        sched_param p {};
        ASSERT_EQ (pthread_getschedparam (pthread_self(), &before, &p), 0);
        const bool granted = velmora::platform::requestRealtimeScheduling();
        int after = 0;
        ASSERT_EQ (pthread_getschedparam (pthread_self(), &after, &p), 0);
        if (granted)
        {
            EXPECT_EQ (after, SCHED_FIFO);
            EXPECT_GT (p.sched_priority, 0);
        }
        else
        {
            EXPECT_EQ (after, before);
        }
        velmora::platform::yieldProcessor();
    });
    worker.join();
}
} // namespace
