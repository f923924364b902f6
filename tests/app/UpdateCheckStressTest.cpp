/*
 * Stress-tests quorin::UpdateCheck against a local HTTP server. It runs one check at a time and
 * refuses each extra request at once with alreadyRunning. A deadline ends a slow transfer as
 * unreachable, and each request carries a different cache breaker. A stalled transfer does not
 * block the message thread, and destroying the checker ends it without a callback. Results reach
 * their callbacks through the message loop, so every test pumps messages with
 * dispatchMessagesUntil while it waits.
 */
#include "app/SiteAddress.h"
#include "app/UpdateCheckTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using quorin::UpdateCheck;
using velmora::test::LocalHttpServer;
using Reply = LocalHttpServer::Reply;

namespace
{
// This body has only the velmora entry, which is enough for an up-to-date answer.
const std::string upToDateBody = "{\"velmora\":{\"version\":\"0.77.4\"}}";
// The refusal text must match word for word.
const juce::String alreadyRunning = "A check for updates is already running. Its answer will follow.";

// Flags its own destruction, so a test sees when a callback holding it is destroyed.
struct Sentinel
{
    // The flag is shared, so the test can still read it after the Sentinel is gone.
    explicit Sentinel (std::shared_ptr<std::atomic<bool>> f) : destroyed (std::move (f)) {}
    ~Sentinel() { *destroyed = true; }
    std::shared_ptr<std::atomic<bool>> destroyed;
};

bool waitForStall (const LocalHttpServer& server)
{
    // Pumps messages for up to 10 s until the server holds a connection open without answering.
    return velmora::test::dispatchMessagesUntil ([&] { return server.stalledConnections() > 0; }, 10000);
}
} // namespace

TEST (UpdateCheckStress, SecondCheckDuringARunIsToldOneIsRunning)
{
    // A slow answer keeps the first check running while the second is asked for.
    LocalHttpServer server ([] (const juce::String&) {
        juce::Thread::sleep (300);
        return Reply::answer (200, upToDateBody);
    });
    auto checker = velmora::test::localChecker (server);

    auto first = std::make_shared<velmora::test::Delivery>();
    checker->check ("velmora", "0.77.4", velmora::test::recordInto (first));

    auto destroyed = std::make_shared<std::atomic<bool>> (false);
    auto second = std::make_shared<velmora::test::Delivery>();
    {
        // The sentinel goes into the refused request's callback. When this scope ends, only the
        // checker's copy keeps it alive.
        auto sentinel = std::make_shared<Sentinel> (destroyed);
        auto record = velmora::test::recordInto (second);
        checker->check ("other", "0.0.1", [sentinel, record] (UpdateCheck::Result r) { record (std::move (r)); });
    }

    ASSERT_TRUE (velmora::test::dispatchMessagesUntil ([&] { return first->calls > 0; }, 20000));
    // Another 100 ms would reveal a second delivery to either request.
    velmora::test::dispatchMessagesUntil ([] { return false; }, 100);
    EXPECT_EQ (first->calls, 1);
    EXPECT_EQ (first->result->error, juce::String());
    ASSERT_EQ (second->calls, 1);
    EXPECT_FALSE (second->result->ok);
    EXPECT_EQ (second->result->error, alreadyRunning);
    // The checker keeps nothing of the refused request.
    EXPECT_TRUE (destroyed->load());
    EXPECT_EQ (server.requests().size(), 1);
}

TEST (UpdateCheckStress, TrickledAnswerEndsAtTheDeadlineAsUnreachable)
{
    // 100 bytes a second is just fast enough for the transfer's own stall guard: a 64 KiB body
    // would take 11 minutes.
    LocalHttpServer server ([] (const juce::String&) { return Reply::trickled (std::string (65536, ' '), 100); });
    constexpr int deadlineMs = 1500;
    auto checker = velmora::test::localChecker (server, deadlineMs);

    const auto start = juce::Time::getMillisecondCounter();
    auto first = std::make_shared<velmora::test::Delivery>();
    checker->check ("velmora", "0.77.4", velmora::test::recordInto (first));
    // The second check must be asked while the first transfer is under way, so the test waits for
    // the request to arrive.
    ASSERT_TRUE (velmora::test::dispatchMessagesUntil ([&] { return server.requests().size() == 1; }, 5000));

    // Asked while the body trickles: answered at once, not after the running check.
    auto second = std::make_shared<velmora::test::Delivery>();
    checker->check ("velmora", "0.77.4", velmora::test::recordInto (second));
    ASSERT_TRUE (velmora::test::dispatchMessagesUntil ([&] { return second->calls > 0; }, 1000));
    EXPECT_EQ (second->result->error, alreadyRunning);
    // The refusal came first; the running check has not answered yet.
    EXPECT_EQ (first->calls, 0);

    ASSERT_TRUE (velmora::test::dispatchMessagesUntil ([&] { return first->calls > 0; }, 15000))
        << "no answer " << juce::Time::getMillisecondCounter() - start << " ms after the start";
    const auto took = juce::Time::getMillisecondCounter() - start;
    // The answer comes no sooner than the deadline, less 50 ms of timer slack, and within 3 s
    // after it.
    EXPECT_GE (took, (juce::uint32) deadlineMs - 50);
    EXPECT_LT (took, (juce::uint32) deadlineMs + 3000);
    EXPECT_FALSE (first->result->ok);
    EXPECT_EQ (first->result->error, "Couldn't reach " + juce::String (velmora::siteHost) + ". Check the connection and try again.");
    // The checker's thread ends by itself once it has delivered.
    EXPECT_TRUE (velmora::test::dispatchMessagesUntil ([&] { return ! checker->isThreadRunning(); }, 2000));
    EXPECT_EQ (second->calls, 1);
}

TEST (UpdateCheckStress, RequestsAMillisecondApartCarryDifferentCacheBreakers)
{
    LocalHttpServer server ([] (const juce::String&) { return Reply::answer (200, upToDateBody); });
    auto checker = velmora::test::localChecker (server);
    // The checks run one after another, 1 ms apart, which is the smallest gap the cache breaker
    // must tell apart.
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE (velmora::test::runCheck (*checker).has_value());
        juce::Thread::sleep (1);
    }
    const auto log = server.requests();
    ASSERT_EQ (log.size(), 3);
    juce::StringArray cbs;
    for (const auto& target : log)
        cbs.addIfNotAlreadyThere (target.fromFirstOccurrenceOf ("cb=", false, false));
    EXPECT_EQ (cbs.size(), 3) << log.joinIntoString (" ");
}

TEST (UpdateCheckStress, MessageThreadKeepsWorkingWhileTheServerStalls)
{
    LocalHttpServer server ([] (const juce::String&) { return Reply::noAnswer(); });
    auto checker = velmora::test::localChecker (server);
    auto delivery = std::make_shared<velmora::test::Delivery>();
    checker->check ("velmora", "0.77.4", velmora::test::recordInto (delivery));
    ASSERT_TRUE (waitForStall (server));

    bool handled = false;
    // A message posted while the transfer hangs is still handled within 2 s.
    juce::MessageManager::callAsync ([&handled] { handled = true; });
    EXPECT_TRUE (velmora::test::dispatchMessagesUntil ([&] { return handled; }, 2000));
    EXPECT_TRUE (checker->isThreadRunning());
    EXPECT_FALSE (delivery->result.has_value());
}

TEST (UpdateCheckStress, DestroyingTheCheckerEndsAStalledTransferWithoutACallback)
{
    LocalHttpServer server ([] (const juce::String&) { return Reply::noAnswer(); });
    auto delivery = std::make_shared<velmora::test::Delivery>();
    {
        auto checker = velmora::test::localChecker (server);
        checker->check ("velmora", "0.77.4", velmora::test::recordInto (delivery));
        ASSERT_TRUE (waitForStall (server));

        const auto start = juce::Time::getMillisecondCounter();
        // The destructor's own stop, with the same time-out: the thread must end by itself.
        EXPECT_TRUE (checker->stopThread (4000));
        EXPECT_LT (juce::Time::getMillisecondCounter() - start, 4000u);
    }
    // Messages are pumped for 200 ms in case a callback was queued during teardown.
    velmora::test::dispatchMessagesUntil ([] { return false; }, 200);
    EXPECT_EQ (delivery->calls, 0);
}

TEST (UpdateCheckStress, RepeatedChecksAndTeardownsStayConsistent)
{
    LocalHttpServer server ([] (const juce::String& target) {
        // The cache breaker changes each request's target, so its hash picks a 200 or a 404 answer
        // more or less at random.
        return target.hashCode() % 2 == 0 ? Reply::answer (200, upToDateBody) : Reply::answer (404, "");
    });
    for (int round = 0; round < 20; ++round)
    {
        auto delivery = std::make_shared<velmora::test::Delivery>();
        auto refused = std::make_shared<std::atomic<int>> (0);
        auto checker = velmora::test::localChecker (server);
        checker->check ("velmora", "0.77.4", velmora::test::recordInto (delivery));
        for (int i = 0; i < 4; ++i)
            checker->check ("velmora", "0.77.4", [refused] (UpdateCheck::Result r) {
                EXPECT_EQ (r.error, alreadyRunning);
                ++*refused;
            });
        // On even rounds the checker is destroyed after it answers, and on odd rounds while its
        // check may still run, so delivery then comes at most once.
        if (round % 2 == 0)
            velmora::test::dispatchMessagesUntil ([&] { return delivery->calls > 0; }, 20000);
        checker.reset();
        // Runs the refusal callbacks still queued, so all four are counted.
        velmora::test::dispatchPendingMessages();
        EXPECT_EQ (refused->load(), 4);
        EXPECT_LE (delivery->calls, 1);
        if (round % 2 == 0)
        {
            EXPECT_EQ (delivery->calls, 1);
        }
    }
}
