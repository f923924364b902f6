#include "platform/QuitSignals.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <csignal>

namespace
{
void (*currentHandler (int signal)) (int)
{
    struct sigaction action {};
    sigaction (signal, nullptr, &action);
    return action.sa_handler;
}

extern "C" void quitSignalsTestHandler (int) {}

TEST (QuitSignals, EachQuitSignalBecomesOneRequestOnTheMessageThread)
{
    for (const int signal : { SIGTERM, SIGHUP, SIGINT })
    {
        SCOPED_TRACE (signal);
        std::signal (signal, quitSignalsTestHandler);
        {
            int requests = 0;
            velmora::platform::QuitSignals watch ([&] { ++requests; });
            std::raise (signal);
            // Nothing happens inside the handler itself; the request comes from the timer.
            EXPECT_EQ (requests, 0);
            ASSERT_TRUE (velmora::test::dispatchMessagesUntil ([&] { return requests > 0; }, 5000));
            velmora::test::dispatchMessagesUntil ([] { return false; }, 150);
            EXPECT_EQ (requests, 1);

            // A second signal while the program is still quitting asks again.
            std::raise (signal);
            ASSERT_TRUE (velmora::test::dispatchMessagesUntil ([&] { return requests > 1; }, 5000));
        }
        // The handler that was there before comes back.
        EXPECT_EQ (currentHandler (signal), &quitSignalsTestHandler);
        std::signal (signal, SIG_DFL);
    }
}
} // namespace
