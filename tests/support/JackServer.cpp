/*
 * Starts and stops helper programs and a private JACK server for tests. ChildProgram spawns a
 * program found on PATH and polls it with non-blocking waitpid. On stop it sends SIGTERM, then
 * SIGKILL if the child outlives the timeout. JackServer runs jackd on the dummy driver under a
 * name of its own, and counts as running only once jack_wait has seen it come up.
 */
#include "support/JackServer.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace velmora::test
{
ChildProgram::ChildProgram (const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const auto& a : arguments)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);
    // A failed spawn leaves pid at -1, which every other method treats as having no child.
    if (posix_spawnp (&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        pid = -1;
}

ChildProgram::~ChildProgram()
{
    stop();
}

ChildProgram::ChildProgram (ChildProgram&& other) noexcept
    : pid (other.pid), status (other.status), ended (other.ended)
{
    // The moved-from object gives up the pid, so its destructor does not stop the child.
    other.pid = -1;
}

ChildProgram& ChildProgram::operator= (ChildProgram&& other) noexcept
{
    if (this != &other)
    {
        stop();
        pid = other.pid;
        status = other.status;
        ended = other.ended;
        other.pid = -1;
    }
    return *this;
}

// Returns the exit code, -1 on timeout, and -2 when there is no child or it was ended by a signal.
// Once the child is reaped, the kept status answers later calls.
int ChildProgram::waitFor (double seconds)
{
    if (pid <= 0)
        return -2;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
    while (!ended)
    {
        if (waitpid (pid, &status, WNOHANG) == pid)
            ended = true;
        else if (std::chrono::steady_clock::now() >= end)
            return -1;
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    return WIFEXITED (status) ? WEXITSTATUS (status) : -2;
}

bool ChildProgram::isRunning()
{
    return pid > 0 && waitFor (0.0) == -1;
}

void ChildProgram::stop (double seconds)
{
    if (pid <= 0 || ended)
        return;
    kill (pid, SIGTERM);
    if (waitFor (seconds) == -1)
    {
        kill (pid, SIGKILL);
        waitFor (seconds);
    }
}

bool JackServer::available()
{
    return std::system ("command -v jackd >/dev/null 2>&1 && command -v jack_wait >/dev/null 2>&1") == 0;
}

JackServer::JackServer (int period, int rate)
{
    static int counter = 0;
    serverName = "velmora-test-" + std::to_string (getpid()) + "-" + std::to_string (++counter);
    // Overwriting JACK_DEFAULT_SERVER points this process, and the programs it spawns with
    // environ, at this server.
    setenv ("JACK_DEFAULT_SERVER", serverName.c_str(), 1);
    daemon = ChildProgram ({"jackd", "--no-realtime", "-n", serverName, "-d", "dummy", "-r", std::to_string (rate),
                            "-p", std::to_string (period)});
    if (!daemon.started())
        return;
    ChildProgram wait ({"jack_wait", "-w", "-t", "10"});
    running = wait.waitFor (15.0) == 0 && daemon.isRunning();
}

JackServer::~JackServer()
{
    stop();
}

void JackServer::stop()
{
    daemon.stop();
    running = false;
}
} // namespace velmora::test
