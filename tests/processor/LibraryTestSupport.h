#pragma once

#include "processor/UserLibrary.h"
#include "support/TempFolder.h"

#include <juce_core/juce_core.h>

namespace velmora::test
{
// A data folder of the test's own, removed with everything in it at the end.
struct ScopedDataFolder
{
    ScopedDataFolder()
        : root (makeUniqueTempFolder ("velmora-library"))
    {
    }
    ~ScopedDataFolder() { root.deleteRecursively(); }
    ScopedDataFolder (const ScopedDataFolder&) = delete;
    ScopedDataFolder& operator= (const ScopedDataFolder&) = delete;

    juce::File folder (LibraryKind kind) const { return root.getChildFile (libraryFolderName (kind)); }

    // Writes an item file by hand, as a user or another program might.
    juce::File write (LibraryKind kind, const juce::String& fileName, const juce::String& text) const
    {
        folder (kind).createDirectory();
        const auto file = folder (kind).getChildFile (fileName);
        file.replaceWithText (text, false, false, nullptr);
        return file;
    }

    // Every file below the root, as relative paths.
    juce::StringArray allFiles() const
    {
        juce::StringArray paths;
        for (const auto& file : root.findChildFiles (juce::File::findFiles, true, "*"))
            paths.add (file.getRelativePathFrom (root));
        paths.sort (false);
        return paths;
    }

    juce::File root;
};
} // namespace velmora::test
