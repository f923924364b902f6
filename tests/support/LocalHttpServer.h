#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace velmora::test
{
// A small HTTP/1.1 server on 127.0.0.1 (and nowhere else) for tests of network clients. It serves
// one connection at a time, answering each request with what the test's handler chooses: a status
// and body, a body streamed in chunks, extra headers (a redirect's Location), or no answer at all
// until the server is destroyed. It logs every request's target.
class LocalHttpServer : private juce::Thread
{
public:
    struct Reply
    {
        int status = 200;
        std::string body;           // sent as it stands, byte for byte
        juce::String extraHeaders;  // whole lines, each ending in "\r\n"
        bool chunked = false;       // sends the body with chunked transfer coding, 4096 bytes at a time
        bool stall = false;         // reads the request and never answers
        int bytesPerSecond = 0;     // above 0: the body trickles out in pieces of a tenth of this, ten a second

        static Reply answer (int status, std::string body) { return { status, std::move (body), {}, false, false, 0 }; }
        static Reply streamed (std::string body) { return { 200, std::move (body), {}, true, false, 0 }; }
        static Reply redirect (int status, const juce::String& location)
        {
            return { status, {}, "Location: " + location + "\r\n", false, false, 0 };
        }
        static Reply noAnswer() { return { 200, {}, {}, false, true, 0 }; }
        static Reply trickled (std::string body, int bytesPerSecond) { return { 200, std::move (body), {}, false, false, bytesPerSecond }; }
    };
    using Handler = std::function<Reply (const juce::String& target)>;

    explicit LocalHttpServer (Handler h) : juce::Thread ("test http server"), handler (std::move (h))
    {
        keepRequestsLocal();
        // A client that hangs up mid-body must not end the test program.
        std::signal (SIGPIPE, SIG_IGN);
        if (listener.createListener (0, "127.0.0.1"))
        {
            finished = false;
            startThread();
        }
    }

    ~LocalHttpServer() override
    {
        signalThreadShouldExit();
        stopStalling.signal();
        listener.close();
        // The framework's own wait for the thread's end is invisible to the thread sanitizer: the
        // flag makes everything the server thread wrote happen before this object's memory (often
        // a test's stack) is used again.
        if (stopThread (5000))
            while (! finished.load (std::memory_order_acquire))
                juce::Thread::yield();
    }

    int port() const { return listener.getBoundPort(); }
    juce::String origin() const { return "http://127.0.0.1:" + juce::String (port()); }

    juce::StringArray requests() const
    {
        std::scoped_lock lock (logLock);
        return log;
    }

    // How many connections are being held without an answer right now.
    int stalledConnections() const { return stalled.load(); }

    // A port on 127.0.0.1 that nothing listens on (just now).
    static int unusedPort()
    {
        juce::StreamingSocket probe;
        return probe.createListener (0, "127.0.0.1") ? probe.getBoundPort() : -1;
    }

    // Keeps libcurl off any proxy the environment names, so test requests go straight to
    // 127.0.0.1.
    static void keepRequestsLocal()
    {
        for (auto* name : { "no_proxy", "NO_PROXY" })
            setenv (name, "*", 1);
    }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());
            if (client == nullptr)
                break;
            serve (*client);
        }
        finished.store (true, std::memory_order_release);
    }

    void serve (juce::StreamingSocket& client)
    {
        juce::MemoryBlock request;
        char buffer[2048];
        while (! threadShouldExit() && request.toString().indexOf ("\r\n\r\n") < 0)
        {
            const int ready = client.waitUntilReady (true, 100);
            if (ready < 0)
                return;
            if (ready == 0)
                continue;
            const int n = client.read (buffer, (int) sizeof (buffer), false);
            if (n <= 0)
                return;
            request.append (buffer, (size_t) n);
        }
        const auto target = request.toString().upToFirstOccurrenceOf ("\r\n", false, false)
                                .fromFirstOccurrenceOf (" ", false, false)
                                .upToLastOccurrenceOf (" ", false, false);
        {
            std::scoped_lock lock (logLock);
            log.add (target);
        }

        const auto reply = handler (target);
        if (reply.stall)
        {
            ++stalled;
            stopStalling.wait (-1);
            --stalled;
            return;
        }

        const auto& bytes = reply.body;
        juce::String head;
        head << "HTTP/1.1 " << reply.status << " Test\r\nContent-Type: application/json\r\nConnection: close\r\n"
             << reply.extraHeaders;
        if (reply.chunked)
            head << "Transfer-Encoding: chunked\r\n\r\n";
        else
            head << "Content-Length: " << (int) bytes.size() << "\r\n\r\n";
        if (! send (client, head.toStdString()))
            return;

        if (reply.bytesPerSecond > 0)
        {
            const auto piece = (size_t) std::max (1, reply.bytesPerSecond / 10);
            for (size_t at = 0; at < bytes.size(); at += piece)
                // The wait ends early when the server is destroyed.
                if (! send (client, bytes.substr (at, piece)) || stopStalling.wait (100))
                    return;
            return;
        }
        if (! reply.chunked)
        {
            send (client, bytes);
            return;
        }
        for (size_t at = 0; at < bytes.size(); at += 4096)
        {
            const auto piece = bytes.substr (at, 4096);
            if (! send (client, juce::String::toHexString ((int) piece.size()).toStdString() + "\r\n" + piece + "\r\n"))
                return;
        }
        send (client, "0\r\n\r\n");
    }

    bool send (juce::StreamingSocket& client, const std::string& bytes)
    {
        for (size_t at = 0; at < bytes.size();)
        {
            if (threadShouldExit())
                return false;
            const int n = client.write (bytes.data() + at, (int) (bytes.size() - at));
            if (n <= 0)
                return false;
            at += (size_t) n;
        }
        return true;
    }

    Handler handler;
    juce::StreamingSocket listener;
    juce::WaitableEvent stopStalling { true };
    mutable std::mutex logLock;
    juce::StringArray log;
    std::atomic<int> stalled { 0 };
    std::atomic<bool> finished { true };
};
} // namespace velmora::test
