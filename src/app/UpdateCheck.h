#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <mutex>

namespace quorin
{
// Asks the maker's site for the newest version of a product, on a thread of its own, and hands
// the outcome to the message thread. One check runs at a time: a request during a check is
// answered that one is running.
class UpdateCheck : public juce::Thread,
                    private juce::Thread::Listener
{
public:
    struct Result
    {
        bool ok = false;              // status 200 and a non-empty version
        bool updateAvailable = false; // ok, and the server's version is greater than ours
        juce::String latestVersion;   // the entry's "version", trimmed
        juce::String downloadUrl;     // the entry's "download", trimmed, when it is on the maker's site
        juce::String error;           // why not ok; empty when ok
    };

    using ResultCallback = std::function<void (Result)>;

    // Where the version document is asked for: production uses https on the maker's site.
    struct Endpoint
    {
        juce::String scheme;
        juce::String host;
        int port = 0; // 0: the scheme's own port
    };

    // A whole check, redirects and reading included, that has not ended this long after it
    // started ends as one that could not reach the site.
    static constexpr int kDefaultDeadlineMs = 20000;

    explicit UpdateCheck (Endpoint, int deadlineMs = kDefaultDeadlineMs);
    ~UpdateCheck() override;

    // Starts a check unless one runs; a request during a check gets, on the message thread, a
    // result that says so, and leaves the running check as it is. Message thread.
    void check (const juce::String& productKey, const juce::String& currentVersion, ResultCallback onResult);

    // Trimmed, leading "v"s removed, split at every "." (empty parts kept); empty text gives none.
    static juce::StringArray splitVersion (const juce::String& version);

    // Whether the server's version a is greater than b, part by part as numbers.
    static bool isNewerVersion (const juce::String& a, const juce::String& b);

    void run() override;

private:
    void exitSignalSent() override;
    void deadlinePassed();
    juce::String origin() const;
    juce::URL requestAddress() const;
    bool isRedirectAllowed (const juce::URL& target) const;

    juce::String productKey;
    juce::String currentVersion;
    ResultCallback onResult;

    const Endpoint endpoint;
    const int deadlineMs;

    // A stalled transfer never calls curl's progress function on a GET, so the exit request
    // reaches the open stream through here instead.
    std::mutex streamLock;
    juce::WebInputStream* openStream = nullptr;
    bool pastDeadline = false; // guarded by streamLock

    // Set by check, cleared as the last thing run does: orders run's reads of the members above
    // before the next check's writes (and the destructor's).
    std::atomic<bool> busy { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateCheck)
};
} // namespace quorin
