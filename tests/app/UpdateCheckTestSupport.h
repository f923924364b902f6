#pragma once

#include "app/UpdateCheck.h"
#include "support/LocalHttpServer.h"
#include "support/MessageLoop.h"

#include <memory>
#include <optional>

namespace velmora::test
{
// A checker that asks the test server (plain http on 127.0.0.1) instead of the maker's site.
inline std::unique_ptr<quorin::UpdateCheck> localChecker (const LocalHttpServer& server,
                                                         int deadlineMs = quorin::UpdateCheck::kDefaultDeadlineMs)
{
    return std::make_unique<quorin::UpdateCheck> (quorin::UpdateCheck::Endpoint { "http", "127.0.0.1", server.port() },
                                                  deadlineMs);
}

// What a check delivers to the message thread, kept alive for callbacks that come late.
struct Delivery
{
    std::optional<quorin::UpdateCheck::Result> result;
    int calls = 0;
};

inline quorin::UpdateCheck::ResultCallback recordInto (std::shared_ptr<Delivery> delivery)
{
    return [delivery] (quorin::UpdateCheck::Result r) {
        delivery->result = std::move (r);
        ++delivery->calls;
    };
}

// Runs one check and waits on the message thread for its result (none after timeoutMs).
inline std::optional<quorin::UpdateCheck::Result> runCheck (quorin::UpdateCheck& checker,
                                                            const juce::String& productKey = "velmora",
                                                            const juce::String& currentVersion = "0.77.4",
                                                            int timeoutMs = 20000)
{
    auto delivery = std::make_shared<Delivery>();
    checker.check (productKey, currentVersion, recordInto (delivery));
    dispatchMessagesUntil ([&] { return delivery->result.has_value(); }, timeoutMs);
    // The next check may start only once this thread has ended.
    dispatchMessagesUntil ([&] { return ! checker.isThreadRunning(); }, timeoutMs);
    return delivery->result;
}
} // namespace velmora::test
