/*
 * Checks how the user data folder is built from a base folder and from HOME: a normal base gets
 * two fixed subfolders appended, while an empty or root base, or a HOME that is empty or "/",
 * gives an empty juce::File rather than a path. ScopedHome swaps HOME for one scope, so
 * userDataFolder() can be driven without leaving the environment changed.
 */
#include "platform/UserDataFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace
{
// Sets HOME for one test and puts it back.
class ScopedHome
{
public:
    explicit ScopedHome (const char* value)
    {
        // HOME is remembered only if it was set, so the destructor can tell "was unset" from "was
        // empty" and restore exactly that.
        if (const char* old = std::getenv ("HOME"))
            previous = old;
        setenv ("HOME", value, 1);
    }
    ~ScopedHome()
    {
        if (previous)
            setenv ("HOME", previous->c_str(), 1);
        else
            unsetenv ("HOME");
    }

private:
    // Left empty when HOME was unset before the test; the destructor then unsets it again.
    std::optional<std::string> previous;
};

TEST (UserDataFolder, IsBrenwickVelmoraUnderTheApplicationDataFolder)
{
    EXPECT_EQ (velmora::platform::userDataFolderIn (juce::File ("/home/someone/.config")).getFullPathName(),
               "/home/someone/.config/Brenwick/Velmora");
    EXPECT_EQ (velmora::platform::userDataFolderIn (juce::File()), juce::File());
    EXPECT_EQ (velmora::platform::userDataFolderIn (juce::File ("/")), juce::File());

    // A UUID in the name makes the directory unique, so repeated or parallel runs never share a
    // HOME.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("velmora-home-" + juce::Uuid().toString());
    ASSERT_TRUE (home.createDirectory());
    {
        ScopedHome scoped (home.getFullPathName().toRawUTF8());
        // With HOME set, the result is HOME/.config with the same two subfolders userDataFolderIn
        // appends to its base.
        EXPECT_EQ (velmora::platform::userDataFolder(), home.getChildFile (".config/Brenwick/Velmora"));
    }
    home.deleteRecursively();
}

TEST (UserDataFolder, FailedLookupGivesNoPathAtAll)
{
    for (const char* broken : {"", "/"})
    {
        // Each broken value holds only for one pass; the scope restores HOME before the next value
        // is tried.
        ScopedHome scoped (broken);
        EXPECT_EQ (velmora::platform::userDataFolder(), juce::File()) << "HOME=\"" << broken << "\"";
    }
}
} // namespace
