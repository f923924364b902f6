#include "platform/BrowserLauncher.h"

#include <cerrno>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace velmora::platform
{
bool openInBrowser (const juce::String& address)
{
    if (address.isEmpty() || address.startsWithChar ('-'))
        return false;

    // Everything the child needs is made here: after fork in a threaded process the child may
    // only make async-signal-safe calls until it execs.
    std::string argument = address.toStdString();
    char program[] = "xdg-open";
    char* argv[] = { program, argument.data(), nullptr };

    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0)
    {
        pid_t opener = 0;
        const int rc = posix_spawnp (&opener, program, nullptr, nullptr, argv, environ);
        _exit (rc == 0 ? 0 : 127);
    }

    int status = 0;
    while (waitpid (child, &status, 0) < 0)
    {
        if (errno == ECHILD)
            return true; // a host that ignores SIGCHLD has its children reaped for it
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}
} // namespace velmora::platform
