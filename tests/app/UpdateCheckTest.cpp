/*
 * Tests UpdateCheck against local servers and inputs in memory. It covers version comparison and
 * splitting, how each server answer becomes the text of a result box, the cache breaker, and
 * download addresses that are dropped. It also covers unreachable servers, redirect limits and
 * origin rules, hostile bodies, the cap on reading, and an untrusted TLS certificate. The helpers
 * build the exact box texts that describeResult should produce. checkAgainst serves one reply from
 * a new server and returns the result of a single check run through it.
 */
#include "app/SiteAddress.h"
#include "app/UpdateCheck.h"
#include "app/UpdateDocument.h"
#include "app/UpdateResultBox.h"
#include "app/UpdateCheckTestSupport.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace updateCheckTest
{
using quorin::UpdateCheck;
using velmora::test::LocalHttpServer;

namespace
{
const juce::String site (velmora::siteHost);
// Error texts add this line after a blank line, while the newer-version text adds it after one
// space.
const juce::String running = "You are running v0.77.4.";

juce::String upToDate() { return "You're up to date. v0.77.4 is the newest version."; }
juce::String newer (const juce::String& shown) { return "v" + shown + " is out. " + running; }
juce::String couldNotReach() { return "Couldn't reach " + site + ". Check the connection and try again.\n\n" + running; }
juce::String noEntry() { return site + "'s version file has no entry for this product yet.\n\n" + running; }
juce::String noVersion (int status) { return site + " didn't answer with a version (" + juce::String (status) + ").\n\n" + running; }

// A version document with our entry and another product's.
std::string entry (const std::string& versionJson, const std::string& download = "\"https://" + site.toStdString() + "/dl\"")
{
    // Another product's entry comes first, so the lookup has to choose by key. The version is
    // inserted as raw JSON, so callers can pass values that are not strings.
    return "{\"other\":{\"version\":\"9.9\"},\"velmora\":{\"version\":" + versionJson + ",\"download\":" + download + "}}";
}

std::string repeated (const std::string& s, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += s;
    return out;
}

using Reply = LocalHttpServer::Reply;

// Returns only the message text, so cases can compare whole sentences.
juce::String boxText (const UpdateCheck::Result& r) { return velmora::describeResult (r).getMessage(); }

// Serves one chosen reply to every request.
struct OneReplyServer
{
    explicit OneReplyServer (LocalHttpServer::Reply r)
        : reply (std::move (r)), server ([this] (const juce::String&) { return reply; }) {}
    LocalHttpServer::Reply reply;
    LocalHttpServer server;
};

UpdateCheck::Result checkAgainst (LocalHttpServer::Reply reply)
{
    // The server and the checker last only for this call.
    OneReplyServer s (std::move (reply));
    auto checker = velmora::test::localChecker (s.server);
    auto result = velmora::test::runCheck (*checker);
    EXPECT_TRUE (result.has_value());
    // If no result came, a default Result is returned after the failed expectation, so the caller
    // can still carry on.
    return result.value_or (UpdateCheck::Result {});
}
} // namespace

TEST (UpdateCheckVersions, CompareAsNumbersPartByPart)
{
    struct Case
    {
        const char* server;
        const char* ours;
        bool newer;
    };
    // Parts are compared as numbers from the left. "1.x" against "1.0" is equal because x has no
    // digits and counts as 0. "0.9" is older than "0.77.4" because 9 is less than 77. A part past
    // the int range is held at 2147483647, so it ties with that value.
    const Case cases[] = {
        { "0.77.4", "0.77.4", false },
        { "0.77.10", "0.77.4", true },      // numbers, not text
        { "0.77", "0.77.0", false },        // a missing part counts 0...
        { "0.77.0", "0.77", false },        // ...both ways
        { "0.78-beta", "0.77.4", true },    // a part counts its leading digits
        { "1.x", "1.0", false },
        { "1.0", "1.x", false },
        { " v0.78.0 ", "0.77.4", true },    // trimmed, leading v dropped
        { "Vv0.78", "0.77.4", true },
        { "0.77.3", "0.77.4", false },      // lower: up to date, no downgrade
        { "0.9", "0.77.4", false },
        { "99999999999999999999", "0.77.4", true }, // held to the int range, no overflow
        { "0.99999999999999999999", "0.2147483647", false },
        { "-99999999999999999999", "0", false },
        { "", "0.77.4", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (UpdateCheck::isNewerVersion (c.server, c.ours), c.newer) << '"' << c.server << "\" against " << c.ours;
}

TEST (UpdateCheckVersions, SplitKeepsEmptyParts)
{
    // Spaces and leading v or V letters are removed before the split, and an empty part is kept
    // wherever two dots meet or a dot ends the text.
    EXPECT_EQ (UpdateCheck::splitVersion (" vV1..2. "), juce::StringArray ({ "1", "", "2", "" }));
    EXPECT_EQ (UpdateCheck::splitVersion ("0.78-beta"), juce::StringArray ({ "0", "78-beta" }));
    EXPECT_TRUE (UpdateCheck::splitVersion ("").isEmpty());
    EXPECT_TRUE (UpdateCheck::splitVersion ("  vv ").isEmpty());
}

TEST (UpdateCheckServer, EachAnswerGivesItsBox)
{
    struct Case
    {
        const char* name;
        LocalHttpServer::Reply reply;
        juce::String title;
        juce::String text;
    };
    // The box shows the version as the server sent it, spaces removed, so "v0.78.0" keeps its v.
    // Any status other than 200 gives noVersion, even when the body holds a valid newer version.
    const Case cases[] = {
        { "newer", Reply::answer (200, entry ("\"0.78.0\"")), "Update available", newer ("0.78.0") },
        { "equal", Reply::answer (200, entry ("\"0.77.4\"")), "Check for updates", upToDate() },
        { "older", Reply::answer (200, entry ("\"0.77.3\"")), "Check for updates", upToDate() },
        { "v and spaces", Reply::answer (200, entry ("\" v0.78.0 \"")), "Update available", newer ("v0.78.0") },
        { "no entry", Reply::answer (200, "{\"other\":{\"version\":\"1.0\"}}"), "Check for updates", noEntry() },
        { "empty version", Reply::answer (200, entry ("\"  \"")), "Check for updates", noEntry() },
        { "not JSON", Reply::answer (200, "<html>hello</html>"), "Check for updates", noEntry() },
        { "empty body", Reply::answer (200, ""), "Check for updates", noEntry() },
        { "404", Reply::answer (404, "not here"), "Check for updates", noVersion (404) },
        { "500 with a version", Reply::answer (500, entry ("\"0.78.0\"")), "Check for updates", noVersion (500) },
        { "chunked", Reply::streamed (entry ("\"0.78.0\"")), "Update available", newer ("0.78.0") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = checkAgainst (c.reply);
        const auto box = velmora::describeResult (result);
        EXPECT_EQ (box.getTitle(), c.title);
        EXPECT_EQ (box.getMessage(), c.text);
    }
}

TEST (UpdateCheckServer, RequestCarriesTheCacheBreakerAndResultTheDownloadAddress)
{
    OneReplyServer s (Reply::answer (200, entry ("\"0.78.0\"")));
    auto checker = velmora::test::localChecker (s.server);
    // The cache breaker must lie between the clock readings taken before and after the check, so
    // it is the current time in milliseconds.
    const auto before = juce::Time::currentTimeMillis();
    const auto result = velmora::test::runCheck (*checker);
    const auto after = juce::Time::currentTimeMillis();

    ASSERT_TRUE (result.has_value());
    EXPECT_TRUE (result->ok);
    EXPECT_TRUE (result->updateAvailable);
    EXPECT_EQ (result->latestVersion, "0.78.0");
    EXPECT_EQ (result->downloadUrl, "https://" + site + "/dl");
    EXPECT_TRUE (result->error.isEmpty());

    const auto log = s.server.requests();
    ASSERT_EQ (log.size(), 1);
    // The request asks for version.json with cb as its first query value.
    EXPECT_TRUE (log[0].startsWith ("/version.json?cb=")) << log[0];
    const auto cb = log[0].fromFirstOccurrenceOf ("cb=", false, false).getLargeIntValue();
    EXPECT_GE (cb, before);
    EXPECT_LE (cb, after);
}

TEST (UpdateCheckServer, DownloadAddressOffTheSiteIsDropped)
{
    for (const auto* address : { "\"http://brenwick.example/\"", "\"https://other.example/\"", "\"file:///etc/passwd\"", "{}" })
    {
        // The placeholder host is swapped for the site host, so the first address differs from an
        // accepted one only in being http. The other addresses test a different host, a file
        // address, and a value that is not a string.
        const auto download = juce::String (address).replace ("brenwick.example", site);
        const auto result = checkAgainst (Reply::answer (200, entry ("\"0.78.0\"", download.toStdString())));
        // The update is still reported even though its download address is dropped.
        EXPECT_TRUE (result.updateAvailable) << address;
        EXPECT_TRUE (result.downloadUrl.isEmpty()) << address;
    }
}

TEST (UpdateCheckServer, ClosedPortCannotBeReached)
{
    const int port = LocalHttpServer::unusedPort();
    ASSERT_GT (port, 0);
    LocalHttpServer::keepRequestsLocal();
    UpdateCheck checker ({ "http", "127.0.0.1", port });
    const auto result = velmora::test::runCheck (checker);
    ASSERT_TRUE (result.has_value());
    EXPECT_FALSE (result->ok);
    EXPECT_EQ (boxText (*result), couldNotReach());
    // A connection that fails is shown with a warning icon.
    EXPECT_EQ (velmora::describeResult (*result).getIconType(), juce::MessageBoxIconType::WarningIcon);
}

TEST (UpdateCheckRedirects, SameHostIsFollowedThreeTimesButNotFour)
{
    // With 3 hops the requests are /version.json and /hop1 to /hop3, 4 in all, and the last one
    // answers. With 4 hops the fourth answer is still a redirect, so the check stops there and
    // reports status 302.
    for (int hops : { 3, 4 })
    {
        SCOPED_TRACE (hops);
        // /version.json -> /hop1 -> ... -> /hopN, which answers.
        LocalHttpServer server ([hops] (const juce::String& target) -> LocalHttpServer::Reply {
            // A target of /hopN yields N, and the first request yields 0.
            const int at = target.startsWith ("/hop") ? target.substring (4).getIntValue() : 0;
            if (at < hops)
                return Reply::redirect (302, "/hop" + juce::String (at + 1));
            return Reply::answer (200, entry ("\"0.78.0\""));
        });
        auto checker = velmora::test::localChecker (server);
        const auto result = velmora::test::runCheck (*checker);
        ASSERT_TRUE (result.has_value());
        if (hops == 3)
        {
            EXPECT_EQ (boxText (*result), newer ("0.78.0"));
            EXPECT_EQ (server.requests().size(), 4);
        }
        else
        {
            EXPECT_EQ (boxText (*result), noVersion (302));
            EXPECT_EQ (server.requests().size(), 4);
        }
    }
}

TEST (UpdateCheckRedirects, AbsoluteAddressOnTheSameOriginIsFollowed)
{
    // The lambda cannot name the server while the server is being built, so it reads self, which
    // is set before any request arrives.
    LocalHttpServer* self = nullptr;
    LocalHttpServer server ([&self] (const juce::String& target) -> LocalHttpServer::Reply {
        if (target.startsWith ("/version.json"))
            return Reply::redirect (301, self->origin() + "/moved.json");
        return Reply::answer (200, entry ("\"0.77.4\""));
    });
    self = &server;
    auto checker = velmora::test::localChecker (server);
    const auto result = velmora::test::runCheck (*checker);
    ASSERT_TRUE (result.has_value());
    EXPECT_EQ (boxText (*result), upToDate());
    // The second request is the redirect target, so the absolute address was followed on the same
    // origin.
    EXPECT_EQ (server.requests()[1], "/moved.json");
}

TEST (UpdateCheckRedirects, AnotherPortSchemeOrHostIsRefused)
{
    OneReplyServer elsewhere (Reply::answer (200, entry ("\"0.78.0\"")));
    const auto otherPort = elsewhere.server.origin() + "/version.json";
    const auto otherScheme = "https://127.0.0.1:" + juce::String (elsewhere.server.port()) + "/version.json";
    // Each location differs from the redirecting server's origin in port, scheme, host name or
    // user info, or uses another protocol.
    for (const auto& location : { otherPort, otherScheme, juce::String ("http://localhost/version.json"),
                                  juce::String ("http://user@127.0.0.1/version.json"), juce::String ("ftp://127.0.0.1/") })
    {
        SCOPED_TRACE (location);
        // The first server redirects to the same place whatever port it got.
        LocalHttpServer server ([location] (const juce::String&) -> LocalHttpServer::Reply {
            return Reply::redirect (302, location);
        });
        auto checker = velmora::test::localChecker (server);
        const auto result = velmora::test::runCheck (*checker);
        ASSERT_TRUE (result.has_value());
        EXPECT_EQ (boxText (*result), noVersion (302));
        // A refused redirect ends the check after the first request and reports its 302.
        EXPECT_EQ (server.requests().size(), 1);
    }
    EXPECT_TRUE (elsewhere.server.requests().isEmpty());
}

TEST (UpdateCheckHostileBodies, NoneCrashesAndEachGivesItsText)
{
    // A version of 60000 digits, to test the cut-off in the shown text.
    const auto sixtyKilobyteVersion = repeated ("9", 60000);
    struct Case
    {
        const char* name;
        LocalHttpServer::Reply reply;
        juce::String text;
    };
    const Case cases[] = {
        { "1 MB stream", Reply::streamed (entry ("\"0.78.0\"", "\"" + repeated ("a", 1 << 20) + "\"")), noEntry() },
        { "69632 [", Reply::answer (200, repeated ("[", 69632)), noEntry() },
        { "65 deep", Reply::answer (200, "{\"velmora\":{\"version\":\"0.78.0\",\"x\":" + repeated ("[", 63) + repeated ("]", 63) + "}}"), noEntry() },
        { "64 deep", Reply::answer (200, "{\"velmora\":{\"version\":\"0.78.0\",\"x\":" + repeated ("[", 62) + repeated ("]", 62) + "}}"), newer ("0.78.0") },
        { "[ inside a string", Reply::answer (200, entry ("\"0.78.0\"", "\"" + repeated ("[", 60000) + "\"")), newer ("0.78.0") },
        { "escaped quote then [", Reply::answer (200, entry ("\"0.78.0\"", "\"\\\"" + repeated ("[", 1000) + "\"")), newer ("0.78.0") },
        { "invalid UTF-8", Reply::answer (200, entry ("\"0.78.0\xff\"")), noEntry() },
        { "overlong [", Reply::answer (200, repeated ("\xc1\x9b", 100)), noEntry() },
        { "25 digits", Reply::answer (200, entry ("1234567890123456789012345")), noEntry() },
        { "19 digits before a fraction", Reply::answer (200, entry ("9999999999999999999.5")), noEntry() },
        { "18 digits", Reply::answer (200, entry ("999999999999999999")), newer ("999999999999999999") },
        { "1e999999", Reply::answer (200, entry ("1e999999")), upToDate() },
        { "10-digit exponent", Reply::answer (200, entry ("1e1234567890")), noEntry() },
        { "version {}", Reply::answer (200, entry ("{}")), noEntry() },
        { "version []", Reply::answer (200, entry ("[]")), noEntry() },
        { "version null", Reply::answer (200, entry ("null")), noEntry() },
        { "version true", Reply::answer (200, entry ("true")), newer ("1") },
        { "version 1.5", Reply::answer (200, entry ("1.5")), newer ("1.5") },
        { "60 KB version", Reply::answer (200, entry ("\"" + sixtyKilobyteVersion + "\"")),
          newer (juce::String (repeated ("9", 64)) + juce::String::charToString (0x2026)) },
        { "control characters", Reply::answer (200, entry ("\"0.78\\u0007\\n\\u202e.1\"")), newer ("0.78.1") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = checkAgainst (c.reply);
        EXPECT_EQ (boxText (result), c.text);
    }
}

TEST (UpdateCheckHostileBodies, LongVersionIsComparedAsReceived)
{
    const auto version = repeated ("9", 60000);
    const auto result = checkAgainst (Reply::answer (200, entry ("\"" + version + "\"")));
    // The value is cut only where it is shown; the result keeps all 60000 digits and compares them
    // in full.
    EXPECT_EQ (result.latestVersion, juce::String (version));
    EXPECT_TRUE (result.updateAvailable);
}

TEST (UpdateCheckHostileBodies, ReadingStopsOneChunkPastTheLimit)
{
    juce::MemoryBlock megabyte (1 << 20, true);
    juce::MemoryInputStream stream (megabyte, false);
    // A megabyte of zeros gives 69632 bytes and no more.
    const auto body = quorin::readVersionDocument (stream, [] { return false; });
    EXPECT_EQ (body.getSize(), 69632u);

    juce::MemoryInputStream again (megabyte, false);
    // When the second argument reports true from the start, nothing is read.
    EXPECT_EQ (quorin::readVersionDocument (again, [] { return true; }).getSize(), 0u);
}

TEST (UpdateCheckTls, SelfSignedCertificateIsNotTrusted)
{
    const auto dir = velmora::test::makeUniqueTempFolder ("velmora-tls");
    ASSERT_TRUE (dir.isDirectory());
    const auto key = dir.getChildFile ("key.pem").getFullPathName();
    const auto cert = dir.getChildFile ("cert.pem").getFullPathName();

    // A certificate for exactly this address, so that trust is the only thing missing.
    juce::ChildProcess make;
    // The command line creates a key and a one-day certificate whose name and subject alternative
    // name both match 127.0.0.1.
    ASSERT_TRUE (make.start (juce::StringArray { "openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                                                 "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out", cert,
                                                 "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                                                 "subjectAltName=IP:127.0.0.1" }))
        << "openssl is missing (scripts/install-deps.sh installs it)";
    ASSERT_TRUE (make.waitForProcessToFinish (30000));
    ASSERT_EQ (make.getExitCode(), 0u);

    const int port = LocalHttpServer::unusedPort();
    ASSERT_GT (port, 0);
    juce::ChildProcess server;
    ASSERT_TRUE (server.start (juce::StringArray { "openssl", "s_server", "-accept", "127.0.0.1:" + juce::String (port),
                                                   "-cert", cert, "-key", key, "-www", "-quiet" }));
    bool listening = false;
    // Tries to connect up to 100 times, waiting 100 ms each time plus a 50 ms pause after each
    // failure, until the server listens.
    for (int i = 0; i < 100 && ! listening; ++i)
    {
        juce::StreamingSocket s;
        listening = s.connect ("127.0.0.1", port, 100);
        if (! listening)
            juce::Thread::sleep (50);
    }

    if (listening)
    {
        LocalHttpServer::keepRequestsLocal();
        UpdateCheck checker ({ "https", "127.0.0.1", port });
        const auto result = velmora::test::runCheck (checker);
        ASSERT_TRUE (result.has_value());
        // A server the platform does not trust gets the same text as one that cannot be reached.
        EXPECT_EQ (boxText (*result), couldNotReach());
    }
    EXPECT_TRUE (listening) << "openssl s_server did not start";

    server.kill();
    // isRunning is polled until the killed process has exited, and only then is the folder
    // deleted.
    while (server.isRunning()) // also reaps it
        juce::Thread::sleep (10);
    dir.deleteRecursively();
}
} // namespace updateCheckTest
