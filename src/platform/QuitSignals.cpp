/*
 * Installs one handler for SIGTERM, SIGHUP and SIGINT that only sets a lock-free atomic flag, and
 * keeps the previous actions for the destructor to put back. A 50 ms timer on the message thread
 * clears the flag and calls the stored callback, so the callback never runs inside a handler.
 */
#include "platform/QuitSignals.h"

#include <array>
#include <atomic>
#include <csignal>

namespace velmora::platform
{
namespace
{
std::atomic<bool> quitSignalRaised { false };
static_assert (std::atomic<bool>::is_always_lock_free, "a signal handler may only touch lock-free atomics");

constexpr std::array<int, 3> kQuitSignals { SIGTERM, SIGHUP, SIGINT };
std::array<struct sigaction, 3> previousQuitActions {};

extern "C" void raiseQuitFlag (int)
{
    quitSignalRaised.store (true);
}
} // namespace

QuitSignals::QuitSignals (std::function<void()> callback) : onQuitRequest (std::move (callback))
{
    // Clears a flag left by an earlier instance, which would otherwise fire the new callback on
    // the first tick.
    quitSignalRaised.store (false);
    struct sigaction action {};
    action.sa_handler = raiseQuitFlag;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < kQuitSignals.size(); ++i)
        sigaction (kQuitSignals[i], &action, &previousQuitActions[i]);
    startTimer (50);
}

QuitSignals::~QuitSignals()
{
    stopTimer();
    for (size_t i = 0; i < kQuitSignals.size(); ++i)
        sigaction (kQuitSignals[i], &previousQuitActions[i], nullptr);
}

void QuitSignals::timerCallback()
{
    // The exchange clears the flag, so several signals between two ticks give a single request.
    if (quitSignalRaised.exchange (false) && onQuitRequest)
        onQuitRequest();
}
} // namespace velmora::platform
