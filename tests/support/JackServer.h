#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace velmora::test
{
// A program the test started; it is ended by its own process id only.
class ChildProgram
{
public:
    ChildProgram() = default;
    explicit ChildProgram (const std::vector<std::string>& arguments);
    ~ChildProgram();
    ChildProgram (ChildProgram&& other) noexcept;
    ChildProgram& operator= (ChildProgram&& other) noexcept;

    bool started() const { return pid > 0; }
    pid_t processId() const { return pid; }
    // The exit status when it ended within the time, -1 when it is still running, -2 when it
    // ended on a signal.
    int waitFor (double seconds);
    bool isRunning();
    // SIGTERM, then SIGKILL when it has not ended within the time.
    void stop (double seconds = 5.0);

private:
    pid_t pid = -1;
    int status = 0;
    bool ended = false;
};

// A private JACK server on the dummy driver for one test. Every process that the test starts
// afterwards, and every client the test opens, reaches it through JACK_DEFAULT_SERVER.
class JackServer
{
public:
    static bool available(); // jackd and jack_wait are installed

    explicit JackServer (int period = 256, int rate = 48000);
    ~JackServer();

    bool isRunning() const { return running; }
    const std::string& name() const { return serverName; }
    void stop();

private:
    std::string serverName;
    ChildProgram daemon;
    bool running = false;
};
} // namespace velmora::test
