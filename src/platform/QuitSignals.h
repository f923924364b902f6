#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace velmora::platform
{
// Turns SIGTERM, SIGHUP and SIGINT (a logout, a service manager, Ctrl+C) into a quit request on
// the message thread: the handler only raises a flag, which a 50 ms timer takes. Replaces the
// framework's own SIGINT handler, which would end the message loop without saving anything.
// One at a time; the previous handlers come back when it goes. Message thread.
class QuitSignals : private juce::Timer
{
public:
    explicit QuitSignals (std::function<void()> onQuitRequest);
    ~QuitSignals() override;

    QuitSignals (const QuitSignals&) = delete;
    QuitSignals& operator= (const QuitSignals&) = delete;

private:
    void timerCallback() override;

    std::function<void()> onQuitRequest;
};
} // namespace velmora::platform
