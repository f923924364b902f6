#include "platform/BrowserLauncher.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <unistd.h>

namespace
{
// Puts a value in an environment variable for one test and restores it.
class ScopedVariable
{
public:
    ScopedVariable (const char* n, const juce::String& value) : name (n)
    {
        if (const char* old = std::getenv (name))
            previous = old;
        setenv (name, value.toRawUTF8(), 1);
    }
    ~ScopedVariable()
    {
        if (previous)
            setenv (name, previous->c_str(), 1);
        else
            unsetenv (name);
    }

private:
    const char* name;
    std::optional<std::string> previous;
};

// Children of this process that have ended but were never waited for.
int zombieChildren()
{
    int count = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        // /proc/<pid>/stat: "pid (name) state ppid ..."; the name may hold spaces and brackets.
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), false);
        if (fields.size() > 2 && fields[1] == "Z" && fields[2].getIntValue() == (int) getpid())
            ++count;
    }
    return count;
}
} // namespace

TEST (BrowserLauncher, PassesTheAddressAsOneUntouchedArgumentWithoutAShell)
{
    const auto dir = velmora::test::makeUniqueTempFolder ("velmora-browser");
    ASSERT_TRUE (dir.isDirectory());
    const auto log = dir.getChildFile ("arguments");
    // A stand-in for xdg-open that writes down the arguments it got.
    const auto fake = dir.getChildFile ("xdg-open");
    ASSERT_TRUE (fake.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + log.getFullPathName() + ".part'\nmv '"
                                       + log.getFullPathName() + ".part' '" + log.getFullPathName() + "'\n",
                                       false, false, "\n"));
    ASSERT_TRUE (fake.setExecutePermission (true));

    const auto marker = juce::File::getCurrentWorkingDirectory().getChildFile ("f");
    ASSERT_FALSE (marker.exists());
    {
        ScopedVariable path ("PATH", dir.getFullPathName() + ":" + juce::String (std::getenv ("PATH")));
        const juce::String address = "https://h/$(touch f)";
        EXPECT_TRUE (velmora::platform::openInBrowser (address));
        EXPECT_EQ (zombieChildren(), 0);

        for (int i = 0; i < 250 && ! log.exists(); ++i)
            juce::Thread::sleep (20);
        EXPECT_EQ (log.loadFileAsString(), "1\n" + address + "\n");
        EXPECT_FALSE (marker.exists());
        marker.deleteFile();
        // xdg-open has ended by now; had it been our own child it would linger as a zombie.
        juce::Thread::sleep (50);
        EXPECT_EQ (zombieChildren(), 0);
    }
    {
        // No xdg-open anywhere: reported, and still nothing left behind.
        ScopedVariable path ("PATH", dir.getChildFile ("empty").getFullPathName());
        EXPECT_FALSE (velmora::platform::openInBrowser ("https://h/"));
        EXPECT_EQ (zombieChildren(), 0);
    }
    EXPECT_FALSE (velmora::platform::openInBrowser (""));
    EXPECT_FALSE (velmora::platform::openInBrowser ("--help"));
    dir.deleteRecursively();
}
