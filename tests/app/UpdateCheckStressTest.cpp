#include "app/UpdateCheckTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using quorin::UpdateCheck;
using velmora::test::LocalHttpServer;
using Reply = LocalHttpServer::Reply;

namespace
{
const std::string upToDateBody = "{\"velmora\":{\"version\":\"0.77.4\"}}";

// Flags its own destruction, so a test sees when a callback holding it is destroyed.
struct Sentinel
{
    explicit Sentinel (std::shared_ptr<std::atomic<bool>> f) : destroyed (std::move (f)) {}
    ~Sentinel() { *destroyed = true; }
    std::shared_ptr<std::atomic<bool>> destroyed;
};

bool waitForStall (const LocalHttpServer& server)
{
    return velmora::test::dispatchMessagesUntil ([&] { return server.stalledConnections() > 0; }, 10000);
}
} // namespace

TEST (UpdateCheckStress, SecondCheckDuringARunIsDroppedAndItsCallbackDestroyedUncalled)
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
    auto secondCalls = std::make_shared<std::atomic<int>> (0);
    {
        auto sentinel = std::make_shared<Sentinel> (destroyed);
        checker->check ("other", "0.0.1", [sentinel, secondCalls] (UpdateCheck::Result) { ++*secondCalls; });
    }
    EXPECT_TRUE (destroyed->load());

    ASSERT_TRUE (velmora::test::dispatchMessagesUntil ([&] { return first->calls > 0; }, 20000));
    velmora::test::dispatchMessagesUntil ([] { return false; }, 100);
    EXPECT_EQ (first->calls, 1);
    EXPECT_EQ (secondCalls->load(), 0);
    EXPECT_EQ (first->result->error, juce::String());
    EXPECT_EQ (server.requests().size(), 1);
}

TEST (UpdateCheckStress, RequestsAMillisecondApartCarryDifferentCacheBreakers)
{
    LocalHttpServer server ([] (const juce::String&) { return Reply::answer (200, upToDateBody); });
    auto checker = velmora::test::localChecker (server);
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
    velmora::test::dispatchMessagesUntil ([] { return false; }, 200);
    EXPECT_EQ (delivery->calls, 0);
}

TEST (UpdateCheckStress, RepeatedChecksAndTeardownsStayConsistent)
{
    LocalHttpServer server ([] (const juce::String& target) {
        return target.hashCode() % 2 == 0 ? Reply::answer (200, upToDateBody) : Reply::answer (404, "");
    });
    for (int round = 0; round < 20; ++round)
    {
        auto delivery = std::make_shared<velmora::test::Delivery>();
        auto checker = velmora::test::localChecker (server);
        for (int i = 0; i < 5; ++i)
            checker->check ("velmora", "0.77.4", velmora::test::recordInto (delivery));
        if (round % 2 == 0)
            velmora::test::dispatchMessagesUntil ([&] { return delivery->calls > 0; }, 20000);
        checker.reset();
        velmora::test::dispatchPendingMessages();
        EXPECT_LE (delivery->calls, 1);
        if (round % 2 == 0)
        {
            EXPECT_EQ (delivery->calls, 1);
        }
    }
}
