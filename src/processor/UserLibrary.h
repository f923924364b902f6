#pragma once

#include "platform/UserDataFolder.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>

namespace velmora
{
// The user's own items, one XML file each, in a folder per kind inside the data folder. Every
// function takes the data folder so that tests can use a folder of their own; an empty one (no
// data folder could be found) lists, reads and writes nothing. Message thread.
enum class LibraryKind
{
    progression = 0,
    sound = 1,
    pattern = 2,
    roll = 3
};

inline constexpr int numLibraryKinds = 4;

// "Progressions", "Sounds", "Patterns", "Rolls".
const char* libraryFolderName (LibraryKind);
// The root element of an item: "STREAM", "SOUND", "PATTERN", "ROLL".
const char* libraryRootType (LibraryKind);
// "Progression", "Sound", "Pattern", "Roll".
const char* libraryKindWord (LibraryKind);

// Larger files are refused unread.
inline constexpr std::size_t kMaxUserItemBytes = 4u << 20;
// Items nest three levels deep. Building a tree costs the framework time that grows with the
// fourth power of its depth, so a file nested a few hundred levels deep would hold the message
// thread for seconds.
inline constexpr int kMaxUserItemDepth = 16;

// The kind's folder, created with its parents when missing; empty without a data folder.
juce::File userLibraryFolder (LibraryKind, const juce::File& dataFolder = platform::userDataFolder());

// The name an item is stored and listed under: the legal file name of the typed name, cut at a
// character boundary until the file name fits in 255 bytes. Empty when nothing legal is left.
juce::String legalItemName (const juce::String& name);

// The item names in the kind's folder: the files ending in ".xml" (hidden ones too, no folders),
// without the extension, in natural order ("Track 9" before "Track 10", case ignored).
juce::StringArray listUserItems (LibraryKind, const juce::File& dataFolder = platform::userDataFolder());

// The item's file, always directly inside the kind's folder; empty when the name has no legal
// form or there is no data folder.
juce::File userItemFile (LibraryKind, const juce::String& name,
                         const juce::File& dataFolder = platform::userDataFolder());

// True when a listed item has the same stored name as this one, ignoring case: saving would
// replace it.
bool userItemExists (LibraryKind, const juce::String& name, const juce::File& dataFolder = platform::userDataFolder());

// Writes the tree as the item through a temporary file beside it that is flushed to disk and
// then renamed over the item, so the item is always either the old or the new one whole. Items
// whose names differ from this one only in case are removed once it is written. False, with the
// folder as it was, for an invalid tree, a name without a legal form or a failed write.
bool saveUserItem (LibraryKind, const juce::String& name, const juce::ValueTree& tree,
                   const juce::File& dataFolder = platform::userDataFolder());

// The item's tree; invalid when the file is missing, not a regular file, too large or not
// well-formed.
juce::ValueTree loadUserItem (LibraryKind, const juce::String& name,
                              const juce::File& dataFolder = platform::userDataFolder());

// Removes the item's file; false when it could not be removed or is no file.
bool deleteUserItem (LibraryKind, const juce::String& name, const juce::File& dataFolder = platform::userDataFolder());

// Parses an item's bytes as read from disk: UTF-8 without a document type declaration and not
// nested deeper than kMaxUserItemDepth; an invalid tree otherwise.
juce::ValueTree parseUserItem (const void* data, std::size_t size);
} // namespace velmora
