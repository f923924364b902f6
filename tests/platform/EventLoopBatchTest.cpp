// The message loop collects the callbacks of every ready descriptor into a batch and then calls
// them in descriptor order. A callback that unregisters a later descriptor of the same batch (as
// removing a hosted instrument deletes the hosting's run loop with its descriptors) must keep that
// descriptor's collected callback from running: its owner may be gone.
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

namespace
{
struct SocketPair
{
    SocketPair() { EXPECT_EQ (socketpair (AF_UNIX, SOCK_STREAM, 0, ends), 0); }
    ~SocketPair()
    {
        ::close (ends[0]);
        ::close (ends[1]);
    }
    // Makes the read end ready until its byte is taken.
    void makeReady() const
    {
        const char byte = 1;
        EXPECT_EQ (::write (ends[1], &byte, 1), 1);
    }
    int readEnd() const { return ends[0]; }
    int ends[2] = {-1, -1};
};

void take (int fd)
{
    char byte = 0;
    EXPECT_EQ (::read (fd, &byte, 1), 1);
}

// The descriptors are already ready, so one step runs one batch that holds both.
void runOneBatch()
{
    ASSERT_TRUE (juce::dispatchNextMessageOnSystemQueue (true));
}

enum class Earlier
{
    unregistersTheLater,
    replacesTheLater,
};

class EventLoopBatch : public testing::TestWithParam<Earlier>
{
};

TEST_P (EventLoopBatch, ACallbackTakenOutEarlierInTheBatchDoesNotRun)
{
    velmora::test::dispatchPendingMessages();
    const SocketPair earlier, later;
    ASSERT_LT (earlier.readEnd(), later.readEnd());

    int oldCalls = 0, newCalls = 0;
    juce::LinuxEventLoop::registerFdCallback (later.readEnd(),
                                              [&] (int fd)
                                              {
                                                  ++oldCalls;
                                                  take (fd);
                                              });
    juce::LinuxEventLoop::registerFdCallback (earlier.readEnd(),
                                              [&] (int fd)
                                              {
                                                  take (fd);
                                                  juce::LinuxEventLoop::unregisterFdCallback (later.readEnd());
                                                  if (GetParam() == Earlier::replacesTheLater)
                                                      juce::LinuxEventLoop::registerFdCallback (later.readEnd(),
                                                                                                [&] (int laterFd)
                                                                                                {
                                                                                                    ++newCalls;
                                                                                                    take (laterFd);
                                                                                                });
                                              });

    earlier.makeReady();
    later.makeReady();
    runOneBatch();
    EXPECT_EQ (oldCalls, 0);
    EXPECT_EQ (newCalls, 0);

    if (GetParam() == Earlier::replacesTheLater)
    {
        // The new callback finds its descriptor still ready in the next batch.
        runOneBatch();
        EXPECT_EQ (newCalls, 1);
        EXPECT_EQ (oldCalls, 0);
        juce::LinuxEventLoop::unregisterFdCallback (later.readEnd());
    }
    juce::LinuxEventLoop::unregisterFdCallback (earlier.readEnd());
}

INSTANTIATE_TEST_SUITE_P (Rows, EventLoopBatch,
                          testing::Values (Earlier::unregistersTheLater, Earlier::replacesTheLater),
                          [] (const auto& info) {
                              return info.param == Earlier::unregistersTheLater ? std::string ("Unregisters")
                                                                                : std::string ("Replaces");
                          });
} // namespace
