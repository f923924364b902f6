#include "processor/HostedInstruments.h"

#include "support/FakePluginInstance.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
#if defined(__SANITIZE_THREAD__)
constexpr int rounds = 60; // keeps the run to a few seconds under ThreadSanitizer
#else
constexpr int rounds = 400;
#endif

using velmora::HostedInstruments;
using velmora::test::FakePluginInstance;

// A host may save the state on its own thread while the user removes or replaces an instrument.
// The save must never read an instance that the message thread has deleted, and instances must
// still be deleted on the message thread.
TEST (HostedInstrumentsStress, SavingWhileTheMessageThreadReplacesInstruments)
{
    std::function<void()> noHook;
    FakePluginInstance owner;
    HostedInstruments hosted (owner, noHook, noHook);
    auto lock = hosted.prepare (48000.0, 512);

    std::atomic<int> created{0}, destroyed{0}, destroyedElsewhere{0}, saves{0};
    const auto messageThread = std::this_thread::get_id();
    auto install = [&] (int slot)
    {
        auto fake = std::make_unique<FakePluginInstance>();
        ++created;
        fake->onDestroyed = [&]
        {
            ++destroyed;
            if (std::this_thread::get_id() != messageThread)
                ++destroyedElsewhere;
        };
        // Widens the window in which a save holds the instance.
        fake->onGetState = [] { std::this_thread::yield(); };
        juce::PluginDescription description;
        fake->fillInPluginDescription (description);
        std::unique_ptr<juce::AudioPluginInstance> instance = std::move (fake);
        hosted.install (instance, description, slot);
    };

    std::atomic<bool> done{false};
    std::thread saver (
        [&]
        {
            while (!done)
            {
                juce::ValueTree state ("PARAMETERS");
                hosted.writeState (state);
                ++saves;
            }
        });

    for (int round = 0; round < rounds; ++round)
    {
        install (HostedInstruments::mainSlot);
        install (round % HostedInstruments::numStrings);
        if (round % 3 == 0)
            hosted.remove (HostedInstruments::mainSlot);
        if (round % 5 == 0)
            hosted.remove (round % HostedInstruments::numStrings);
        velmora::test::dispatchPendingMessages();
    }
    done = true;
    saver.join();
    for (int slot = HostedInstruments::mainSlot; slot < HostedInstruments::numStrings; ++slot)
        hosted.remove (slot);
    velmora::test::dispatchPendingMessages();

    EXPECT_GT (saves.load(), 0);
    EXPECT_EQ (destroyed.load(), created.load());
    EXPECT_EQ (destroyedElsewhere.load(), 0);
}
} // namespace
