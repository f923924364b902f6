#include "processor/UserLibrary.h"

#include "platform/BoundedFileRead.h"
#include "processor/ProcessorStateFormat.h"

#include <array>
#include <cstring>
#include <filesystem>

namespace velmora
{
namespace userLibraryFiles
{
constexpr int kMaxFileNameBytes = 255;
const juce::String itemExtension (".xml");

struct KindNames
{
    const char* folder;
    const char* root;
    const char* word;
};

constexpr std::array<KindNames, numLibraryKinds> kindNames{{{"Progressions", "STREAM", "Progression"},
                                                            {"Sounds", "SOUND", "Sound"},
                                                            {"Patterns", "PATTERN", "Pattern"},
                                                            {"Rolls", "ROLL", "Roll"}}};

const KindNames& namesOf (LibraryKind kind)
{
    const auto index = juce::jlimit (0, numLibraryKinds - 1, static_cast<int> (kind));
    return kindNames[static_cast<std::size_t> (index)];
}

std::filesystem::path pathOf (const juce::File& file)
{
    return std::filesystem::path (file.getFullPathName().toStdString());
}

// The item's file in the folder without asking the framework to resolve the name: on Linux it
// reads a leading "~" as the home folder and would put "~Pad" outside the library.
juce::File itemFileIn (const juce::File& folder, const juce::String& name)
{
    const auto legal = legalItemName (name);
    if (folder == juce::File() || legal.isEmpty())
        return {};
    const juce::File file (folder.getFullPathName() + juce::File::getSeparatorString() + legal + itemExtension);
    return file.getParentDirectory() == folder && file.getFileName() == legal + itemExtension ? file : juce::File();
}

// The directory's "*.xml" files, hidden ones included.
juce::Array<juce::File> itemFilesIn (const juce::File& folder)
{
    if (folder == juce::File())
        return {};
    // The framework matches the pattern ignoring case; "Pad.XML" is no item on Linux, where it
    // could be neither loaded nor deleted under its listed name.
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*" + itemExtension);
    files.removeIf ([] (const juce::File& file) { return !file.getFileName().endsWith (itemExtension); });
    return files;
}

bool containsIgnoringCase (const char* text, std::size_t size, const char* word)
{
    const auto n = std::strlen (word);
    for (std::size_t i = 0; i + n <= size; ++i)
    {
        // The words are ASCII, and no byte outside ASCII lowers to one: ASCII's own lowering
        // gives the same answer, where the locale's lowering of every byte was most of a parse.
        std::size_t k = 0;
        while (k < n)
        {
            auto c = static_cast<unsigned char> (text[i + k]);
            if (c >= 'A' && c <= 'Z')
                c = static_cast<unsigned char> (c - 'A' + 'a');
            if (c != static_cast<unsigned char> (word[k]))
                break;
            ++k;
        }
        if (k == n)
            return true;
    }
    return false;
}
} // namespace userLibraryFiles

const char* libraryFolderName (LibraryKind kind)
{
    return userLibraryFiles::namesOf (kind).folder;
}
const char* libraryRootType (LibraryKind kind)
{
    return userLibraryFiles::namesOf (kind).root;
}
const char* libraryKindWord (LibraryKind kind)
{
    return userLibraryFiles::namesOf (kind).word;
}

juce::File userLibraryFolder (LibraryKind kind, const juce::File& dataFolder)
{
    if (dataFolder == juce::File())
        return {};
    auto folder = dataFolder.getChildFile (libraryFolderName (kind));
    folder.createDirectory();
    return folder;
}

juce::String legalItemName (const juce::String& name)
{
    auto legal = juce::File::createLegalFileName (name);
    const auto extensionBytes = static_cast<int> (userLibraryFiles::itemExtension.getNumBytesAsUTF8());
    while (legal.isNotEmpty() &&
           static_cast<int> (legal.getNumBytesAsUTF8()) + extensionBytes > userLibraryFiles::kMaxFileNameBytes)
        legal = legal.dropLastCharacters (1);
    return legal;
}

juce::StringArray listUserItems (LibraryKind kind, const juce::File& dataFolder)
{
    juce::StringArray names;
    for (const auto& file : userLibraryFiles::itemFilesIn (userLibraryFolder (kind, dataFolder)))
        names.add (file.getFileNameWithoutExtension());
    names.sortNatural();
    return names;
}

juce::File userItemFile (LibraryKind kind, const juce::String& name, const juce::File& dataFolder)
{
    return userLibraryFiles::itemFileIn (userLibraryFolder (kind, dataFolder), name);
}

bool userItemExists (LibraryKind kind, const juce::String& name, const juce::File& dataFolder)
{
    const auto legal = legalItemName (name);
    if (legal.isEmpty())
        return false;
    for (const auto& listed : listUserItems (kind, dataFolder))
        if (listed.equalsIgnoreCase (legal))
            return true;
    return false;
}

bool saveUserItem (LibraryKind kind, const juce::String& name, const juce::ValueTree& tree,
                   const juce::File& dataFolder)
{
    if (!tree.isValid())
        return false;
    const auto folder = userLibraryFolder (kind, dataFolder);
    const auto file = userLibraryFiles::itemFileIn (folder, name);
    const auto xml = tree.createXml();
    if (file == juce::File() || xml == nullptr)
        return false;
    const auto text = xml->toString();

    // "Pad.tmp" beside "Pad.xml": never listed, and as long as the item's name, so it fits
    // wherever the item does.
    const juce::File temporary (folder.getFullPathName() + juce::File::getSeparatorString() +
                                file.getFileNameWithoutExtension() + ".tmp");
    {
        juce::FileOutputStream out (temporary);
        if (!out.openedOk())
            return false;
        // A temporary file left by a save that was cut short is overwritten, not appended to.
        const bool written =
            out.setPosition (0) && out.truncate().wasOk() && out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        out.flush(); // also asks the system to put the bytes on the disk
        if (!written || out.getStatus().failed())
        {
            temporary.deleteFile();
            return false;
        }
    }

    // A rename replaces the item in one step; the framework's move would delete it first.
    std::error_code error;
    std::filesystem::rename (userLibraryFiles::pathOf (temporary), userLibraryFiles::pathOf (file), error);
    if (error)
    {
        temporary.deleteFile();
        return false;
    }

    // The overwrite question named the case variant as the item being replaced.
    const auto stored = file.getFileNameWithoutExtension();
    for (const auto& other : userLibraryFiles::itemFilesIn (folder))
    {
        const auto otherName = other.getFileNameWithoutExtension();
        if (otherName != stored && otherName.equalsIgnoreCase (stored))
            other.deleteFile();
    }
    return true;
}

juce::ValueTree loadUserItem (LibraryKind kind, const juce::String& name, const juce::File& dataFolder)
{
    const auto data = platform::readRegularFile (userItemFile (kind, name, dataFolder), kMaxUserItemBytes);
    if (!data)
        return {};
    return parseUserItem (data->getData(), data->getSize());
}

bool deleteUserItem (LibraryKind kind, const juce::String& name, const juce::File& dataFolder)
{
    const auto file = userItemFile (kind, name, dataFolder);
    if (file == juce::File() || file.isDirectory() || !file.existsAsFile())
        return false;
    return file.deleteFile();
}

juce::ValueTree parseUserItem (const void* data, std::size_t size)
{
    const auto* text = static_cast<const char*> (data);
    if (text == nullptr || size == 0 || size > kMaxUserItemBytes)
        return {};
    if (!juce::CharPointer_UTF8::isValidString (text, static_cast<int> (size)))
        return {};
    // Items never declare a document type. A declaration could name a file to read (a device
    // that never ends) or define entities that expand without bound.
    if (userLibraryFiles::containsIgnoringCase (text, size, "<!doctype") ||
        userLibraryFiles::containsIgnoringCase (text, size, "<!entity"))
        return {};
    if (nestsDeeperThan (text, size, kMaxUserItemDepth))
        return {};
    // Parsed from text, never from the file: with a file the framework also loads what a
    // declaration names.
    const auto xml = juce::XmlDocument::parse (juce::String::fromUTF8 (text, static_cast<int> (size)));
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}
} // namespace velmora
