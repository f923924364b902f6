#include "processor/VelmoraProcessor.h"

#include "FixtureHosting.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int saves = 20;
#else
constexpr int saves = 60;
#endif
constexpr auto timeLimit = std::chrono::seconds (120);

// Ends the process with a failure when the guarded work has not finished in time: a deadlocked
// thread can be neither joined nor woken.
class Watchdog
{
public:
    explicit Watchdog (const char* what)
        : thread (
              [this, what]
              {
                  std::unique_lock<std::mutex> lock (mutex);
                  if (!done.wait_for (lock, timeLimit, [this] { return finished; }))
                  {
                      ADD_FAILURE() << what << " did not finish within " << timeLimit.count() << " s (deadlock)";
                      std::fflush (stdout);
                      std::_Exit (1);
                  }
              })
    {
    }
    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            finished = true;
        }
        done.notify_one();
        thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread thread;
};

// A host saves its project on a thread of its own while the user edits the song. The framework's
// VST3 hosting takes the message thread's lock inside a hosted instrument's state call, and the
// message thread's edits take the processor's state lock: a save that asked the instrument for
// its state while holding the processor's lock would wait for the message thread forever.
TEST (HostedStateSaveStress, HostThreadSavesWhileTheMessageThreadPublishesTheSong)
{
    VelmoraProcessor processor;
    {
        auto lock = processor.prepareHostedInstruments (48000.0, 512);
    }
    velmora::test::loadFixture (processor, VELMORA_FIXTURE_SYNTH, velmora::HostedInstruments::mainSlot, "main");
    velmora::test::loadFixture (processor, VELMORA_FIXTURE_SYNTH, 2, "string");
    ASSERT_TRUE (processor.hostedInstruments().isLoaded (2));

    std::atomic<bool> hostDone{false};
    std::atomic<int> savesMade{0};
    int edits = 0;
    {
        const Watchdog watchdog ("saving while the song is published");
        std::thread host (
            [&]
            {
                for (int i = 0; i < saves; ++i)
                {
                    juce::MemoryBlock saved;
                    processor.getStateInformation (saved);
                    if (saved.getSize() > 0)
                        ++savesMade;
                }
                hostDone = true;
            });

        while (!hostDone)
        {
            auto& song = processor.editorStream;
            if (song.count > 0)
                song.blocks[0].beats = 1.0f + (float)(edits % 8);
            processor.publishStream();
            velmora::test::dispatchPendingMessages();
            ++edits;
        }
        host.join();
    }
    EXPECT_EQ (savesMade.load(), saves);
    EXPECT_GT (edits, 0);

    // The saved state keeps both instruments whole, and the hosted sections and the routes last.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int)saved.getSize());
    ASSERT_NE (xml, nullptr);
    const int count = xml->getNumChildElements();
    ASSERT_GE (count, 3);
    EXPECT_EQ (xml->getChildElement (count - 3)->getTagName(), "HOSTED");
    EXPECT_EQ (xml->getChildElement (count - 2)->getTagName(), "HOSTED6");
    EXPECT_EQ (xml->getChildElement (count - 1)->getTagName(), "MODS");
    const auto* strings = xml->getChildByName ("HOSTED6");
    ASSERT_EQ (strings->getNumChildElements(), 1);
    const auto* string = strings->getChildByName ("S2");
    ASSERT_NE (string, nullptr);
    juce::MemoryBlock hostedState;
    ASSERT_TRUE (hostedState.fromBase64Encoding (string->getStringAttribute ("state")));
    const auto fixture = velmora::test::fixtureStateOf (hostedState);
    ASSERT_NE (fixture, nullptr);
    EXPECT_EQ (fixture->getStringAttribute ("tag"), "string");
}
} // namespace
