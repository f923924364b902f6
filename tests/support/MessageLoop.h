#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
// The framework's own step of its message loop (the modal loops that would wrap it are off).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace velmora::test
{
// Runs the messages already posted to the message thread (call it on the message thread).
inline void dispatchPendingMessages()
{
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}
} // namespace velmora::test
