/*
 * A local HTTP server answers with entries for both editions, and the checker must ask once and
 * deliver only the running edition's version.
 */
#include "app/CheckForUpdates.h"
#include "app/UpdateCheckTestSupport.h"
#include "processor/Edition.h"

#include <gtest/gtest.h>

using velmora::test::LocalHttpServer;

TEST (CheckForUpdates, AsksForThisEditionsEntryWithTheRunningVersion)
{
    // Each edition's entry gives a different answer; only its own may reach the box.
    LocalHttpServer server ([] (const juce::String&) {
        return LocalHttpServer::Reply::answer (200, "{\"velmora\":{\"version\":\"0.77.4\"},"
                                                    "\"velmora-midi\":{\"version\":\"0.77.5\"}}");
    });
    auto checker = velmora::test::localChecker (server);

    auto delivery = std::make_shared<velmora::test::Delivery>();
    velmora::checkForUpdates (*checker, velmora::test::recordInto (delivery));
    // Messages are pumped until the result arrives, giving up once the 20000 limit passes.
    ASSERT_TRUE (velmora::test::dispatchMessagesUntil ([&] { return delivery->result.has_value(); }, 20000));

    EXPECT_STREQ (velmora::updateProductKey(), velmora::isMidiEdition ? "velmora-midi" : "velmora");
    EXPECT_TRUE (delivery->result->ok);
    EXPECT_EQ (delivery->result->latestVersion, velmora::isMidiEdition ? "0.77.5" : "0.77.4");
    // With these answers only the MIDI edition's entry is newer than the running version.
    EXPECT_EQ (delivery->result->updateAvailable, velmora::isMidiEdition);
    EXPECT_EQ (server.requests().size(), 1);
}
