/*
 * Path helpers for choosing hosted VST3 plug-ins: naming and sorting paths by stem, spotting the
 * product's own files, climbing from a chosen file to its bundle folder, and walking folders for
 * .vst3 entries. The walk keeps one set of resolved folder paths across all locations, so a folder
 * reached twice, through a link or overlapping locations, is walked once.
 */
#include "gui/editors/HostedPluginFiles.h"

#include <cstdlib>
#include <set>

namespace velmora::hosted
{
namespace
{
// Folders named ".." and "." are taken out of absolute paths first.
juce::File fileOfPath (const juce::String& path)
{
    // Relative paths are wrapped as given, since the File constructor is meant for absolute paths.
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File::createFileWithoutCheckingPath (path);
}
} // namespace

juce::String fileStem (const juce::String& path)
{
    return fileOfPath (path).getFileNameWithoutExtension();
}

bool compareByFileStem (const juce::String& a, const juce::String& b)
{
    return fileStem (a).compareIgnoreCase (fileStem (b)) < 0;
}

bool isOwnProductFile (const juce::String& path)
{
    return fileOfPath (path).getFileName().startsWithIgnoreCase ("Velmora");
}

juce::File bundleFolderOf (const juce::File& chosen)
{
    for (auto candidate = chosen;;)
    {
        // Only a folder with the .vst3 extension counts as a bundle; a plain .vst3 file keeps
        // climbing and comes back unchanged if no bundle is above it.
        if (candidate.isDirectory() && candidate.hasFileExtension ("vst3"))
            return candidate;
        const auto parent = candidate.getParentDirectory();
        // The root is its own parent.
        if (parent == candidate || parent.getFullPathName().isEmpty())
            return chosen;
        candidate = parent;
    }
}

namespace
{
juce::String canonicalPath (const juce::File& folder)
{
#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    // realpath resolves every link along the path and returns a malloc'd buffer, hence the free;
    // where it is not used, getLinkedTarget follows only the folder's own link.
    if (char* resolved = ::realpath (folder.getFullPathName().toRawUTF8(), nullptr))
    {
        const juce::String path{juce::CharPointer_UTF8 (resolved)};
        std::free (resolved);
        return path;
    }
#endif
    return folder.getLinkedTarget().getFullPathName();
}

void walkForVst3 (const juce::File& folder, int depthLeft, std::set<juce::String>& visited, juce::StringArray& found)
{
    // The real path of the folder: a link to a folder already walked (an ancestor, a sibling)
    // adds nothing.
    if (!visited.insert (canonicalPath (folder)).second)
        return;

    // Non-recursive iteration: the descent is done by hand so depth and visited folders stay under
    // control.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto& file = entry.getFile();
        // A .vst3 entry, file or bundle folder, is recorded and never entered.
        if (file.hasFileExtension ("vst3"))
            found.add (file.getFullPathName());
        else if (entry.isDirectory() && depthLeft > 0)
            walkForVst3 (file, depthLeft - 1, visited, found);
    }
}
} // namespace

juce::StringArray findVst3Files (const juce::StringArray& locations, int maxDepth)
{
    std::set<juce::String> visited;
    juce::StringArray found;
    for (const auto& location : locations)
    {
        const juce::File folder (location);
        // Locations that are not existing folders are skipped.
        if (folder.isDirectory())
            walkForVst3 (folder, maxDepth, visited, found);
    }
    return found;
}
} // namespace velmora::hosted
