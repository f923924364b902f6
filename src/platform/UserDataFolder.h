#pragma once

#include <juce_core/juce_core.h>

namespace velmora::platform
{
// The per-user data folder shared by both editions and all builds: "Brenwick/Velmora" under the
// user's application-data folder. Only builds the path; writers create the folders they need.
// Returns an empty File when the application-data folder cannot be found, so that callers read
// and write nothing rather than somewhere at the filesystem root or under the working directory.
juce::File userDataFolder();

// The user's application-data folder ("~/.config" here); an empty File when the user has no
// home folder, for the same reason.
juce::File applicationDataFolder();

// The same path under a given application-data folder; empty when that folder is empty or the
// filesystem root.
juce::File userDataFolderIn (const juce::File& applicationDataFolder);
} // namespace velmora::platform
