#include "app/UpdateCheck.h"

#include "app/SiteAddress.h"
#include "app/UpdateDocument.h"
#include "processor/ParseLeadingInt.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <condition_variable>
#include <thread>

namespace quorin
{
namespace
{
constexpr int kConnectionTimeoutMs = 8000;
constexpr int kMaxRedirects = 3;
constexpr int kStopTimeoutMs = 4000;

bool isRedirectStatus (int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Curl calls this only while it sends a request body; kept so that any transfer that does call
// it ends when the thread is asked to exit.
struct ExitWatch : juce::WebInputStream::Listener
{
    explicit ExitWatch (const juce::Thread& t) : thread (t) {}
    bool postDataSendProgress (juce::WebInputStream&, int, int) override { return ! thread.threadShouldExit(); }
    const juce::Thread& thread;
};

// Calls onDeadline unless it is destroyed first. A server that trickles its answer keeps each
// read of the transfer just above curl's own stall guard, so only a clock of the whole check
// ends it.
class DeadlineWatch
{
public:
    DeadlineWatch (int deadlineMs, std::function<void()> onDeadline)
        : watcher ([this, deadlineMs, onDeadline = std::move (onDeadline)] {
              std::unique_lock lock (mutex);
              if (! wake.wait_for (lock, std::chrono::milliseconds (deadlineMs), [this] { return ended; }))
                  onDeadline();
          })
    {
    }

    ~DeadlineWatch()
    {
        {
            std::scoped_lock lock (mutex);
            ended = true;
        }
        wake.notify_all();
        watcher.join();
    }

private:
    std::mutex mutex;
    std::condition_variable wake;
    bool ended = false;
    std::thread watcher; // last: starts once the members it uses exist
};

// Milliseconds since 1970-01-01 UTC: makes each request's address differ from the last, so no
// cache on the way answers with an old document.
juce::int64 cacheBreaker()
{
    using namespace std::chrono;
    return duration_cast<milliseconds> (system_clock::now().time_since_epoch()).count();
}
} // namespace

UpdateCheck::UpdateCheck (Endpoint where, int deadline)
    : juce::Thread ("brenwick-update"), endpoint (std::move (where)), deadlineMs (deadline)
{
    addListener (this);
}

UpdateCheck::~UpdateCheck()
{
    stopThread (kStopTimeoutMs);
    removeListener (this);
    busy.load (std::memory_order_acquire);
}

void UpdateCheck::check (const juce::String& key, const juce::String& version, ResultCallback callback)
{
    if (busy.load (std::memory_order_acquire) || isThreadRunning())
    {
        // The running check's answer follows by itself; this one only says why nothing new starts.
        Result refused;
        refused.error = "A check for updates is already running. Its answer will follow.";
        juce::MessageManager::callAsync ([callback = std::move (callback), refused] {
            if (callback)
                callback (refused);
        });
        return;
    }

    productKey = key;
    currentVersion = version;
    onResult = std::move (callback);
    busy.store (true, std::memory_order_relaxed);
    if (! startThread())
        busy.store (false, std::memory_order_relaxed);
}

juce::StringArray UpdateCheck::splitVersion (const juce::String& version)
{
    auto text = version.trim();
    while (text.startsWithChar ('v') || text.startsWithChar ('V'))
        text = text.substring (1);

    juce::StringArray parts;
    if (text.isEmpty())
        return parts;
    for (int start = 0;;)
    {
        const int dot = text.indexOfChar (start, '.');
        parts.add (text.substring (start, dot < 0 ? text.length() : dot));
        if (dot < 0)
            break;
        start = dot + 1;
    }
    return parts;
}

bool UpdateCheck::isNewerVersion (const juce::String& a, const juce::String& b)
{
    const auto pa = splitVersion (a);
    const auto pb = splitVersion (b);
    for (int i = 0; i < std::max (pa.size(), pb.size()); ++i)
    {
        const int x = i < pa.size() ? velmora::parseLeadingInt (pa[i]) : 0;
        const int y = i < pb.size() ? velmora::parseLeadingInt (pb[i]) : 0;
        if (x != y)
            return x > y;
    }
    return false;
}

juce::String UpdateCheck::origin() const
{
    auto text = endpoint.scheme + "://" + endpoint.host;
    if (endpoint.port > 0)
        text << ":" << endpoint.port;
    return text;
}

juce::URL UpdateCheck::requestAddress() const
{
    return juce::URL (origin() + "/version.json").withParameter ("cb", juce::String (cacheBreaker()));
}

bool UpdateCheck::isRedirectAllowed (const juce::URL& target) const
{
    // Only back to where the request went: the same scheme and port, on the site or under it.
    const auto text = target.toString (true);
    const auto to = velmora::parseWebOrigin (text);
    const auto from = velmora::parseWebOrigin (origin());
    return velmora::hasOnlyPlainAddressCharacters (text) && to && from && to->scheme == from->scheme
           && to->port == from->port && velmora::isSameOrSubdomain (to->host, from->host);
}

void UpdateCheck::exitSignalSent()
{
    std::scoped_lock lock (streamLock);
    if (openStream != nullptr)
        openStream->cancel();
}

void UpdateCheck::deadlinePassed()
{
    std::scoped_lock lock (streamLock);
    pastDeadline = true;
    if (openStream != nullptr)
        openStream->cancel();
}

void UpdateCheck::run()
{
    int status = 0;
    juce::MemoryBlock body;
    auto address = requestAddress();
    {
        std::scoped_lock lock (streamLock);
        pastDeadline = false;
    }
    const auto isPastDeadline = [this] {
        std::scoped_lock lock (streamLock);
        return pastDeadline;
    };
    const auto shouldStop = [this, &isPastDeadline] { return threadShouldExit() || isPastDeadline(); };
    DeadlineWatch deadline (deadlineMs, [this] { deadlinePassed(); });

    for (int redirects = 0;; ++redirects)
    {
        juce::WebInputStream stream (address, false);
        stream.withConnectionTimeout (kConnectionTimeoutMs).withNumRedirectsToFollow (0);

        // Reachable for exitSignalSent and deadlinePassed only while it exists; an exit or the
        // deadline before this point is seen here, one after it cancels the stream.
        struct Published
        {
            Published (UpdateCheck& o, juce::WebInputStream& s) : owner (o)
            {
                std::scoped_lock lock (owner.streamLock);
                owner.openStream = &s;
                stopAsked = owner.threadShouldExit() || owner.pastDeadline;
            }
            ~Published()
            {
                std::scoped_lock lock (owner.streamLock);
                owner.openStream = nullptr;
            }
            UpdateCheck& owner;
            bool stopAsked = false;
        } published (*this, stream);
        if (published.stopAsked)
            break;

        ExitWatch watch (*this);
        const bool connected = stream.connect (&watch);
        status = connected ? std::max (0, stream.getStatusCode()) : 0;

        if (connected && isRedirectStatus (status) && redirects < kMaxRedirects && ! shouldStop())
        {
            auto location = stream.getResponseHeaders()["Location"].trim();
            if (location.startsWithChar ('/') && ! location.startsWith ("//"))
            {
                const auto here = velmora::parseWebOrigin (address.toString (false));
                location = here ? here->scheme + "://" + here->host + ":" + juce::String (here->port) + location
                                : juce::String();
            }
            const juce::URL next (location);
            if (location.isNotEmpty() && isRedirectAllowed (next))
            {
                address = next;
                continue;
            }
        }

        if (connected && ! shouldStop())
            body = readVersionDocument (stream, shouldStop);
        break;
    }

    if (threadShouldExit())
    {
        busy.store (false, std::memory_order_release);
        return;
    }
    // Whatever arrived before the deadline is not the answer.
    if (isPastDeadline())
    {
        status = 0;
        body.reset();
    }

    const auto entry = readVersionEntry (body, productKey);
    const juce::String site (velmora::siteHost);
    Result result;
    result.latestVersion = entry.version;
    result.downloadUrl = velmora::checkedDownloadAddress (entry.download);
    if (status == 0)
    {
        result.error = "Couldn't reach " + site + ". Check the connection and try again.";
    }
    else if (status == 200 && entry.version.isNotEmpty())
    {
        result.ok = true;
        result.updateAvailable = isNewerVersion (entry.version, currentVersion);
    }
    else if (status == 200)
    {
        result.error = site + "'s version file has no entry for this product yet.";
    }
    else
    {
        result.error = site + " didn't answer with a version (" + juce::String (status) + ").";
    }

    juce::MessageManager::callAsync ([callback = onResult, result] {
        if (callback)
            callback (result);
    });
    busy.store (false, std::memory_order_release);
}
} // namespace quorin
